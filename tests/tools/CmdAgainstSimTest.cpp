// danovik-cmd and kr600-sim as the programs a technician runs, each in a process of its own.
#include "base/DateTime.h"

#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <grp.h>
#include <gtest/gtest.h>
#include <memory>
#include <regex>
#include <spawn.h>
#include <sstream>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

std::filesystem::path BuildDir() {
    return std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path();
}

struct Finished {
    int status;
    std::string out;
    std::string err;
};

// Runs a program to its end and collects what it printed.
Finished RunProgram(std::vector<std::string> args) {
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    char outName[] = "/tmp/danovik-cmd-out-XXXXXX", errName[] = "/tmp/danovik-cmd-err-XXXXXX";
    int out = mkstemp(outName), err = mkstemp(errName);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err, STDERR_FILENO);
    pid_t pid;
    EXPECT_EQ(posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    waitpid(pid, &status, 0);
    auto slurp = [](int fd) {
        std::string text;
        char buf[512];
        lseek(fd, 0, SEEK_SET);
        for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;)
            text.append(buf, static_cast<size_t>(n));
        close(fd);
        return text;
    };
    Finished f{WIFEXITED(status) ? WEXITSTATUS(status) : -1, slurp(out), slurp(err)};
    unlink(outName);
    unlink(errName);
    return f;
}

std::vector<std::string> LinesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// kr600-sim running until the test ends; its first line is its device, and with more lines
// asked for (options) each further line another one.
class Simulator {
public:
    explicit Simulator(std::vector<std::string> options = {}, int lines = 1) {
        std::string program = (BuildDir() / "sim" / "kr600-sim").string();
        std::vector<char*> argv{program.data()};
        for (auto& option : options)
            argv.push_back(option.data());
        argv.push_back(nullptr);
        int pipeFds[2];
        EXPECT_EQ(pipe(pipeFds), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
        EXPECT_EQ(posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        close(pipeFds[1]);
        for (int line = 0; line < lines; ++line) {
            std::string device;
            for (char c; read(pipeFds[0], &c, 1) == 1 && c != '\n';)
                device += c;
            devices_.push_back(device);
        }
        close(pipeFds[0]);
    }
    ~Simulator() {
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
    const std::string& Device(int line = 0) const { return devices_.at(line); }

private:
    pid_t pid_ = -1;
    std::vector<std::string> devices_;
};

std::string Cmd() {
    return (BuildDir() / "tools" / "danovik-cmd").string();
}

// A program running until it is stopped, its standard output kept in a file, or given to the
// descriptor named.
class Background {
public:
    explicit Background(std::vector<std::string> args, int output = -1) {
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        char name[] = "/tmp/danovik-background-XXXXXX";
        const int out = output >= 0 ? output : mkstemp(name);
        if (output < 0)
            name_ = name;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out, STDOUT_FILENO);
        EXPECT_EQ(posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        if (output < 0)
            close(out);
    }
    ~Background() {
        Stop();
        if (!name_.empty())
            unlink(name_.c_str());
    }
    // The first line it printed, once it has (at most five seconds).
    std::string FirstLine() {
        for (int tries = 0; tries < 500; ++tries) {
            const std::string text = Output();
            if (text.find('\n') != std::string::npos)
                return text.substr(0, text.find('\n'));
            usleep(10000);
        }
        return {};
    }
    std::string Output() const {
        std::ifstream in(name_);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // SIGTERM, and the exit status; -2 when it had not ended ten seconds later (it is killed then,
    // so that a relay that ignores the signal fails its test instead of hanging it).
    int Stop() {
        if (pid_ < 0)
            return status_;
        kill(pid_, SIGTERM);
        int status = 0;
        pid_t ended = 0;
        for (int tries = 0; tries < 1000 && (ended = waitpid(pid_, &status, WNOHANG)) == 0; ++tries)
            usleep(10000);
        if (ended == 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, &status, 0);
        }
        pid_ = -1;
        status_ = ended == 0 ? -2 : WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return status_;
    }

private:
    pid_t pid_ = -1;
    int status_ = -1;
    std::string name_;
};

TEST(DanovikCmdAgainstSimulator, ReadsTheClock) {
    Simulator sim;
    ASSERT_EQ(sim.Device().rfind("/dev/pts/", 0), 0u) << sim.Device();
    const Finished f = RunProgram({Cmd(), "--port", sim.Device(), "62"});
    EXPECT_EQ(f.status, 0) << f.err;
    std::smatch m;
    ASSERT_TRUE(std::regex_match(
        f.out, m,
        std::regex("result=0\nstatus=([0-9A-F]{12})\nreply=(\\d\\d-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d)\n")))
        << f.out;
    // The simulator's clock runs with this machine's.
    EXPECT_EQ(m[2].str().substr(0, 8), FormatDateTime("dd-mm-yy", Now()));
    EXPECT_EQ(f.err, "");
}

TEST(DanovikCmdAgainstSimulator, ARefusedCommandPrintsItsMessage) {
    Simulator sim;
    const Finished f = RunProgram({Cmd(), "--port", sim.Device(), "56"}); // no receipt open
    EXPECT_EQ(f.status, 100);
    EXPECT_EQ(f.out.substr(0, 11), "result=100\n");
    EXPECT_EQ(f.err.rfind("danovik-cmd: " + sim.Device() + ": Greska 100!\n\nStatus: ", 0), 0u) << f.err;
}

TEST(DanovikCmdAgainstSimulator, ALineWhereNothingAnswersGivesResult3AfterAbout5Point6Seconds) {
    int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    const std::string device = ptsname(master);
    const auto start = std::chrono::steady_clock::now();
    const Finished f = RunProgram({Cmd(), "--port", device, "62"});
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    close(master);
    EXPECT_EQ(f.status, 3);
    EXPECT_EQ(f.out, "result=3\nstatus=000000000000\nreply=\n");
    EXPECT_EQ(f.err, "danovik-cmd: " + device +
                         ": Stampac se ne javlja - proverite stampac i kabl!\n\nStatus: 000000000000\n");
    EXPECT_GE(seconds, 5.5);
    EXPECT_LT(seconds, 7.0);
}

TEST(DanovikCmdAgainstSimulator, AMissingPortExitsWith74) {
    const Finished f = RunProgram({Cmd(), "--port", "/dev/danovik-no-such-port", "62"});
    EXPECT_EQ(f.status, 74);
    EXPECT_EQ(f.out, "");
    EXPECT_EQ(f.err.rfind(
                  "danovik-cmd: /dev/danovik-no-such-port: Unable to open com port (win error code: 2)\n", 0),
              0u)
        << f.err;
}

TEST(DanovikCmdAgainstSimulator, ARateOtherThanTheDefaultReachesThePrinter) {
    Simulator sim;
    const Finished f = RunProgram({Cmd(), "--port", sim.Device(), "--baud", "57600", "62"});
    EXPECT_EQ(f.status, 0) << f.err;
    EXPECT_EQ(f.out.substr(0, 9), "result=0\n");
}

TEST(DanovikCmdAgainstSimulator, HelpAndVersionGoToStandardOutput) {
    const Finished help = RunProgram({Cmd(), "--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(
        help.out.rfind("usage: danovik-cmd [--port NAME] [--baud N] [--capture FILE] COMMAND [DATA]\n", 0),
        0u);
    EXPECT_EQ(help.err, "");
    const Finished version = RunProgram({Cmd(), "--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "danovik-cmd " DANOVIK_VERSION "\n");
}

TEST(DanovikCmdAgainstSimulator, AWrongCommandLineExitsWith64) {
    const Finished f = RunProgram({Cmd(), "--port", "COM1"});
    EXPECT_EQ(f.status, 64);
    EXPECT_EQ(f.out, "");
    EXPECT_EQ(f.err, "danovik-cmd: a COMMAND number or an OPERATION is missing\nTry 'danovik-cmd --help'.\n");
}

TEST(DanovikCmdFind, FindsThePrinterAt9600OnTheLastOfFourPortsAndSaysSoLast) {
    Simulator sim({"--line-rate", "9600", "--empty", "3"}, 4);
    const std::string printer = sim.Device(0), e1 = sim.Device(1), e2 = sim.Device(2), e3 = sim.Device(3);
    const Finished f = RunProgram({Cmd(), "find", e1, e2, e3, printer});
    EXPECT_EQ(f.status, 0) << f.err;
    EXPECT_EQ(f.out, e1 + " 19200 silent\n" + e2 + " 19200 silent\n" + e3 + " 19200 silent\n" + printer +
                         " 19200 silent\n" + e1 + " 9600 silent\n" + e2 + " 9600 silent\n" + e3 +
                         " 9600 silent\n" + printer + " 9600 printer\nfound " + printer + " 9600\n");
    EXPECT_EQ(f.err, "");
}

TEST(DanovikCmdFind, NoPrinterAnywhereExitsWith69AfterBothPasses) {
    Simulator sim({"--empty", "1"}, 2);
    const Finished f = RunProgram({Cmd(), "find", sim.Device(1), "/dev/danovik-no-such-port"});
    EXPECT_EQ(f.status, 69);
    EXPECT_EQ(f.out.rfind(sim.Device(1) + " 19200 silent\n/dev/danovik-no-such-port 19200 gone\n", 0), 0u)
        << f.out;
    EXPECT_NE(f.out.find(sim.Device(1) + " 110 silent\n" + sim.Device(1) + " 19200 silent\n" + sim.Device(1) +
                         " 9600 silent\n"),
              std::string::npos)
        << "the patient pass follows the quick one:\n"
        << f.out;
    EXPECT_EQ(f.out.find("found"), std::string::npos);
    EXPECT_NE(
        f.err.find("danovik-cmd: /dev/danovik-no-such-port: Unable to open com port (win error code: 2)"),
        std::string::npos)
        << f.err;
    EXPECT_NE(f.err.find("danovik-cmd: no printer answered on the 2 ports asked\n"), std::string::npos)
        << f.err;
}

// A printer that hears only 19200 bit/s and answers late: its late replies meet the tries at other
// rates, and name the rate they were asked at.
TEST(DanovikCmdFind, APrinterThatAnswersLateIsFoundAtTheRateItHeardNeverAtAnother) {
    for (const char* delay : {"50", "300", "1000"}) {
        Simulator sim({"--line-rate", "19200", "--reply-delay", delay});
        const Finished f = RunProgram({Cmd(), "find", sim.Device()});
        EXPECT_EQ(f.status, 0) << delay << " ms\n" << f.out << f.err;
        const std::vector<std::string> lines = LinesOf(f.out);
        ASSERT_FALSE(lines.empty()) << delay;
        EXPECT_EQ(lines.back(), "found " + sim.Device() + " 19200") << delay << " ms\n" << f.out;
        for (const std::string& line : lines) {
            if (line.find(" printer") != std::string::npos)
                EXPECT_EQ(line, sim.Device() + " 19200 printer") << delay << " ms";
            if (line.find(" late ") != std::string::npos)
                EXPECT_EQ(line.substr(line.size() - 6), " 19200") << delay << " ms: " << line;
        }
    }
}

// A reply later than the program's own wait: no printer, and the rate it heard.
TEST(DanovikCmdFind, APrinterThatAnswersLaterThanTheProgramWaitsIsReportedLateAtItsRate) {
    Simulator sim({"--line-rate", "19200", "--reply-delay", "1700"});
    const Finished f = RunProgram({Cmd(), "find", sim.Device()});
    EXPECT_EQ(f.status, 69) << f.out << f.err;
    EXPECT_EQ(f.out.find("found"), std::string::npos) << f.out;
    EXPECT_NE(f.out.find("\nlate " + sim.Device() + " 19200\n"), std::string::npos) << f.out;
    EXPECT_NE(
        f.err.find("danovik-cmd: " + sim.Device() +
                   ": replies come, but never to the request that asked: the printer heard 19200 bit/s"),
        std::string::npos)
        << f.err;
}

TEST(DanovikCmdFind, APortAnotherProgramHasOpenIsBusyWithThatProgramAndNotAsked) {
    Simulator sim;
    // sleep with the port as its standard input: open, without a lock.
    std::string sleep = "/bin/sleep", seconds = "30";
    char* argv[] = {sleep.data(), seconds.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, sim.Device().c_str(), O_RDWR | O_NOCTTY, 0);
    pid_t holder = -1;
    ASSERT_EQ(posix_spawn(&holder, argv[0], &actions, nullptr, argv, environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    // Until sleep has the port open.
    for (int tries = 0; tries < 500; ++tries) {
        std::error_code gone;
        if (std::filesystem::read_symlink("/proc/" + std::to_string(holder) + "/fd/0", gone) == sim.Device())
            break;
        usleep(10000);
    }
    const Finished f = RunProgram({Cmd(), "find", sim.Device()});
    kill(holder, SIGTERM);
    waitpid(holder, nullptr, 0);
    EXPECT_EQ(f.status, 69);
    EXPECT_EQ(f.out,
              sim.Device() + " 19200 busy\nbusy " + sim.Device() + " sleep " + std::to_string(holder) + "\n");
    EXPECT_NE(f.err.find("danovik-cmd: " + sim.Device() + ": Port je zauzet: koristi ga program sleep (PID " +
                         std::to_string(holder) + ")"),
              std::string::npos)
        << f.err;
}

// One capture for the whole search: the requests of every try and the printer's replies.
TEST(DanovikCmdFind, TheCaptureHoldsEveryTryOfTheSearch) {
    Simulator sim({"--line-rate", "9600", "--empty", "1"}, 2);
    char name[] = "/tmp/danovik-find-XXXXXX";
    const std::string dir = mkdtemp(name);
    const Finished f =
        RunProgram({Cmd(), "--capture", dir + "/find.pcap", "find", sim.Device(1), sim.Device(0)});
    EXPECT_EQ(f.status, 0) << f.err;
    std::ifstream in(dir + "/find.pcap", std::ios::binary);
    const std::string pcap(std::istreambuf_iterator<char>(in), {});
    std::filesystem::remove_all(dir);
    // Each packet: a 16-byte record header (its third word the length kept), the direction (0 to
    // the printer, 1 from it), then the bytes.
    std::vector<std::string> toPrinter, fromPrinter;
    for (std::size_t at = 24; at + 16 <= pcap.size();) {
        std::uint32_t length = 0;
        std::memcpy(&length, pcap.data() + at + 8, sizeof length);
        ASSERT_LE(at + 16 + length, pcap.size());
        const std::string packet = pcap.substr(at + 16, length);
        ASSERT_GE(packet.size(), 2u);
        (packet[0] == 0 ? toPrinter : fromPrinter).push_back(packet.substr(1));
        at += 16 + length;
    }
    // Two ports asked at 19200 and at 9600, and the printer's confirmation: five requests.
    ASSERT_EQ(toPrinter.size(), 5u);
    for (const std::string& request : toPrinter)
        EXPECT_EQ(request[0], '\x01');
    ASSERT_FALSE(fromPrinter.empty());
    EXPECT_EQ(fromPrinter[0][0], '\x01');
}

// root opens every device; only a user without rights meets the refusal a technician meets.
TEST(DanovikCmdFind, APortThisUserMayNotOpenIsDeniedWithTheGroupThatGrantsIt) {
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to run danovik-cmd as the unprivileged user 65534 under setpriv";
    if (!std::filesystem::exists("/usr/bin/setpriv"))
        GTEST_SKIP() << "setpriv (util-linux) is not installed";
    const group* dialout = getgrnam("dialout");
    if (!dialout)
        GTEST_SKIP() << "the group dialout, which serial ports belong to, does not exist here";
    Simulator sim;
    // As a serial port is on a PC: the owner and the group dialout may read and write it.
    ASSERT_EQ(chown(sim.Device().c_str(), 0, dialout->gr_gid), 0);
    ASSERT_EQ(chmod(sim.Device().c_str(), 0660), 0);
    const Finished f = RunProgram({"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups",
                                   Cmd(), "find", sim.Device()});
    EXPECT_EQ(f.status, 69) << f.err;
    EXPECT_EQ(f.out, sim.Device() + " 19200 denied\n");
    EXPECT_NE(f.err.find("danovik-cmd: " + sim.Device() + ": Unable to open com port (win error code: 13)"),
              std::string::npos)
        << f.err;
    EXPECT_NE(f.err.find("pristup daje grupa dialout"), std::string::npos) << f.err;
}

} // namespace

namespace {

// The cash-register program's place taken by danovik-cmd: through the relay it gets what it gets
// straight from a printer, and the relay prints every exchange decoded.
TEST(DanovikCmdAgainstSimulator, TheRelayPassesAnotherProgramsExchangesAndPrintsThemDecoded) {
    Simulator straight, relayed;
    const std::string dir =
        std::filesystem::temp_directory_path() / ("danovik-relay-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    Background relay({Cmd(), "relay", "--printer", relayed.Device(), "--capture", dir + "/relay.pcap"});
    const std::string pty = relay.FirstLine();
    ASSERT_EQ(pty.rfind("/dev/pts/", 0), 0u) << pty;

    const Finished through = RunProgram({Cmd(), "--port", pty, "fiscal-data", dir + "/through.txt"});
    const Finished direct =
        RunProgram({Cmd(), "--port", straight.Device(), "fiscal-data", dir + "/direct.txt"});
    EXPECT_EQ(through.status, 0) << through.err;
    EXPECT_EQ(direct.status, 0) << direct.err;
    std::ifstream a(dir + "/through.txt"), b(dir + "/direct.txt");
    auto throughLines = LinesOf(std::string(std::istreambuf_iterator<char>(a), {}));
    auto directLines = LinesOf(std::string(std::istreambuf_iterator<char>(b), {}));
    ASSERT_EQ(throughLines.size(), 20u);
    ASSERT_EQ(directLines.size(), 20u);
    // The clock's line may be a second apart.
    throughLines.erase(throughLines.begin() + 3);
    directLines.erase(directLines.begin() + 3);
    EXPECT_EQ(throughLines, directLines);

    EXPECT_EQ(relay.Stop(), 0);
    const std::vector<std::string> decoded = LinesOf(relay.Output());
    ASSERT_EQ(decoded.size(), 1u + 18u) << relay.Output();
    const char* commands[] = {"90 ", "99 ", "90 ", "62 ", "83 ", "107 ", "64 ", "68 "};
    for (std::size_t i = 1; i < decoded.size(); ++i) {
        const std::string expected = i <= 8 ? commands[i - 1] : "43 Linija zaglavlja";
        EXPECT_NE(decoded[i].find("  " + expected), std::string::npos) << decoded[i];
        EXPECT_NE(decoded[i].find("  0 OK  "), std::string::npos) << decoded[i];
    }
    EXPECT_GT(std::filesystem::file_size(dir + "/relay.pcap"), 24u * 18);
    std::filesystem::remove_all(dir);
}

// A printer behind a network server: the relay passes the bytes through telnet's escapes, and a
// server that goes away is the printer's port failing, named.
TEST(DanovikCmdAgainstSimulator, TheRelayReachesAPrinterBehindAnRfc2217Server) {
    auto server = std::make_unique<Simulator>(std::vector<std::string>{"--rfc2217", "0"}, 2);
    const std::string url = server->Device(1);
    ASSERT_EQ(url.rfind("rfc2217://127.0.0.1:", 0), 0u) << url;
    Background relay({Cmd(), "relay", "--printer", url});
    const std::string pty = relay.FirstLine();
    ASSERT_EQ(pty.rfind("/dev/pts/", 0), 0u) << pty;
    const Finished through = RunProgram({Cmd(), "--port", pty, "62"});
    EXPECT_EQ(through.status, 0) << through.err;
    EXPECT_NE(through.out.find("result=0\n"), std::string::npos) << through.out;
    for (int tries = 0; tries < 200 && LinesOf(relay.Output()).size() < 2; ++tries)
        usleep(10000);
    const std::vector<std::string> decoded = LinesOf(relay.Output());
    ASSERT_EQ(decoded.size(), 2u) << relay.Output();
    EXPECT_NE(decoded[1].find("  62 "), std::string::npos) << decoded[1];
    EXPECT_NE(decoded[1].find("  0 OK  "), std::string::npos) << decoded[1];
    server.reset();
    usleep(300000); // the relay hears the connection end at once; SIGTERM would end it with 0
    EXPECT_EQ(relay.Stop(), 74) << "the printer's port failed: " << relay.Output();
}

// A printer of the test's own: the master side of a pseudo-terminal, the relay opening its slave.
struct PtyPrinter {
    int Master = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    std::string Path;
    PtyPrinter() {
        if (Master >= 0 && ::grantpt(Master) == 0 && ::unlockpt(Master) == 0)
            Path = ::ptsname(Master);
    }
    ~PtyPrinter() {
        if (Master >= 0)
            ::close(Master);
    }
};

std::string Pattern(std::size_t size) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
    return bytes;
}

// The other program opened the pseudo-terminal and went away without reading it while the printer
// kept sending: the relay holds back what the other side cannot take, loses nothing of it once
// that side reads again, and SIGTERM still ends it.
TEST(DanovikCmdAgainstSimulator, TheRelayWaitsForASideThatReadsNothingAndStillEndsOnSigterm) {
    PtyPrinter printer;
    ASSERT_FALSE(printer.Path.empty());
    Background relay({Cmd(), "relay", "--printer", printer.Path});
    const std::string pty = relay.FirstLine();
    ASSERT_EQ(pty.rfind("/dev/pts/", 0), 0u) << pty;

    // More than a pseudo-terminal holds, so the relay's write to the other side must wait.
    const std::string sent = Pattern(1024 * 1024);
    std::size_t written = 0;
    for (int idle = 0; written < sent.size() && idle < 100;) {
        const ssize_t n = ::write(printer.Master, sent.data() + written, sent.size() - written);
        if (n > 0) {
            written += static_cast<std::size_t>(n);
            idle = 0;
        } else {
            ++idle;
            usleep(10000);
        }
    }
    ASSERT_LT(written, sent.size()) << "nothing held the relay back";

    // The other program comes back and reads: every byte, in order.
    const int host = ::open(pty.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(host, 0);
    std::string got;
    char buffer[4096];
    for (int idle = 0; got.size() < sent.size() && idle < 500;) {
        if (written < sent.size()) {
            const ssize_t n = ::write(printer.Master, sent.data() + written, sent.size() - written);
            if (n > 0)
                written += static_cast<std::size_t>(n);
        }
        const ssize_t n = ::read(host, buffer, sizeof buffer);
        if (n > 0) {
            got.append(buffer, static_cast<std::size_t>(n));
            idle = 0;
        } else {
            ++idle;
            usleep(10000);
        }
    }
    EXPECT_TRUE(got == sent) << got.size() << " of " << sent.size() << " bytes came through";

    // Again nobody reads, the relay waits to write, and is told to end.
    std::size_t more = 0;
    for (int idle = 0; idle < 50;) {
        const ssize_t n = ::write(printer.Master, sent.data(), 4096);
        if (n > 0) {
            more += static_cast<std::size_t>(n);
            idle = 0;
        } else {
            ++idle;
            usleep(10000);
        }
    }
    EXPECT_GT(more, 0u);
    ::close(host);
    EXPECT_EQ(relay.Stop(), 0);
}

// Its output goes to a pipe nobody reads (a pager left alone): the relay's lines wait, the bytes
// do not, and SIGTERM still ends it.
TEST(DanovikCmdAgainstSimulator, TheRelayPassesBytesOnWhileItsOutputIsNotRead) {
    Simulator printer;
    int output[2];
    ASSERT_EQ(::pipe2(output, O_CLOEXEC), 0);
    Background relay({Cmd(), "relay", "--printer", printer.Device()}, output[1]);
    ::close(output[1]);
    std::string pty;
    for (char c; ::read(output[0], &c, 1) == 1 && c != '\n';)
        pty += c;
    ASSERT_EQ(pty.rfind("/dev/pts/", 0), 0u) << pty;

    // 2048 exchanges, whose lines are more than the pipe holds.
    const std::string dir =
        std::filesystem::temp_directory_path() / ("danovik-relay-out-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const Finished dump = RunProgram({Cmd(), "--port", pty, "dump", dir + "/dump.txt"});
    EXPECT_EQ(dump.status, 0) << dump.err;
    EXPECT_EQ(relay.Stop(), 0);
    std::size_t printed = 0;
    char buffer[4096];
    for (ssize_t n; (n = ::read(output[0], buffer, sizeof buffer)) > 0;)
        printed += static_cast<std::size_t>(n);
    EXPECT_GT(printed, 60000u);
    ::close(output[0]);
    std::filesystem::remove_all(dir);
}

} // namespace
