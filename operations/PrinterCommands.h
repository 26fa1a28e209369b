#pragma once

#include "base/DateTime.h"
#include "base/TextConv.h"
#include "link/LinkSession.h"
#include "operations/OperationHost.h"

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

// The six digits of a fiscal-memory number as GetIbfm returns it: its characters 3 to 8 (counted
// from 1) after the two prefix bytes, as many of them as there are. Every file name of the
// program begins with "AG" and these digits.
std::string IbfmDigits(std::string_view ibfm);

// Results 3, 4, 5 and 7: the printer did not answer, or stopped answering.
bool IsLinkLostResult(int result);

// Whether the last exchange found the printer gone: a link lost (results 3, 4, 5, 7) or a port
// that failed (the device gone). Long work ends on it instead of trying every item that is left.
bool IsPrinterLost(const FPCommand00& record);
// What the last exchange says of a lost printer: the port's error, or ErrorText.
std::string LostPrinterText(FPCommand00& record);
