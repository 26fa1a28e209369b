// The service record at a technician's scale: ROWS rows (default 100,000) over 500 printers and a
// year, made through the record's own code (Journal::Begin and Complete), then whole processes
// timed on it:
//   - the record's window (F3) opened on them, in a process of its own (this program again, with
//     --window): the time to its first picture, the end of the list and a sort, and its memory;
//   - danovik-cmd journal --printer X, and danovik-cmd journal --check (the whole-file check a
//     run no longer makes);
//   - danovik-cmd 61 against the simulated printer with the record and without it (a data folder
//     under a file, which cannot be made: no journal is opened), in pairs taken in ABBA order.
// Run it from a folder on the disk the technician's home is on: the journal is made there.
//
//   journal_scale [--rows N] [--pairs N] [--keep FOLDER]
//   journal_scale --window JOURNAL [PNG]
#include "journal/Actions.h"
#include "journal/Journal.h"
#include "shell/JournalModel.h"
#include "shell/JournalWindow.h"

#include <QApplication>
#include <QHeaderView>
#include <QPixmap>
#include <QTableView>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

double MsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double Median(std::vector<double> values) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t mid = values.size() / 2;
    return values.size() % 2 == 1 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

// A figure of /proc/self/status, in MB.
double StatusMb(const char* key) {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind(key, 0) == 0)
            return std::atof(line.c_str() + std::strlen(key)) / 1024.0;
    return -1;
}

std::string LoadAverage() {
    std::ifstream load("/proc/loadavg");
    std::string one, five, fifteen;
    load >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

// A whole process: its wall time in ms, its status in status, its standard output in out when
// asked (otherwise thrown away), with one variable of the environment set.
double Run(const std::vector<std::string>& args, const std::string& variable, int& status,
           std::string* out = nullptr) {
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e)
        if (variable.empty() || std::strncmp(*e, variable.c_str(), variable.find('=') + 1) != 0)
            env.emplace_back(*e);
    if (!variable.empty())
        env.push_back(variable);
    std::vector<char*> envp, argv;
    for (std::string& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> copy = args;
    for (std::string& a : copy)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    char name[] = "/tmp/journal-scale-XXXXXX";
    const int file = out != nullptr ? ::mkstemp(name) : ::open("/dev/null", O_WRONLY);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, file, STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const Clock::time_point start = Clock::now();
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) {
        std::fprintf(stderr, "journal_scale: cannot start %s\n", argv[0]);
        std::exit(1);
    }
    ::waitpid(pid, &status, 0);
    const double ms = MsSince(start);
    posix_spawn_file_actions_destroy(&actions);
    ::close(file);
    if (out != nullptr) {
        std::ifstream in(name);
        out->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        ::unlink(name);
    }
    status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return ms;
}

std::string Printer(int n) {
    char digits[16];
    std::snprintf(digits, sizeof digits, "%06d", 100000 + n * 37);
    return std::string("АГ") + digits;
}

// A time of the year 2025 as the record writes it, from seconds into the year.
void Times(long long seconds, Intervention& row) {
    const std::time_t at = 1735689600 + seconds; // 2025-01-01 00:00:00 UTC
    std::tm utc{};
    ::gmtime_r(&at, &utc);
    char text[40];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &utc);
    row.TimeUtc = text;
    const std::time_t local = at + 3600;
    ::gmtime_r(&local, &utc);
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S +0100", &utc);
    row.TimeLocal = text;
}

void Make(const std::string& path, int rows, int printers) {
    const char* const actions[] = {JournalAction::DailyReport, JournalAction::Clock, JournalAction::Headers,
                                   JournalAction::Dump,        JournalAction::Pib,   JournalAction::TaxRates};
    Journal journal(path);
    const long long have = static_cast<long long>(journal.Ids({}).size());
    if (have >= rows) {
        std::printf("record: %lld rows already in %s\n", have, path.c_str());
        return;
    }
    const Clock::time_point start = Clock::now();
    for (long long i = have; i < rows; ++i) {
        Intervention row;
        row.Run = "2025 run " + std::to_string(i / 20);
        row.User = "serviser";
        row.Version = DANOVIK_VERSION;
        row.Port = "/dev/ttyUSB0";
        row.Ibfm = Printer(static_cast<int>(i % printers));
        row.Pib = std::to_string(100000000 + i % printers);
        row.Firmware = "KR600 v2.31,4F2A";
        row.Action = actions[i % std::size(actions)];
        row.Before =
            "0: PRODAVNICA " + std::to_string(i % 97) + " | 1: BULEVAR OSLOBODJENJA 12 | 2: NOVI SAD";
        row.After = "0: PRODAVNICA " + std::to_string(i % 89) + " | 1: BULEVAR OSLOBODJENJA 12 | 2: NOVI SAD";
        Times(i * (365LL * 24 * 3600) / rows, row);
        Intervention outcome;
        outcome.Outcome = i % 50 == 0 ? "Greska 100!" : "0";
        journal.Complete(journal.Begin(row), outcome);
        if (journal.Problem().What != JournalProblem::None) {
            std::fprintf(stderr, "journal_scale: the record cannot be written: %s\n",
                         journal.Problem().Detail.c_str());
            std::exit(1);
        }
    }
    const double ms = MsSince(start);
    std::printf(
        "record: %d rows over %d printers made in %.1f s (%.0f us a row begun and completed), %.1f MB\n",
        rows, printers, ms / 1000, ms * 1000 / static_cast<double>(rows - have),
        static_cast<double>(std::filesystem::file_size(path)) / 1e6);
}

// F3 in this process: the window made as the program makes it at start, then shown on the
// record and painted; the end of the list, and a sort by the intervention's name.
int Window(const char* path, const char* png) {
    if (std::getenv("QT_QPA_PLATFORM") == nullptr)
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    int argc = 1;
    char name[] = "journal_scale";
    char* argv[] = {name, nullptr};
    QApplication app(argc, argv);
    Journal journal(path);
    TFormJournal window;
    window.SetJournal(&journal);
    window.resize(1280, 640);
    const double before = StatusMb("VmRSS:");
    // As F3 shows it: the window's showing reads the record (FormShow), the picture paints it.
    Clock::time_point start = Clock::now();
    window.show();
    QPixmap shot = window.grab();
    const double open = MsSince(start);
    const double after = StatusMb("VmRSS:");
    if (png != nullptr)
        shot.save(png);
    start = Clock::now();
    window.Table->scrollToBottom();
    window.grab();
    const double end = MsSince(start);
    start = Clock::now();
    window.Table->sortByColumn(3, Qt::AscendingOrder);
    window.grab();
    const double sort = MsSince(start);
    std::printf("%d %.1f %.1f %.1f %.1f %.1f %.1f\n", window.Model->rowCount(), open, end, sort, before,
                after, StatusMb("VmHWM:"));
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc >= 3 && std::strcmp(argv[1], "--window") == 0)
        return Window(argv[2], argc >= 4 ? argv[3] : nullptr);
    int rows = 100000, pairs = 20;
    std::string keep;
    for (int i = 1; i + 1 < argc; i += 2)
        if (std::strcmp(argv[i], "--rows") == 0)
            rows = std::atoi(argv[i + 1]);
        else if (std::strcmp(argv[i], "--pairs") == 0)
            pairs = std::atoi(argv[i + 1]);
        else if (std::strcmp(argv[i], "--keep") == 0)
            keep = argv[i + 1];
    if (rows < 500 || pairs < 1) {
        std::fprintf(stderr, "usage: journal_scale [--rows N (500 or more)] [--pairs N] [--keep FOLDER]\n");
        return 2;
    }
    const std::string self = std::filesystem::canonical("/proc/self/exe").string();
    const std::filesystem::path build = std::filesystem::path(self).parent_path().parent_path();
    const std::string cmd = (build / "tools" / "danovik-cmd").string();
    const std::filesystem::path data =
        std::filesystem::absolute(keep.empty() ? "journal-scale-" + std::to_string(::getpid()) : keep);
    const std::string journal = (data / "danovik" / "journal.sqlite").string();
    const std::string withRecord = "XDG_DATA_HOME=" + data.string();
    std::printf("load average at the start: %s\n", LoadAverage().c_str());
    Make(journal, rows, 500);

    int status = 0;
    std::vector<double> open, end, sort, grown, peak;
    int shown = 0;
    for (int i = 0; i < 3; ++i) {
        std::string out;
        Run({self, "--window", journal}, "", status, &out);
        double o, e, s, before, after, hwm;
        if (std::sscanf(out.c_str(), "%d %lf %lf %lf %lf %lf %lf", &shown, &o, &e, &s, &before, &after,
                        &hwm) != 7) {
            std::fprintf(stderr, "journal_scale: the window gave no figures (status %d)\n", status);
            return 1;
        }
        open.push_back(o);
        end.push_back(e);
        sort.push_back(s);
        grown.push_back(after - before);
        peak.push_back(hwm);
    }
    std::printf("F3 on %d rows (median of 3 processes): open %.0f ms, to the last row %.0f ms, sorted by the "
                "intervention %.0f ms; memory grown %.1f MB by the open, peak %.0f MB for the process\n",
                shown, Median(open), Median(end), Median(sort), Median(grown), Median(peak));

    std::vector<double> listing, check;
    std::string printer = Printer(123);
    for (int i = 0; i < 10; ++i) {
        listing.push_back(Run({cmd, "journal", "--printer", "AG" + printer.substr(4)}, withRecord, status));
        if (status != 0)
            std::fprintf(stderr, "journal_scale: danovik-cmd journal exited with %d\n", status);
    }
    for (int i = 0; i < 3; ++i)
        check.push_back(Run({cmd, "journal", "--check"}, withRecord, status));
    std::printf(
        "danovik-cmd journal --printer (%d rows): median %.1f ms of 10 runs; journal --check: %.1f ms\n",
        rows / 500, Median(listing), Median(check));

    // The search reads every row: a printer's number typed in Latin letters, and a text that is
    // nowhere (the whole pass, nothing printed).
    std::vector<double> byNumber, byText;
    for (int i = 0; i < 10; ++i) {
        byNumber.push_back(Run({cmd, "journal", "--search", "AG" + printer.substr(4)}, withRecord, status));
        byText.push_back(Run({cmd, "journal", "--search", "nalog 17"}, withRecord, status));
    }
    std::printf("danovik-cmd journal --search over %d rows: a printer's number %.1f ms, a text found nowhere "
                "%.1f ms (medians of 10 runs)\n",
                rows, Median(byNumber), Median(byText));

    // The simulated printer, on a pseudo-terminal for as long as the runs last.
    const std::string sim = (build / "sim" / "kr600-sim").string();
    int pipeFds[2];
    if (::pipe(pipeFds) != 0)
        return 1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    std::vector<char*> simArgs{const_cast<char*>(sim.c_str()), nullptr};
    pid_t simPid = -1;
    if (posix_spawn(&simPid, sim.c_str(), &actions, nullptr, simArgs.data(), environ) != 0) {
        std::fprintf(stderr, "journal_scale: cannot start %s\n", sim.c_str());
        return 1;
    }
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    std::string device;
    for (char c; ::read(pipeFds[0], &c, 1) == 1 && c != '\n';)
        device += c;
    ::close(pipeFds[0]);
    // Without the record: XDG_DATA_HOME under a file, where no folder can be made.
    std::ofstream(data / "no-record") << "a file, not a folder\n";
    const std::string without = "XDG_DATA_HOME=" + (data / "no-record" / "data").string();
    const std::vector<std::string> command = {cmd, "--port", device, "61", "13-12-25 11:00:00"};
    std::vector<double> a, b, difference;
    Run(command, withRecord, status); // the first run of each warms the caches
    Run(command, without, status);
    for (int pair = 0; pair < pairs; ++pair) {
        double with = 0, bare = 0;
        if (pair % 2 == 0) {
            with = Run(command, withRecord, status);
            bare = Run(command, without, status);
        } else {
            bare = Run(command, without, status);
            with = Run(command, withRecord, status);
        }
        a.push_back(with);
        b.push_back(bare);
        difference.push_back(with - bare);
    }
    ::kill(simPid, SIGTERM);
    ::waitpid(simPid, nullptr, 0);
    std::printf(
        "danovik-cmd 61 (%d pairs, ABBA): with the record %.1f ms, without %.1f ms (medians); the record "
        "adds %.1f ms (median of the pairs' differences; min %.1f, max %.1f)\n",
        pairs, Median(a), Median(b), Median(difference),
        *std::min_element(difference.begin(), difference.end()),
        *std::max_element(difference.begin(), difference.end()));
    std::printf("load average at the end: %s\n", LoadAverage().c_str());
    if (keep.empty())
        std::filesystem::remove_all(data);
    return 0;
}
