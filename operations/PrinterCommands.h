#pragma once

#include "base/DateTime.h"
#include "base/TextConv.h"
#include "link/LinkSession.h"
#include "operations/OperationHost.h"
#include "protocol/Replies.h"
#include "protocol/Requests.h"

#include <string>
#include <string_view>

// The receipt as GetReceiptState finds it.
enum class ReceiptState {
    Unknown = 0,    // the query failed, or the printer named a state it does not have
    Idle = 1,       // no receipt open and nothing on the day's receipt counters
    Counted = 2,    // no receipt open, but the counters are not zero
    OpenPaid = 3,   // a fiscal receipt open, with its payment
    OpenUnpaid = 4, // a fiscal receipt open, without it
};

// The printer's command catalogue over one session: one method per operation the windows and
// the tool need, each one numbered command with its data and the title that begins its failure
// text, all through ExecCommand. What a failure does beyond that (the paper prompt, the end of
// the run on a lost printer, the message of a failed query) is the host's to decide.
class PrinterCommands {
public:
    PrinterCommands(LinkSession& session, OperationHost& host) : session_(session), host_(host) {}
    PrinterCommands(const PrinterCommands&) = delete;
    PrinterCommands& operator=(const PrinterCommands&) = delete;

    LinkSession& Session() { return session_; }
    FPCommand00& Record() { return session_.Record(); }
    OperationHost& Host() { return host_; }

    // Sends the command; result 0 returns. Paper out asks the host for paper and repeats while
    // it is given; a lost printer (3, 4, 5, 7) is told to the host; then any failure leaves as
    // Exception(title + "\n" + ErrorText()). Serial port errors leave as they come.
    void ExecCommand(int command, const std::string& data, const std::string& title);
    bool WaitForPaper();
    bool IsLinkLost() const;
    bool IsPaperOut() const;
    int LastCommand = 0;
    std::string LastData;

    // Command methods: each raises Exception(title + "\n" + ErrorText()) on failure.
    void OpenFiscalReceipt();
    void CloseFiscalReceipt();
    void CloseNonFiscalReceipt();
    void ReadDiagnostic();
    void ReadTaxNumber();
    void ReadDateTime();
    void FeedReceiptPaper();
    void FeedJournalPaper();
    void CutPaper();
    void OpenDrawer();
    void DisplayUpperLine(const std::string& text);
    void DisplayLowerLine(const std::string& text);
    void ReadReceiptStatus();
    void ReadReceiptInfo();
    void CloseDay();
    void PrintDailyReport(const std::string& option);
    void ChangeArticle(const std::string& data);
    void PrintArticlesSold(char option);
    void RunDiagnostics();
    void PrintPeriodicReport(const std::string& from, const std::string& to);
    void ReadArticleInfo();

    // Single exchanges: one frame, its result to the caller, who looks at ResultCode and
    // ErrorText. No paper prompt, no repeat and nothing told to the host, not even a lost
    // printer: a repeat after paper out would write a permanent record twice. Serial port
    // errors leave as Exception, as from SendCommand.
    FPCommand00& ExchangeOnce(int command, std::string_view data);
    // 90 with empty data: the fiscal-memory number as the printer holds it, prefix bytes
    // included; empty after a failed exchange.
    std::string ReadIbfmOnce();
    FPCommand00& WriteIbfmOnce(std::string_view prefix, std::string_view digits);
    FPCommand00& ConfirmIbfmOnce();
    FPCommand00& FiscalizeOnce(std::string_view ibfm);
    FPCommand00& WriteTaxNumberOnce(std::string_view pib);
    FPCommand00& WriteDateTimeOnce(TDateTime when);
    FPCommand00& ReadDateTimeOnce();
    // Line k as the printer holds it; empty after a failed exchange.
    std::string ReadHeaderLineOnce(int line);
    FPCommand00& WriteHeaderLineOnce(int line, std::string_view text);
    // The enabled-groups mask (83) and the rates (97), both always asked; a field a failed
    // exchange lacks is empty (the group off, its rate empty).
    struct TaxGroupsRead {
        bool MaskRead = false;
        bool RatesRead = false;
        bool Enabled[TaxGroupCount] = {};
        std::string Rates[TaxGroupCount];
    };
    TaxGroupsRead ReadTaxGroupsOnce();
    FPCommand00& WriteTaxGroupsOnce(const bool (&enabled)[TaxGroupCount],
                                    const std::string (&rates)[TaxGroupCount]);
    FPCommand00& ReadStatusOnce();
    FPCommand00& ReadArticleOnce(int number);
    // 52: one piece of the article sold, or the sale taken back.
    FPCommand00& SellArticleOnce(int number, bool reverse);
    FPCommand00& PayOnce();

    // Query methods: all but GetFirmware show a failure through the host and return a neutral
    // value; IsDisplayConnected ignores it.
    std::string GetIbfm();
    std::string GetFirmware();
    std::string GetPib();
    TDateTime GetDateTime();
    bool IsDisplayConnected();
    ReceiptState GetReceiptState();
    bool IsReceiptIdle();
    int GetArticleCount();

    int ReceiptCounter = 0;
    Currency ReceiptAmountA = 0;
    Currency ReceiptAmountB = 0;

private:
    template <class Query, class Neutral> auto Catching(Query query, Neutral neutral);
    LinkSession& session_;
    OperationHost& host_;
};

// Results 3, 4, 5 and 7: the printer did not answer, or stopped answering.
bool IsLinkLostResult(int result);

// Whether the last exchange found the printer gone: a link lost (results 3, 4, 5, 7) or a port
// that failed (the device gone). Long work ends on it instead of trying every item that is left.
bool IsPrinterLost(const FPCommand00& record);
// What the last exchange says of a lost printer: the port's error, or ErrorText.
std::string LostPrinterText(FPCommand00& record);
