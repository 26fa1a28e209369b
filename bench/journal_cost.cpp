// What one row of the service record costs an intervention: the row written in its own
// transaction before the first command, and completed after, in a journal that already holds
// many rows. Run from a folder on the disk the technician's home is on: the journal lives there.
#include "journal/Journal.h"

#include <benchmark/benchmark.h>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

std::filesystem::path Folder() {
    return std::filesystem::absolute("journal-cost-" + std::to_string(::getpid()));
}

void WriteAndCompleteOneRow(benchmark::State& state) {
    const std::filesystem::path folder = Folder();
    std::filesystem::remove_all(folder);
    {
        Journal journal((folder / "journal.sqlite").string());
        Intervention row;
        row.Run = "2026-12-13 11:00:00 4242";
        row.User = "serviser";
        row.Version = DANOVIK_VERSION;
        row.Port = "/dev/ttyUSB0";
        row.Ibfm = "АГ001234";
        row.Pib = "100234567";
        row.Firmware = "KR600 v2.31,4F2A";
        row.Action = "Upis zaglavlja";
        row.Before = "0: DEMO PRODAVNICA | 1: BULEVAR OSLOBODJENJA 12 | 2: NOVI SAD";
        row.After = "0: PRODAVNICA KOD MARE | 1: BULEVAR OSLOBODJENJA 12 | 2: NOVI SAD";
        Intervention outcome;
        outcome.Outcome = "0";
        for (int i = 0; i < state.range(0); ++i)
            journal.Complete(journal.Begin(row), outcome);
        for (auto _ : state) {
            const long long id = journal.Begin(row);
            journal.Complete(id, outcome);
            benchmark::DoNotOptimize(id);
        }
        if (journal.Problem().What != JournalProblem::None)
            state.SkipWithError("the journal could not be written");
    }
    std::filesystem::remove_all(folder);
}
BENCHMARK(WriteAndCompleteOneRow)->Arg(0)->Arg(10000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
