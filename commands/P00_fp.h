#pragma once

#include "base/DateTime.h"
#include "base/TextConv.h"
#include "link/P00_fpcommand.h"
#include "ui/TForm.h"

#include <string>
#include <string_view>

class QCheckBox;
class QGroupBox;
class QLineEdit;

// The printer-link window. It owns the program's one exchange record, runs every catalogue
// command through ExecCommand (paper prompt and repeat, end of the program on a lost link,
// failures raised with the command's title) and, shown, displays the status bits of the
// last reply. While it exists, every wait on the line handles the program's window events.
class TFormFP : public TForm {
    Q_OBJECT
public:
    explicit TFormFP(QWidget* parent = nullptr);
    ~TFormFP() override;

    FPCommand00& Record() { return record_; }

    // Command execution.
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

    // Query methods: all but GetFirmware show a failure in the message window and return a
    // neutral value; IsDisplayConnected ignores it.
    std::string GetIbfm();
    std::string GetFirmware();
    std::string GetPib();
    TDateTime GetDateTime();
    bool IsDisplayConnected();
    int GetReceiptState();
    bool IsReceiptIdle();
    int GetArticleCount();

    int ReceiptCounter = 0;
    Currency ReceiptAmountA = 0;
    Currency ReceiptAmountB = 0;

    // The status view.
    void ShowReply();
    void ShowStatusBits();

    QLineEdit* RecvData;
    QLineEdit* RecvStatus;
    QGroupBox* GroupStatus;
    QGroupBox* GroupBajt[6];
    QCheckBox* CheckBit[6][6];

protected:
    void FormShow() override;

private:
    template <class Query, class Neutral> auto Catching(Query query, Neutral neutral);
    FPCommand00 record_;
};

extern TFormFP* FormFP;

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

// After a write that a window sends directly: when it did not end with result 0, shows the
// window's title line and ErrorText in an error box and returns true; a success shows nothing.
bool ShowFailedWrite(FPCommand00& record, const QString& title);

// The prompt shown while the printer reports no paper.
extern const char* const PaperPrompt;
