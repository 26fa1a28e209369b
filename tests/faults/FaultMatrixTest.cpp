// The long operations of the windows against a printer that fails in their middle: it falls
// silent, refuses every frame, babbles, or its line hangs up. Every case must end within a
// bounded time, say in its box what happened and where, write no file and keep the earlier
// one, and leave the program able to reach the printer once the fault is gone.
#include "FaultMatrixFixture.h"

#include "link/P00_fpcommand.h"

#include <cstdio>
#include <optional>
#include <tuple>

namespace {

enum class Work { FiscalMemoryDump, FiscalDataSave, DeleteAllArticles, FillArticles, ArticleList };

struct Operation {
    const char* name;
    Work work;
    int answered;                          // requests the printer runs before the fault
    std::optional<std::vector<int>> table; // the articles the printer holds, where the work needs them
    std::string lostAt;                    // how the box names where the printer was lost
    // The lost exchange was a command method's: its title comes before the failure, and a
    // printer that stopped answering asks the program to end.
    bool commandMethod;
};

struct Fault {
    const char* name;
    std::function<void(sim::Faults&, int answered)> arm;
    int framesMet;       // frames of the lost exchange that reached the printer
    bool portFails;      // else the printer does not answer
    const char* failure; // the result's text, for a printer that does not answer
};

void PrintTo(const Operation& o, std::ostream* os) {
    *os << o.name;
}
void PrintTo(const Fault& f, std::ostream* os) {
    *os << f.name;
}

std::vector<int> Numbers(int from, int to) {
    std::vector<int> numbers;
    for (int n = from; n <= to; ++n)
        numbers.push_back(n);
    return numbers;
}

const Operation Operations[] = {
    // 2048 block reads; the 100th block meets the fault.
    {"FiscalMemoryDump", Work::FiscalMemoryDump, 99, std::nullopt,
     "Stampac je prestao da odgovara kod bloka 100 od 2048 (adresa 018C0).\nFile nije upisan.\n\n", false},
    // 90, 99, 90, 62, 83, 107 "I", 64, 68, then the header lines: "I0" meets the fault.
    {"FiscalDataSave", Work::FiscalDataSave, 8, std::nullopt,
     "Stampac je prestao da odgovara (komanda 43).\nFile nije upisan.\n\n", false},
    // 300 articles: the record's identity read, the count, the idle check, "F", "N", then a
    // deletion and "N" in turns; the deletion of article 5 meets the fault.
    {"DeleteAllArticles", Work::DeleteAllArticles, 11, Numbers(1, 300),
     "Stampac je prestao da odgovara kod 5. artikla.\n\n", true},
    // 1000 articles into an empty table: the record's identity read, the tax groups, then
    // article 50 meets the fault.
    {"FillArticles", Work::FillArticles, 51, std::vector<int>{},
     "Stampac je prestao da odgovara kod artikla 50.\n\n", true},
    // 200 articles: "F", "N", "N", and the fourth article meets the fault.
    {"ArticleList", Work::ArticleList, 3, Numbers(1, 200),
     "Stampac je prestao da odgovara kod 4. artikla.\n\n", false},
};

const char* const NoAnswer = "Stampac se ne javlja - proverite stampac i kabl!\n\nStatus: 000000000000";

const Fault Faults[] = {
    {"Silent", [](sim::Faults& f, int n) { f.SilentAfter(n); }, FPCommand00::Attempts, false, NoAnswer},
    {"RefusingEveryFrame", [](sim::Faults& f, int n) { f.NakAfter(n); }, FPCommand00::Attempts, false,
     "Stampac javlja greske u komunikaciji - proverite kabl!\n\nStatus: 000000000000"},
    {"Babbling", [](sim::Faults& f, int n) { f.BabbleAfter(n); }, FPCommand00::Attempts, false, NoAnswer},
    {"HangingUp", [](sim::Faults& f, int n) { f.HangUpAfter(n); }, 1, true, nullptr},
};

class FaultMatrix : public FaultMatrixFixture,
                    public ::testing::WithParamInterface<std::tuple<Operation, Fault>> {
protected:
    // Starts the work as the technician does, with the key of its menu (or the fill's button),
    // every question answered to go on.
    void Start(Work work) {
        char key = 0;
        switch (work) {
        case Work::FiscalMemoryDump:
            key = '9';
            testMenu->FormKeyPress(key);
            break;
        case Work::FiscalDataSave:
            key = '8';
            FiscalTest::menu->FormKeyPress(key);
            break;
        case Work::DeleteAllArticles:
            key = '2';
            ArticlesTest::menu->FormKeyPress(key);
            break;
        case Work::FillArticles:
            fill->LEOd->SetText("1");
            fill->LEKoliko->SetText("1000");
            fill->BitBtn1Click();
            break;
        case Work::ArticleList:
            key = '6';
            ArticlesTest::menu->FormKeyPress(key);
            break;
        }
    }

    // What the box says the printer's last exchange reported.
    std::string Failure(const Operation& o, const Fault& f) const {
        if (f.portFails)
            return "ReadFile function failed (win error code: 5)\n" + stableName.string() +
                   ": Input/output error";
        return (o.commandMethod ? "Komanda 107 - Izmena artikla\n" : "") + std::string(f.failure);
    }
};

TEST_P(FaultMatrix, EndsInTimeSaysWhatHappenedWritesNothingAndTheNextCommandGetsThrough) {
    // Named references, not a structured binding: lambdas below capture them (clang 14 cannot
    // capture a binding).
    const auto& operation = std::get<0>(GetParam());
    const auto& fault = std::get<1>(GetParam());
    if (operation.table)
        HoldArticles(TableOf(*operation.table));
    fault.arm(printer.faults(), operation.answered);

    const qint64 ms = TimedFromQt([&] { Start(operation.work); });

    // Bounded: at most one exchange lost to the fault, and the work up to it.
    const long long boundMs = (fault.portFails ? 0 : NoAnswerExchangeMs) + 3000;
    RecordProperty("elapsed_ms", static_cast<int>(ms));
    std::printf("%s x %s: %lld ms\n", operation.name, fault.name, static_cast<long long>(ms));
    EXPECT_LT(ms, boundMs);
    EXPECT_EQ(printer.Requests().size(), static_cast<size_t>(operation.answered))
        << "nothing ran after the fault";
    // Frames the printer answered again (a retry after a reply that came late) are not new.
    EXPECT_EQ(printer.Counters().Frames - printer.Counters().Retries, operation.answered + fault.framesMet)
        << "one exchange met the fault, and nothing was sent after it";
    EXPECT_EQ(LongWork::Window(), nullptr);

    // The program ends only where a command method lost a printer that stopped answering; a port
    // that failed leaves it running, the port closed for the next command to open again.
    const bool ends = operation.commandMethod && !fault.portFails;
    EXPECT_EQ(Application::Terminated(), ends);
    EXPECT_EQ(port.Connected(), !fault.portFails);

    // What the technician sees: no box that reports the work done, and last of all the failure,
    // naming where it happened.
    const auto seen = SeenBoxes();
    for (const auto& box : seen)
        EXPECT_FALSE(box.kind == BoxKind::Information && box.buttons == BoxButtons::Ok)
            << "reported as done: " << box.text.toStdString();
    ASSERT_FALSE(seen.empty());
    EXPECT_NE(seen.back().kind, BoxKind::Information);
    EXPECT_EQ(seen.back().text.toStdString(), operation.lostAt + Failure(operation, fault));

    // No file: the earlier ones are as they were, and nothing else is there.
    EXPECT_EQ(directory.Names(),
              (std::vector<std::string>{std::begin(EarlierFiles), std::end(EarlierFiles)}));
    for (const char* name : EarlierFiles)
        EXPECT_EQ(InTemporaryDirectory::Contents(name), EarlierContents) << name;

    // The fault cleared (the adapter plugged in again), the next command gets through.
    if (fault.portFails)
        PlugInAgain();
    else
        printer.faults().Clear();
    FPCommand00& record = fp->Record();
    record.SendCommand(62, "");
    EXPECT_EQ(record.ResultCode(), FpResult::Ok) << record.ErrorText();
    EXPECT_TRUE(port.Connected());
    EXPECT_EQ(printer.Requests().size(), static_cast<size_t>(operation.answered) + 1);
}

INSTANTIATE_TEST_SUITE_P(Operations, FaultMatrix,
                         ::testing::Combine(::testing::ValuesIn(Operations), ::testing::ValuesIn(Faults)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) + "_" +
                                    std::get<1>(info.param).name;
                         });

} // namespace
