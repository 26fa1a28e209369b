#include "operations/PrinterCommands.h"

#include "base/Exception.h"
#include "link/CommandTable.h"

#include <cstdio>

void PrinterCommands::ExecCommand(int command, const std::string& data, const std::string& title) {
    LastCommand = command;
    LastData = data;
    FPCommand00& record = Record();
    record.SendCommand(command, data);
    if (record.ResultCode() == FpResult::Ok)
        return;
    if (IsPaperOut() && WaitForPaper())
        return;
    const std::string failure = title + "\n" + record.ErrorText();
    if (IsLinkLost())
        host_.PrinterLost(failure);
    throw Exception(failure);
}

bool PrinterCommands::WaitForPaper() {
    // Once the run is to end the prompt can no longer be shown; repeating without it would
    // resend the command for as long as the paper stays out and keep the run from ending.
    // A host that gives up leaves the paper-out result to fail the command.
    FPCommand00& record = Record();
    while (IsPaperOut() && !host_.Ending()) {
        if (!host_.PaperOut())
            return false;
        record.SendCommand(LastCommand, LastData);
    }
    return record.ResultCode() == FpResult::Ok;
}

bool PrinterCommands::IsLinkLost() const {
    return IsLinkLostResult(session_.Record().ResultCode());
}

bool PrinterCommands::IsPaperOut() const {
    const int r = session_.Record().ResultCode();
    return r == FpResult::NoJournalPaper || r == FpResult::NoReceiptPaper;
}

bool IsLinkLostResult(int result) {
    return result == FpResult::NoAnswer || result == FpResult::TooManyNaks || result == FpResult::NoLength ||
           result == FpResult::ReplyIncomplete;
}

bool IsPrinterLost(const FPCommand00& record) {
    return !record.PortFailure().empty() || IsLinkLostResult(record.ResultCode());
}

std::string LostPrinterText(FPCommand00& record) {
    return record.PortFailure().empty() ? record.ErrorText() : record.PortFailure();
}

std::string IbfmDigits(std::string_view ibfm) {
    return ibfm.size() < 3 ? std::string() : std::string(ibfm.substr(2, 6));
}

// ---- Command methods ---------------------------------------------------------------------

void PrinterCommands::OpenFiscalReceipt() {
    ExecCommand(Cmd::OpenFiscalReceipt, "1;7394,1",
                "Komanda 48 - Otvaranje racuna\n\nVerovatno u stampacu sifra kasira NIJE '7394'!\n\n"
                "Pozovite servisera da uradi reset i vrati sifru na '7394'!\n");
}
void PrinterCommands::CloseFiscalReceipt() {
    ExecCommand(Cmd::CloseFiscalReceipt, "", "Komanda 56 - Zatvaranje racuna");
}
void PrinterCommands::CloseNonFiscalReceipt() {
    ExecCommand(Cmd::CloseNonFiscalReceipt, "", "Komanda 39 - Zatvaranje nefiskalnog racuna");
}
void PrinterCommands::ReadDiagnostic() {
    ExecCommand(Cmd::Diagnostic, "1", "Komanda 90");
}
void PrinterCommands::ReadTaxNumber() {
    ExecCommand(Cmd::ReadTaxNumber, "", "Komanda 99");
}
void PrinterCommands::ReadDateTime() {
    ExecCommand(Cmd::ReadDateTime, "", "Komanda 62");
}
void PrinterCommands::FeedReceiptPaper() {
    ExecCommand(Cmd::FeedPaper, "1,1", "Komanda 44 - Pomeranje BON papira");
}
void PrinterCommands::FeedJournalPaper() {
    ExecCommand(Cmd::FeedPaper, "1,2", "Komanda 44 - Pomeranje ZURNAL papira");
}
void PrinterCommands::CutPaper() {
    ExecCommand(Cmd::CutPaper, "", "Komanda 45 - Secenje papira");
}
void PrinterCommands::OpenDrawer() {
    ExecCommand(Cmd::OpenDrawer, "50", "Komanda 106 - Otvaranje fioke");
}
void PrinterCommands::DisplayUpperLine(const std::string& text) {
    ExecCommand(Cmd::DisplayUpperLine, text, "Komanda 47 - Display gore");
}
// The title names 47 although the lower line is command 35; technicians know the message by it.
void PrinterCommands::DisplayLowerLine(const std::string& text) {
    ExecCommand(Cmd::DisplayLowerLine, text, "Komanda 47 - Display dole");
}
void PrinterCommands::ReadReceiptStatus() {
    ExecCommand(Cmd::ReceiptStatus, "T", "Komanda 76");
}
void PrinterCommands::ReadReceiptInfo() {
    ExecCommand(Cmd::ReceiptInfo, "", "Komanda 103");
}
void PrinterCommands::CloseDay() {
    ExecCommand(Cmd::DailyReport, "0A", "Komanda 69 - Zatvaranje dana neuspesno");
}
void PrinterCommands::PrintDailyReport(const std::string& option) {
    ExecCommand(Cmd::DailyReport, option, "Komanda 69 - Stampa preseka stanja " + option);
}
void PrinterCommands::ChangeArticle(const std::string& data) {
    ExecCommand(Cmd::Articles, data, "Komanda 107 - Izmena artikla");
}
void PrinterCommands::PrintArticlesSold(char option) {
    ExecCommand(Cmd::ArticlesSold, std::string(1, option), "Komanda 111 - Artikli prodati u danu");
}
void PrinterCommands::RunDiagnostics() {
    ExecCommand(Cmd::PrintDiagnostics, "", "Komanda 71 - Diagnostika stampaca");
}
void PrinterCommands::PrintPeriodicReport(const std::string& from, const std::string& to) {
    ExecCommand(Cmd::PeriodicReport, from + "," + to, "Komanda 79 - Periodican izvestaj");
}
void PrinterCommands::ReadArticleInfo() {
    ExecCommand(Cmd::Articles, "I", "Komanda 107I");
}

// ---- Query methods -----------------------------------------------------------------------

// Runs a query; a failure (of the command or of the port) is shown through the host and the
// neutral value returned.
template <class Query, class Neutral> auto PrinterCommands::Catching(Query query, Neutral neutral) {
    try {
        return query();
    } catch (const Exception& e) {
        host_.ShowFailure(e.Message());
        return static_cast<decltype(query())>(neutral);
    }
}

std::string PrinterCommands::GetIbfm() {
    return Catching(
        [this] {
            ReadDiagnostic();
            return Record().ReplyField(4);
        },
        std::string());
}

std::string PrinterCommands::GetFirmware() {
    ReadDiagnostic();
    return Record().ReplyField(0) + "," + Record().ReplyField(1);
}

std::string PrinterCommands::GetPib() {
    return Catching(
        [this] {
            ReadTaxNumber();
            return Record().ReplyField(0).substr(0, 9);
        },
        std::string());
}

TDateTime PrinterCommands::GetDateTime() {
    return Catching(
        [this]() -> TDateTime {
            ReadDateTime();
            int day, month, year, hour, minute, second;
            if (std::sscanf(Record().ReplyData().c_str(), "%d-%d-%d %d:%d:%d", &day, &month, &year, &hour,
                            &minute, &second) != 6)
                return 0;
            TDateTime date = 0, time = 0;
            if (!TryEncodeDate(year + 2000, month, day, date) ||
                !TryEncodeTime(hour, minute, second, 0, time))
                return 0;
            return date + time;
        },
        0.0);
}

bool PrinterCommands::IsDisplayConnected() {
    try {
        ReadDateTime();
    } catch (const Exception&) {
        // The status bits decide; after a failure without a reply they are clear.
    }
    return Record().StatusBit(0, 3) == 0;
}

ReceiptState PrinterCommands::GetReceiptState() {
    FPCommand00& record = Record();
    try {
        ReadReceiptStatus();
    } catch (const Exception& e) {
        host_.ShowFailure(e.Message());
        return ReceiptState::Unknown;
    }
    ReceiptCounter = IntOfText(record.ReplyField(1));
    ReceiptAmountA = CurrDiv100(StrToCurr(record.ReplyField(2)));
    ReceiptAmountB = CurrDiv100(StrToCurr(record.ReplyField(3)));
    const int state = IntOfText(record.ReplyField(0));
    if (state == 0)
        return ReceiptCounter == 0 && ReceiptAmountA == 0 && ReceiptAmountB == 0 ? ReceiptState::Idle
                                                                                 : ReceiptState::Counted;
    if (state != 1)
        return ReceiptState::Unknown;
    try {
        ReadReceiptInfo();
    } catch (const Exception& e) {
        host_.ShowFailure(e.Message());
        return ReceiptState::Unknown;
    }
    return IntOfText(record.ReplyField(0)) == 1 ? ReceiptState::OpenPaid : ReceiptState::OpenUnpaid;
}

bool PrinterCommands::IsReceiptIdle() {
    return GetReceiptState() == ReceiptState::Idle;
}

int PrinterCommands::GetArticleCount() {
    return Catching(
        [this] {
            ReadArticleInfo();
            return IntOfText(Record().ReplyField(2));
        },
        -1);
}
