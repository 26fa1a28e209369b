// link_table: the program's exchange against a minimal client and against wire time, on the
// simulated printer, as the table in the README.
//
//   link_table [--scale F]                      the table; F scales the counts (smoke runs)
//   link_table --exchanges program|minimal DEVICE N
//                                               N exchanges of command 62 on DEVICE, nothing
//                                               else: for counting system calls with strace
#include "bench/Clients.h"
#include "operations/ArticleOperations.h"
#include "operations/FiscalData.h"
#include "operations/FiscalMemoryDump.h"
#include "sim/PtyPrinter.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <utility>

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
    double PortOperations = 0; // per exchange, of the program
};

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
    client.Exchange(62, ""); // the line at its speed before the clock starts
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
    client.Exchange(62, "");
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

void Check(const Run& run, const char* what) {
    if (run.Failures > 0)
        std::fprintf(stderr, "link_table: %lld of %lld exchanges failed in %s\n", run.Failures, run.Exchanges,
                     what);
}

// The two clients on printers of their own, taking turns in blocks of ten exchanges, so that
// what else the machine does meanwhile weighs on both alike.
std::pair<Run, Run> Alternate(int baud, int command, const char* data, int count) {
    sim::PtyPrinter programPrinter, minimalPrinter;
    bench::ProgramClient program(programPrinter.DevicePath());
    bench::MinimalClient minimal(minimalPrinter.DevicePath());
    programPrinter.SetBaudRate(baud);
    minimalPrinter.SetBaudRate(baud);
    Run runs[2];
    bench::LinkClient* clients[2] = {&program, &minimal};
    for (auto* client : clients)
        client->Exchange(62, ""); // the line at its speed before the clock starts
    for (int done = 0; done < count; done += 10) {
        for (int k = 0; k < 2; ++k) {
            const long long bytes = clients[k]->Bytes, failures = clients[k]->Failures;
            const auto start = Clock::now();
            for (int i = done; i < std::min(count, done + 10); ++i)
                clients[k]->Exchange(command, data);
            runs[k].Seconds += std::chrono::duration<double>(Clock::now() - start).count();
            runs[k].Bytes += clients[k]->Bytes - bytes;
            runs[k].Failures += clients[k]->Failures - failures;
        }
    }
    runs[0].Exchanges = runs[1].Exchanges = count;
    runs[0].PortOperations = static_cast<double>(program.PortOperations()) / static_cast<double>(count + 1);
    return {runs[0], runs[1]};
}

void PerExchangeTable(double scale) {
    struct Case {
        const char* name;
        int command;
        const char* data;
    };
    const Case cases[] = {{"short reply (62, 17 data bytes)", 62, ""},
                          {"long reply (116, 128 data bytes)", 116, "01000,64"}};
    std::printf(
        "| Exchange | Line | Program | Minimal client | Program / minimal | Wire time | Program / wire | "
        "Minimal / wire |\n|---|---|---|---|---|---|---|---|\n");
    double operations = 0;
    for (int baud : {0, Baud}) {
        for (const Case& c : cases) {
            const int n = std::max(10, static_cast<int>((baud ? 200 : 5000) * scale));
            const auto [program, minimal] = Alternate(baud, c.command, c.data, n);
            Check(program, c.name);
            Check(minimal, c.name);
            const double p = program.Seconds / n * 1000, m = minimal.Seconds / n * 1000;
            const double wire = WireSeconds(program.Bytes) / n * 1000;
            if (baud)
                std::printf("| %s | %d bit/s | %.3f ms | %.3f ms | %.4f | %.3f ms | %.4f | %.4f |\n", c.name,
                            baud, p, m, p / m, wire, p / wire, m / wire);
            else
                std::printf("| %s | pty, flat out | %.1f us | %.1f us | %.2f | | | |\n", c.name, p * 1000,
                            m * 1000, p / m);
            std::fflush(stdout);
            operations = program.PortOperations;
        }
    }
    std::printf("\nPort operations per exchange of the program: %.2f\n", operations);
}

void OperationsTable(double scale) {
    const auto scaled = [scale](int count) { return std::max(3, static_cast<int>(count * scale)); };
    const int blocks = scaled(2048), articles = scaled(1000);
    const Work fill = [articles](PrinterCommands& p) { FillArticles(p, 100, 100 + articles); };
    struct Operation {
        std::string name;
        Work prepare, work;
        int stepLimit = -1;
    };
    // The dump of a smoke run is stopped after its first blocks, as Cancel would stop it.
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
    std::printf(
        "\n| Operation at %d bit/s | Exchanges | Wire time | Program | Minimal client | Program / wire | "
        "Minimal / wire | Program / minimal |\n|---|---|---|---|---|---|---|---|\n",
        Baud);
    for (const Operation& op : operations) {
        Requests preparing, working;
        const Run program = MeasureProgram(Baud, op.prepare, op.work, op.stepLimit, preparing, working);
        const Run minimal = MeasureMinimal(Baud, preparing, working);
        Check(program, op.name.c_str());
        Check(minimal, op.name.c_str());
        const double wire = WireSeconds(program.Bytes);
        std::printf("| %s | %lld | %.2f s | %.2f s | %.2f s | %.4f | %.4f | %.4f |\n", op.name.c_str(),
                    program.Exchanges, wire, program.Seconds, minimal.Seconds, program.Seconds / wire,
                    minimal.Seconds / WireSeconds(minimal.Bytes), program.Seconds / minimal.Seconds);
        std::fflush(stdout);
    }
}

int Usage() {
    std::fprintf(stderr, "usage: link_table [--scale F] | --exchanges program|minimal DEVICE N\n");
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 5 && std::strcmp(argv[1], "--exchanges") == 0) {
        const bool program = std::strcmp(argv[2], "program") == 0;
        if (!program && std::strcmp(argv[2], "minimal") != 0)
            return Usage();
        auto client = MakeClient(program, argv[3]);
        for (int i = std::atoi(argv[4]); i > 0; --i)
            client->Exchange(62, "");
        return client->Failures == 0 ? 0 : 1;
    }
    double scale = 1;
    if (argc == 3 && std::strcmp(argv[1], "--scale") == 0)
        scale = std::atof(argv[2]);
    else if (argc != 1)
        return Usage();
    if (!(scale > 0 && scale <= 1))
        return Usage();
    PerExchangeTable(scale);
    OperationsTable(scale);
    return 0;
}
