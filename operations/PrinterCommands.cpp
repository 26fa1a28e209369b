/*
 * Carries out the command catalogue over the session's record. Command methods all go through
 * ExecCommand: it keeps the command and data for a resend, checks the result, handles paper out
 * with WaitForPaper, and tells the host of a lost link before it throws. Single exchanges skip all
 * of that and go straight to SendCommand. Query methods build on the command methods; Catching
 * turns a failure into a host message and a neutral value. Each decoder reads the reply of the
 * latest exchange, so it must run before the next exchange.
 */
#include "operations/PrinterCommands.h"

#include "base/Exception.h"
#include "protocol/Commands.h"
#include "protocol/Replies.h"
#include "protocol/Requests.h"

void PrinterCommands::ExecCommand(int command, const std::string& data, const std::string& title) {
    // Kept before the send so that WaitForPaper resends exactly this exchange.
    LastCommand = command;
    LastData = data;
    FPCommand00& record = Record();
    record.SendCommand(command, data);
    if (record.ResultCode() == FpResult::Ok)
        return;
    // This returns only when a resend succeeded; otherwise the record holds the last resend's
    // result, and that result is the one the failure text and the link check below describe.
    if (IsPaperOut() && WaitForPaper())
        return;
    const std::string failure = title + "\n" + record.ErrorText();
    // The host hears of the lost link before the throw, so the run still ends when a caller such
    // as Catching swallows the exception.
    if (IsLinkLost())
        host_.PrinterLost(failure);
    throw Exception(failure);
}

bool PrinterCommands::WaitForPaper() {
    // Once the run is to end the prompt can no longer be shown; repeating without it would
    // resend the command for as long as the paper stays out and keep the run from ending.
    // A host that gives up leaves the paper-out result to fail the command.
    FPCommand00& record = Record();
    // Each loop asks the host once, then resends. The loop ends when the result is no longer paper
    // out, when the host refuses, or when the run is ending, for instance after PrinterLost during
    // a resend.
    while (IsPaperOut() && !host_.Ending()) {
        if (!host_.PaperOut())
            return false;
        record.SendCommand(LastCommand, LastData);
    }
    // The resend may end in another failure, such as a lost link; false leaves that to
    // ExecCommand.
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
    // A port failure on the record counts as lost whatever the result code says.
    return !record.PortFailure().empty() || IsLinkLostResult(record.ResultCode());
}

std::string LostPrinterText(FPCommand00& record) {
    // The port's text wins, since a failed port leaves no printer reply to explain.
    return record.PortFailure().empty() ? record.ErrorText() : record.PortFailure();
}

// ---- Command methods ---------------------------------------------------------------------

void PrinterCommands::OpenFiscalReceipt() {
    ExecCommand(Cmd::OpenFiscalReceipt, Request::OpenFiscalReceipt, Title::OpenFiscalReceipt);
}
void PrinterCommands::CloseFiscalReceipt() {
    ExecCommand(Cmd::CloseFiscalReceipt, "", Title::CloseFiscalReceipt);
}
void PrinterCommands::CloseNonFiscalReceipt() {
    ExecCommand(Cmd::CloseNonFiscalReceipt, "", Title::CloseNonFiscalReceipt);
}
void PrinterCommands::ReadDiagnostic() {
    ExecCommand(Cmd::Diagnostic, Request::Diagnostic, Title::Diagnostic);
}
void PrinterCommands::ReadTaxNumber() {
    ExecCommand(Cmd::ReadTaxNumber, "", Title::ReadTaxNumber);
}
void PrinterCommands::ReadDateTime() {
    ExecCommand(Cmd::ReadDateTime, "", Title::ReadDateTime);
}
void PrinterCommands::FeedReceiptPaper() {
    ExecCommand(Cmd::FeedPaper, Request::FeedReceiptPaper, Title::FeedReceiptPaper);
}
void PrinterCommands::FeedJournalPaper() {
    ExecCommand(Cmd::FeedPaper, Request::FeedJournalPaper, Title::FeedJournalPaper);
}
void PrinterCommands::CutPaper() {
    ExecCommand(Cmd::CutPaper, "", Title::CutPaper);
}
void PrinterCommands::OpenDrawer() {
    ExecCommand(Cmd::OpenDrawer, Request::OpenDrawer, Title::OpenDrawer);
}
void PrinterCommands::DisplayUpperLine(const std::string& text) {
    ExecCommand(Cmd::DisplayUpperLine, text, Title::DisplayUpperLine);
}
void PrinterCommands::DisplayLowerLine(const std::string& text) {
    ExecCommand(Cmd::DisplayLowerLine, text, Title::DisplayLowerLine);
}
void PrinterCommands::ReadReceiptStatus() {
    ExecCommand(Cmd::ReceiptStatus, Request::ReceiptStatus, Title::ReceiptStatus);
}
void PrinterCommands::ReadReceiptInfo() {
    ExecCommand(Cmd::ReceiptInfo, "", Title::ReceiptInfo);
}
void PrinterCommands::CloseDay() {
    ExecCommand(Cmd::DailyReport, Request::CloseDay, Title::CloseDay);
}
void PrinterCommands::PrintDailyReport(const std::string& option) {
    // The option is added to the title so the failure text names the report asked for.
    ExecCommand(Cmd::DailyReport, option, Title::DailyReport + option);
}
void PrinterCommands::ChangeArticle(const std::string& data) {
    ExecCommand(Cmd::Articles, data, Title::ChangeArticle);
}
void PrinterCommands::PrintArticlesSold(char option) {
    // The option is sent as one character of data.
    ExecCommand(Cmd::ArticlesSold, std::string(1, option), Title::ArticlesSold);
}
void PrinterCommands::RunDiagnostics() {
    ExecCommand(Cmd::PrintDiagnostics, "", Title::PrintDiagnostics);
}
void PrinterCommands::PrintPeriodicReport(const std::string& from, const std::string& to) {
    ExecCommand(Cmd::PeriodicReport, Request::PeriodicReport(from, to), Title::PeriodicReport);
}
void PrinterCommands::ReadArticleInfo() {
    ExecCommand(Cmd::Articles, Request::ArticleCount, Title::ArticleInfo);
}

// ---- Single exchanges --------------------------------------------------------------------

FPCommand00& PrinterCommands::ExchangeOnce(int command, std::string_view data) {
    // The caller gets the session's record and must read its result and reply before the next
    // exchange.
    return Record().SendCommand(command, data);
}

std::string PrinterCommands::ReadIbfmOnce() {
    // The IBFM field is decoded without checking the result; after a failure it is empty.
    return std::string(
        DecodeDiagnostic(ExchangeOnce(Cmd::Diagnostic, Request::DiagnosticPlain).ReplyDataView()).Ibfm);
}

FPCommand00& PrinterCommands::WriteIbfmOnce(std::string_view prefix, std::string_view digits) {
    return ExchangeOnce(Cmd::WriteFiscalMemoryNumber, Request::IbfmWrite(prefix, digits));
}

FPCommand00& PrinterCommands::ConfirmIbfmOnce() {
    return ExchangeOnce(Cmd::ConfirmFiscalMemoryNumber, Request::ConfirmIbfm);
}

FPCommand00& PrinterCommands::FiscalizeOnce(std::string_view ibfm) {
    return ExchangeOnce(Cmd::Fiscalize, ibfm);
}

FPCommand00& PrinterCommands::WriteTaxNumberOnce(std::string_view pib) {
    return ExchangeOnce(Cmd::WriteTaxNumber, pib);
}

FPCommand00& PrinterCommands::WriteDateTimeOnce(TDateTime when) {
    return ExchangeOnce(Cmd::SetDateTime, Request::DateTimeWrite(when));
}

FPCommand00& PrinterCommands::ReadDateTimeOnce() {
    return ExchangeOnce(Cmd::ReadDateTime, "");
}

std::string PrinterCommands::ReadHeaderLineOnce(int line) {
    return std::string(
        DecodeHeaderLine(ExchangeOnce(Cmd::HeaderLine, Request::HeaderLineRead(line)).ReplyDataView()));
}

FPCommand00& PrinterCommands::WriteHeaderLineOnce(int line, std::string_view text) {
    return ExchangeOnce(Cmd::HeaderLine, Request::HeaderLineWrite(line, text));
}

PrinterCommands::TaxGroupsRead PrinterCommands::ReadTaxGroupsOnce() {
    TaxGroupsRead read;
    // The mask is decoded before the rates exchange, as both replies come through the session's
    // record.
    const FPCommand00& mask = ExchangeOnce(Cmd::TaxGroups, "");
    // MaskRead only reports the result; the Enabled flags are filled either way.
    read.MaskRead = mask.ResultCode() == FpResult::Ok;
    for (int k = 0; k < TaxGroupCount; ++k)
        read.Enabled[k] = TaxGroupEnabled(DecodeTaxMask(mask.ReplyDataView()), k);
    const FPCommand00& rates = ExchangeOnce(Cmd::ReadTaxRates, "");
    read.RatesRead = rates.ResultCode() == FpResult::Ok;
    for (int k = 0; k < TaxGroupCount; ++k)
        read.Rates[k] = DecodeTaxRate(rates.ReplyDataView(), k);
    return read;
}

FPCommand00& PrinterCommands::WriteTaxGroupsOnce(const bool (&enabled)[TaxGroupCount],
                                                 const std::string (&rates)[TaxGroupCount]) {
    return ExchangeOnce(Cmd::TaxGroups, Request::TaxGroupsWrite(enabled, rates));
}

FPCommand00& PrinterCommands::ReadStatusOnce() {
    return ExchangeOnce(Cmd::ReadStatus, "");
}

FPCommand00& PrinterCommands::ReadArticleOnce(int number) {
    return ExchangeOnce(Cmd::Articles, Request::ArticleRead(number));
}

FPCommand00& PrinterCommands::SellArticleOnce(int number, bool reverse) {
    return ExchangeOnce(Cmd::SellArticle, Request::Sale(number, reverse));
}

FPCommand00& PrinterCommands::PayOnce() {
    return ExchangeOnce(Cmd::Payment, "");
}

// ---- Query methods -----------------------------------------------------------------------

// Runs a query; a failure (of the command or of the port) is shown through the host and the
// neutral value returned.
template <class Query, class Neutral> auto PrinterCommands::Catching(Query query, Neutral neutral) {
    try {
        return query();
    } catch (const Exception& e) {
        host_.ShowFailure(e.Message());
        // The neutral value is cast to the query's type so that both returns deduce one type: 0.0
        // to TDateTime, -1 to int.
        return static_cast<decltype(query())>(neutral);
    }
}

std::string PrinterCommands::GetIbfm() {
    return Catching(
        [this] {
            ReadDiagnostic();
            // This runs only after ReadDiagnostic succeeded, so the reply is the diagnostic's.
            return std::string(DecodeDiagnostic(Record().ReplyDataView()).Ibfm);
        },
        std::string());
}

// Without Catching, a failure here leaves as Exception, before a caller goes on.
std::string PrinterCommands::GetFirmware() {
    ReadDiagnostic();
    return DecodeDiagnostic(Record().ReplyDataView()).FirmwareText();
}

std::string PrinterCommands::GetPib() {
    return Catching(
        [this] {
            ReadTaxNumber();
            return std::string(DecodeTaxNumber(Record().ReplyDataView()));
        },
        std::string());
}

TDateTime PrinterCommands::GetDateTime() {
    return Catching(
        [this]() -> TDateTime {
            ReadDateTime();
            // A reply that does not parse gives 0 without any message to the host.
            return DecodeDateTime(Record().ReplyDataView()).value_or(0);
        },
        0.0);
}

bool PrinterCommands::IsDisplayConnected() {
    try {
        ReadDateTime();
    } catch (const Exception&) {
        // The status bits decide; after a failure without a reply they are clear.
    }
    // The display counts as connected when StatusBit(0, 3) is 0; after a read that failed without
    // a reply, that makes the answer true.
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
    const ReceiptStatusReply status = DecodeReceiptStatus(record.ReplyDataView());
    // The counters are kept on the object for callers, even when the state turns out Unknown.
    ReceiptCounter = IntOfText(std::string(status.Counter));
    ReceiptAmountA = CurrDiv100(StrToCurr(std::string(status.AmountA)));
    ReceiptAmountB = CurrDiv100(StrToCurr(std::string(status.AmountB)));
    const int state = IntOfText(std::string(status.Open));
    // State 0 with a counter of 3 or any non-zero amount gives Counted; only all three at zero
    // give Idle.
    if (state == 0)
        return ReceiptCounter == 0 && ReceiptAmountA == 0 && ReceiptAmountB == 0 ? ReceiptState::Idle
                                                                                 : ReceiptState::Counted;
    // A state that is neither 0 nor 1 gives Unknown without a message to the host.
    if (state != 1)
        return ReceiptState::Unknown;
    // The second exchange is sent only for an open receipt; paid flag 1 gives OpenPaid, any other
    // value OpenUnpaid.
    try {
        ReadReceiptInfo();
    } catch (const Exception& e) {
        host_.ShowFailure(e.Message());
        return ReceiptState::Unknown;
    }
    return IntOfText(std::string(DecodeReceiptPaid(record.ReplyDataView()))) == 1 ? ReceiptState::OpenPaid
                                                                                  : ReceiptState::OpenUnpaid;
}

bool PrinterCommands::IsReceiptIdle() {
    // Counted, Unknown and both open states all give false.
    return GetReceiptState() == ReceiptState::Idle;
}

int PrinterCommands::GetArticleCount() {
    return Catching(
        [this] {
            ReadArticleInfo();
            return IntOfText(std::string(DecodeArticleCount(Record().ReplyDataView())));
        },
        -1);
}
