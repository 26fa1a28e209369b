// link_table: the program's exchange against a minimal client and against wire time, on the
// simulated printer, as the table in the README.
//
//   link_table [--scale F] [--rounds N]         the table; F scales the counts (smoke runs), each
//                                               row N rounds of A B B A (default 5)
//   link_table --exchanges program|minimal DEVICE N
//                                               N exchanges of command 62 on DEVICE, nothing
//                                               else: for counting system calls with strace
#include "base/CommandLine.h"
#include "bench/Clients.h"
#include "operations/ArticleOperations.h"
#include "operations/FiscalData.h"
#include "operations/FiscalMemoryDump.h"
#include "protocol/Commands.h"
#include "protocol/Requests.h"
#include "sim/PtyPrinter.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr int Baud = 19200;

double WireSeconds(long long bytes) {
    return static_cast<double>(bytes) * 10.0 / Baud;
}

std::unique_ptr<bench::LinkClient> MakeClient(bool program, const std::string& device) {
    if (program)
        return std::make_unique<bench::ProgramClient>(device);
    return std::make_unique<bench::MinimalClient>(device);
}

struct Run {
    double Seconds = 0;
    long long Bytes = 0;
    long long Exchanges = 0;
    long long Failures = 0;

    Run& operator+=(const Run& other) {
        Seconds += other.Seconds;
        Bytes += other.Bytes;
        Exchanges += other.Exchanges;
        Failures += other.Failures;
        return *this;
    }
};

// Each round times the program (A) and the minimal client (B) in the order A B B A, so that what
// else the machine does meanwhile, and any drift across the round, weighs on both alike. One
// entry per round, both of a client's turns in it summed.
struct Rounds {
    std::vector<Run> Program, Minimal;
    explicit Rounds(int count) : Program(count), Minimal(count) {}

    static Run Total(const std::vector<Run>& runs) {
        Run total;
        for (const Run& run : runs)
            total += run;
        return total;
    }
};

// A ratio over the whole run and the lowest and highest of its rounds'.
struct Spread {
    double All = 0, Low = 0, High = 0;
};

Spread RatioSpread(const std::vector<double>& top, const std::vector<double>& bottom) {
    Spread spread;
    double topAll = 0, bottomAll = 0;
    for (std::size_t i = 0; i < top.size(); ++i) {
        const double ratio = top[i] / bottom[i];
        spread.Low = i == 0 ? ratio : std::min(spread.Low, ratio);
        spread.High = i == 0 ? ratio : std::max(spread.High, ratio);
        topAll += top[i];
        bottomAll += bottom[i];
    }
    spread.All = topAll / bottomAll;
    return spread;
}

std::string RatioCell(const Spread& spread, int decimals) {
    char cell[64];
    std::snprintf(cell, sizeof cell, "%.*f (%.*f..%.*f)", decimals, spread.All, decimals, spread.Low,
                  decimals, spread.High);
    return cell;
}

std::vector<double> Seconds(const std::vector<Run>& runs) {
    std::vector<double> seconds;
    for (const Run& run : runs)
        seconds.push_back(run.Seconds);
    return seconds;
}

std::vector<double> WireSeconds(const std::vector<Run>& runs) {
    std::vector<double> seconds;
    for (const Run& run : runs)
        seconds.push_back(WireSeconds(run.Bytes));
    return seconds;
}

constexpr int Abba[] = {0, 1, 1, 0};

using Requests = std::vector<sim::Request>;
using Work = std::function<void(PrinterCommands&)>;

// The program's whole operation on a printer of its own: prepared as fast as the pseudo-terminal
// goes, then timed on a line of the given speed. The printer's log of requests gives what each
// phase sent, for the minimal client to send the same; its counters whether any frame failed.
Run MeasureProgram(int baud, const Work& prepare, const Work& work, int stepLimit, Requests& preparing,
                   Requests& working) {
    sim::PtyPrinter printer;
    bench::ProgramClient client(printer.DevicePath());
    if (prepare)
        prepare(client.Printer());
    preparing = printer.Requests();
    printer.SetBaudRate(baud);
    client.Exchange(Cmd::ReadDateTime, ""); // the line at its speed before the clock starts
    printer.ClearRequests();
    const auto before = printer.Counters();
    const long long bytes = client.LineBytes();
    client.Host.StepLimit = stepLimit;
    const auto start = Clock::now();
    work(client.Printer());
    Run run;
    run.Seconds = std::chrono::duration<double>(Clock::now() - start).count();
    working = printer.Requests();
    const auto after = printer.Counters();
    run.Bytes = client.LineBytes() - bytes;
    run.Exchanges = static_cast<long long>(working.size());
    run.Failures = (after.Naks - before.Naks) + (after.Retries - before.Retries);
    return run;
}

// The minimal client sending what the program sent, on a printer of its own prepared the same way.
Run MeasureMinimal(int baud, const Requests& preparing, const Requests& working) {
    sim::PtyPrinter printer;
    bench::MinimalClient client(printer.DevicePath());
    for (const sim::Request& r : preparing)
        client.Exchange(r.Command, r.Data);
    printer.SetBaudRate(baud);
    client.Exchange(Cmd::ReadDateTime, "");
    const long long bytes = client.Bytes, exchanges = client.Exchanges, failures = client.Failures;
    const auto start = Clock::now();
    for (const sim::Request& r : working)
        client.Exchange(r.Command, r.Data);
    Run run;
    run.Seconds = std::chrono::duration<double>(Clock::now() - start).count();
    run.Bytes = client.Bytes - bytes;
    run.Exchanges = client.Exchanges - exchanges;
    run.Failures = client.Failures - failures;
    return run;
}

bool SameRequests(const Requests& a, const Requests& b) {
    return std::equal(
        a.begin(), a.end(), b.begin(), b.end(),
        [](const sim::Request& x, const sim::Request& y) {
            return x.Command == y.Command && x.Data == y.Data;
        });
}

void Check(const Run& run, const char* what) {
    if (run.Failures > 0)
        std::fprintf(stderr, "link_table: %lld of %lld exchanges failed in %s\n", run.Failures, run.Exchanges,
                     what);
}

// The two clients on printers of their own, in rounds of A B B A; each turn is a block of
// exchanges. portOperations gets the program's port operations per exchange.
Rounds Alternate(int baud, int command, const std::string& data, int block, int rounds,
                 double& portOperations) {
    sim::PtyPrinter programPrinter, minimalPrinter;
    bench::ProgramClient program(programPrinter.DevicePath());
    bench::MinimalClient minimal(minimalPrinter.DevicePath());
    programPrinter.SetBaudRate(baud);
    minimalPrinter.SetBaudRate(baud);
    Rounds result(rounds);
    bench::LinkClient* clients[2] = {&program, &minimal};
    for (auto* client : clients)
        client->Exchange(Cmd::ReadDateTime, ""); // the line at its speed before the clock starts
    for (int round = 0; round < rounds; ++round) {
        for (int k : Abba) {
            const long long bytes = clients[k]->Bytes, failures = clients[k]->Failures;
            const auto start = Clock::now();
            for (int i = 0; i < block; ++i)
                clients[k]->Exchange(command, data);
            Run& run = (k == 0 ? result.Program : result.Minimal)[static_cast<std::size_t>(round)];
            run.Seconds += std::chrono::duration<double>(Clock::now() - start).count();
            run.Bytes += clients[k]->Bytes - bytes;
            run.Exchanges += block;
            run.Failures += clients[k]->Failures - failures;
        }
    }
    portOperations = static_cast<double>(program.PortOperations()) / static_cast<double>(program.Exchanges);
    return result;
}

void PerExchangeTable(double scale, int rounds) {
    struct Case {
        const char* name;
        int command;
        std::string data;
    };
    const Case cases[] = {
        {"short reply (62, 17 data bytes)", Cmd::ReadDateTime, ""},
        {"long reply (116, 128 data bytes)", Cmd::ReadFiscalMemory, Request::FiscalMemoryBlock(64)}};
    std::printf(
        "| Exchange | Line | Program | Minimal client | Program / minimal | Wire time | Program / wire | "
        "Minimal / wire |\n|---|---|---|---|---|---|---|---|\n");
    double operations = 0;
    for (int baud : {0, Baud}) {
        for (const Case& c : cases) {
            // Each client makes about this many exchanges, two turns a round.
            const int wanted = std::max(10, static_cast<int>((baud ? 400 : 5000) * scale));
            const int block = std::max(1, wanted / (2 * rounds));
            const Rounds runs = Alternate(baud, c.command, c.data, block, rounds, operations);
            const Run program = Rounds::Total(runs.Program), minimal = Rounds::Total(runs.Minimal);
            Check(program, c.name);
            Check(minimal, c.name);
            const double n = static_cast<double>(program.Exchanges);
            const double p = program.Seconds / n * 1000, m = minimal.Seconds / n * 1000;
            const double wire = WireSeconds(program.Bytes) / n * 1000;
            const Spread vsMinimal = RatioSpread(Seconds(runs.Program), Seconds(runs.Minimal));
            if (baud)
                std::printf(
                    "| %s | %d bit/s | %.3f ms | %.3f ms | %s | %.3f ms | %s | %s |\n", c.name, baud, p, m,
                    RatioCell(vsMinimal, 4).c_str(), wire,
                    RatioCell(RatioSpread(Seconds(runs.Program), WireSeconds(runs.Program)), 4).c_str(),
                    RatioCell(RatioSpread(Seconds(runs.Minimal), WireSeconds(runs.Minimal)), 4).c_str());
            else
                std::printf("| %s | pty, flat out | %.1f us | %.1f us | %s | | | |\n", c.name, p * 1000,
                            m * 1000, RatioCell(vsMinimal, 2).c_str());
            std::fflush(stdout);
        }
    }
    std::printf("\nPort operations per exchange of the program: %.2f\n", operations);
}

void OperationsTable(double scale, int rounds) {
    const auto scaled = [scale](int count) { return std::max(3, static_cast<int>(count * scale)); };
    const int blocks = std::min(scaled(2048), FiscalMemoryBlocks), articles = scaled(1000);
    const Work fill = [articles](PrinterCommands& p) { FillArticles(p, 100, 100 + articles); };
    struct Operation {
        std::string name;
        Work prepare, work;
        int stepLimit = -1;
    };
    // The dump of a scaled run is stopped after its first blocks, as Cancel would stop it.
    const Operation operations[] = {
        {"fiscal-memory dump (" + std::to_string(blocks) + " x 116)",
         {},
         [](PrinterCommands& p) { DumpFiscalMemory(p); },
         blocks < FiscalMemoryBlocks ? blocks : -1},
        {"fill " + std::to_string(articles) + " articles", {}, fill},
        {"article list (" + std::to_string(articles + 3) + " articles)", fill,
         [](PrinterCommands& p) { ListArticles(p); }},
        {"delete all (" + std::to_string(articles + 3) + " articles)", fill,
         [](PrinterCommands& p) { DeleteAllArticles(p); }},
        {"fiscal-data save", {}, [](PrinterCommands& p) { ReadFiscalData(p); }},
    };
    std::printf("\n| Operation at %d bit/s, %d rounds | Exchanges | Wire time | Program | Minimal client | "
                "Program / wire | Minimal / wire | Program / minimal |\n|---|---|---|---|---|---|---|---|\n",
                Baud, rounds);
    for (const Operation& op : operations) {
        Rounds runs(rounds);
        Requests preparing, working;
        for (int round = 0; round < rounds; ++round) {
            for (int k : Abba) {
                const auto index = static_cast<std::size_t>(round);
                if (k == 1) {
                    runs.Minimal[index] += MeasureMinimal(Baud, preparing, working);
                    continue;
                }
                // The minimal client replays what the program's first run sent; every later run
                // of the program must send the same.
                Requests preparedNow, workedNow;
                runs.Program[index] +=
                    MeasureProgram(Baud, op.prepare, op.work, op.stepLimit, preparedNow, workedNow);
                if (working.empty()) {
                    preparing = std::move(preparedNow);
                    working = std::move(workedNow);
                } else if (!SameRequests(preparing, preparedNow) || !SameRequests(working, workedNow)) {
                    std::fprintf(stderr, "link_table: the program sent other requests in another run of %s\n",
                                 op.name.c_str());
                }
            }
        }
        const Run program = Rounds::Total(runs.Program), minimal = Rounds::Total(runs.Minimal);
        Check(program, op.name.c_str());
        Check(minimal, op.name.c_str());
        const double turns = 2.0 * rounds;
        std::printf("| %s | %lld | %.2f s | %.2f s | %.2f s | %s | %s | %s |\n", op.name.c_str(),
                    program.Exchanges / static_cast<long long>(turns), WireSeconds(program.Bytes) / turns,
                    program.Seconds / turns, minimal.Seconds / turns,
                    RatioCell(RatioSpread(Seconds(runs.Program), WireSeconds(runs.Program)), 4).c_str(),
                    RatioCell(RatioSpread(Seconds(runs.Minimal), WireSeconds(runs.Minimal)), 4).c_str(),
                    RatioCell(RatioSpread(Seconds(runs.Program), Seconds(runs.Minimal)), 4).c_str());
        std::fflush(stdout);
    }
}

std::string LoadAverage() {
    std::ifstream load("/proc/loadavg");
    std::string one, five, fifteen;
    load >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

int Usage() {
    std::fprintf(stderr,
                 "usage: link_table [--scale F] [--rounds N] | --exchanges program|minimal DEVICE N\n");
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 5 && std::strcmp(argv[1], "--exchanges") == 0) {
        const bool program = std::strcmp(argv[2], "program") == 0;
        const auto count = DecimalNumber(argv[4], 9);
        if ((!program && std::strcmp(argv[2], "minimal") != 0) || !count)
            return Usage();
        auto client = MakeClient(program, argv[3]);
        for (int i = *count; i > 0; --i)
            client->Exchange(Cmd::ReadDateTime, "");
        return client->Failures == 0 ? 0 : 1;
    }
    double scale = 1;
    int rounds = 5;
    for (int i = 1; i < argc; ++i) {
        if (const auto value = OptionValue("--scale", argc, argv, i)) {
            char* end = nullptr;
            scale = std::strtod(value->c_str(), &end);
            if (value->empty() || *end != '\0' || !(scale > 0 && scale <= 1))
                return Usage();
        } else if (const auto count = OptionValue("--rounds", argc, argv, i)) {
            const auto n = DecimalNumber(*count, 3);
            if (!n || *n < 1)
                return Usage();
            rounds = *n;
        } else {
            return Usage();
        }
    }
    std::printf("%d rounds of A B B A (A the program, B the minimal client), scale %g; load average %s\n\n",
                rounds, scale, LoadAverage().c_str());
    PerExchangeTable(scale, rounds);
    OperationsTable(scale, rounds);
    std::printf("\nLoad average at the end: %s\n", LoadAverage().c_str());
    return 0;
}
