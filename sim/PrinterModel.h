#pragma once
// The printer's behaviour, command by command, without any serial line: Execute takes a
// command number and its data and gives the reply data and the status flags. Every reply
// format is listed in sim/README.md. A refused command leaves the state as it was.

#include "sim/Frame.h"
#include "sim/PrinterState.h"

#include <ctime>
#include <functional>
#include <string>
#include <string_view>

namespace sim {

struct Reply {
    std::string Data;
    StatusFlags Status;
    bool operator==(const Reply&) const = default;
};

// Sensor readings that hold for one command only, beyond what the state says.
struct Conditions {
    bool ReceiptPaperOut = false;
    bool JournalPaperOut = false;
    // The printer turns the command down (general error, not allowed now) and runs nothing.
    bool Refused = false;
};

// Status flags by (byte, bit).
namespace status {
constexpr StatusBit SyntaxError{0, 0};
constexpr StatusBit InvalidCommand{0, 1};
constexpr StatusBit ClockNotSet{0, 2};
constexpr StatusBit DisplayNotConnected{0, 3};
constexpr StatusBit GeneralError{0, 5};
constexpr StatusBit NotAllowed{1, 1};
constexpr StatusBit NoPaper{2, 0};
constexpr StatusBit NoJournalPaper{2, 2};
constexpr StatusBit FiscalReceiptOpen{2, 3};
constexpr StatusBit NonFiscalReceiptOpen{2, 5};
constexpr StatusBit MemoryNearlyFull{4, 3};
constexpr StatusBit MemoryFull{4, 4};
constexpr StatusBit Fiscalized{5, 3};
constexpr StatusBit TaxesProgrammed{5, 4};
constexpr StatusBit IbfmProgrammed{5, 5};
} // namespace status

class PrinterModel {
public:
    // The host's local time, as seconds since the epoch; the printer's clock is an offset to it.
    using HostClock = std::function<std::time_t()>;

    explicit PrinterModel(HostClock hostClock = {});

    Reply Execute(int command, std::string_view data, const Conditions& conditions = {});
    static bool Knows(int command);

    PrinterState& State() { return state_; }
    const PrinterState& State() const { return state_; }
    std::tm PrinterTime() const;

private:
    enum class Refusal { None, Syntax, NotAllowed, UnknownCommand };
    struct Outcome {
        std::string Data;
        Refusal Refused = Refusal::None;
    };
    using Handler = Outcome (PrinterModel::*)(std::string_view);
    struct Command {
        int Number;
        Handler Run;
    };
    static const Command* Find(int command);
    static bool OnlyReads(int command, std::string_view data);
    static Outcome Syntax() { return {{}, Refusal::Syntax}; }
    static Outcome NotAllowed() { return {{}, Refusal::NotAllowed}; }
    StatusFlags CurrentStatus(const Conditions& conditions) const;
    bool GroupLetterEnabled(std::uint8_t letter) const;
    std::string ArticleFields(int number) const;

    // Settings and identity (ModelSettings.cpp).
    Outcome WriteHeaderLine(std::string_view data);
    Outcome SetClock(std::string_view data);
    Outcome ReadClock(std::string_view data);
    Outcome DailyReportsMade(std::string_view data);
    Outcome DailyReportsLeft(std::string_view data);
    Outcome Fiscalize(std::string_view data);
    Outcome TaxGroups(std::string_view data);
    Outcome Diagnostics(std::string_view data);
    Outcome WriteIbfm(std::string_view data);
    Outcome ConfirmIbfm(std::string_view data);
    Outcome ReadRates(std::string_view data);
    Outcome WritePib(std::string_view data);
    Outcome ReadPib(std::string_view data);
    Outcome ReadFiscalMemory(std::string_view data);

    // Receipts, reports and devices (ModelReceipts.cpp).
    Outcome DisplayLower(std::string_view data);
    Outcome DisplayUpper(std::string_view data);
    Outcome CloseNonFiscal(std::string_view data);
    Outcome FeedPaper(std::string_view data);
    Outcome CutPaper(std::string_view data);
    Outcome OpenReceipt(std::string_view data);
    Outcome Sell(std::string_view data);
    Outcome TotalAndPay(std::string_view data);
    Outcome CloseReceipt(std::string_view data);
    Outcome DayReport(std::string_view data);
    Outcome PrintDiagnostics(std::string_view data);
    Outcome ReadStatus(std::string_view data);
    Outcome ReceiptStatus(std::string_view data);
    Outcome PeriodicReport(std::string_view data);
    Outcome ReceiptInfo(std::string_view data);
    Outcome OpenDrawer(std::string_view data);
    Outcome ArticlesSold(std::string_view data);

    // The article table (ModelArticles.cpp).
    Outcome Articles(std::string_view data);
    Outcome ProgramArticle(std::string_view data);
    Outcome DeleteArticle(std::string_view data);

    HostClock hostClock_;
    PrinterState state_;
};

} // namespace sim
