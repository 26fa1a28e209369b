#include "commands/P00_fp.h"

#include "base/Exception.h"
#include "commands/P00_msgform.h"
#include "link/LineWait.h"
#include "ui/Application.h"
#include "ui/EventPump.h"
#include "ui/PrinterText.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QVBoxLayout>
#include <cstdio>

TFormFP* FormFP = nullptr;

const char* const PaperPrompt =
    "Nestalo je papira na BON-u ili JOURNAL-u!\n\n1. ZAMENITE PAPIR!\n\n2. VRATITE "
    "POLUGU!\n\n3. ZATVORITE POKLOPAC!\n\nPritisnite OK kada ga zamenite";

namespace {

const char* const ByteCaptions[6] = {"0 - General",  "1 - General",      "2 - General",
                                     "3 - Switches", "4 - FiscalMemory", "5 - FiscalMem"};

const char* const BitCaptions[6][6] = {
    {"#SyntaxError", "#InvalidCmd", "DateTime Not Set", "Display Not Conn", "#PrintingMech", "GeneralError#"},
    {"MathOverflow", "#ExecDisable", "#EmergencyClr", "#3 NotUsed", "#RamDestroyed", "CoverOpen"},
    {"#NoPaper", "PaperNearEnd", "NoPaperJrnl", "FiscReceiptOpen", "PapNearEndJrnl", "NonFiscOpen"},
    {"1-AutoCut", "Jrnl 100% height", "TransparentDsp", "Baud Low", "4 NotUsed", "5 NotUsed"},
    {"*FMWriteError", "1 NotUsed", "NoFModule", "FMem <50", "*FMemFull", "FMemAll*"},
    {"*FMemRO", "FMemFrmt", "*2 NotUsed", "IsFiscalized", "TaxProgramm", "SerialProgramm"},
};

} // namespace

TFormFP::TFormFP(QWidget* parent) : TForm(parent) {
    SetEscapeCloses(true);
    // The windows stay painted while an exchange waits for the printer.
    LineWait::SetHook(&EventPump::DuringWait);
    setWindowTitle("Status");
    SetFixedClientSize(830, 228);

    RecvData = new QLineEdit(this);
    RecvStatus = new QLineEdit(this);
    for (QLineEdit* edit : {RecvData, RecvStatus}) {
        edit->setReadOnly(true);
        edit->hide();
    }

    GroupStatus = new QGroupBox("KR600 Status", this);
    GroupStatus->setGeometry(6, 8, 818, 212);
    // Disabled so that no box can be changed, but drawn in the normal colours: it is read, not greyed out.
    QPalette readable = GroupStatus->palette();
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        readable.setColor(QPalette::Disabled, role, readable.color(QPalette::Active, role));
    readable.setColor(QPalette::Disabled, QPalette::Base, readable.color(QPalette::Active, QPalette::Base));
    GroupStatus->setPalette(readable);
    QFont small = font();
    small.setPointSize(8);
    GroupStatus->setFont(small);
    GroupStatus->setEnabled(false);
    auto* columns = new QHBoxLayout(GroupStatus);
    columns->setContentsMargins(4, 4, 4, 4);
    columns->setSpacing(4);
    for (int b = 0; b < 6; ++b) {
        GroupBajt[b] = new QGroupBox(ByteCaptions[b], GroupStatus);
        GroupBajt[b]->setObjectName(QString("GroupBajt%1").arg(b));
        GroupBajt[b]->setProperty("Tag", b);
        auto* rows = new QVBoxLayout(GroupBajt[b]);
        rows->setContentsMargins(4, 2, 2, 2);
        rows->setSpacing(2);
        for (int bit = 0; bit < 6; ++bit) {
            CheckBit[b][bit] = new QCheckBox(BitCaptions[b][bit], GroupBajt[b]);
            CheckBit[b][bit]->setProperty("Tag", bit);
            CheckBit[b][bit]->setFocusPolicy(Qt::NoFocus);
            rows->addWidget(CheckBit[b][bit]);
        }
        columns->addWidget(GroupBajt[b]);
    }
    // Names as the rest of the program knows them: CheckBit00..05 in byte 0, CheckBox1..30 after it.
    for (int bit = 0; bit < 6; ++bit)
        CheckBit[0][bit]->setObjectName(QString("CheckBit0%1").arg(bit));
    for (int b = 1; b < 6; ++b)
        for (int bit = 0; bit < 6; ++bit)
            CheckBit[b][bit]->setObjectName(QString("CheckBox%1").arg((b - 1) * 6 + bit + 1));
}

TFormFP::~TFormFP() {
    LineWait::SetHook(nullptr);
}

// ---- Command execution -------------------------------------------------------------------

void TFormFP::ExecCommand(int command, const std::string& data, const std::string& title) {
    LastCommand = command;
    LastData = data;
    record_.SendCommand(command, data);
    if (record_.ResultCode() == FpResult::Ok)
        return;
    if (IsPaperOut() && WaitForPaper())
        return;
    const std::string failure = title + "\n" + record_.ErrorText();
    if (IsLinkLost())
        Application::Terminate(QString::fromStdString(failure));
    throw Exception(failure);
}

bool TFormFP::WaitForPaper() {
    // Once the program is to end the prompt can no longer be shown; repeating without it would
    // resend the command for as long as the paper stays out and keep the program from ending.
    // Esc or the close box give up: the paper-out result stands and fails the command.
    while (IsPaperOut() && !Application::Terminated()) {
        if (!FormMsg->ShowPrompt(PaperPrompt))
            return false;
        record_.SendCommand(LastCommand, LastData);
    }
    return record_.ResultCode() == FpResult::Ok;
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

bool ShowFailedWrite(FPCommand00& record, const QString& title) {
    if (record.ResultCode() == FpResult::Ok)
        return false;
    MessageBox(BoxKind::Error, title + "\n" + QString::fromStdString(record.ErrorText()), BoxButtons::Ok);
    return true;
}

bool TFormFP::IsLinkLost() const {
    return IsLinkLostResult(record_.ResultCode());
}

bool TFormFP::IsPaperOut() const {
    const int r = record_.ResultCode();
    return r == FpResult::NoJournalPaper || r == FpResult::NoReceiptPaper;
}

// ---- Command methods ---------------------------------------------------------------------

void TFormFP::OpenFiscalReceipt() {
    ExecCommand(48, "1;7394,1",
                "Komanda 48 - Otvaranje racuna\n\nVerovatno u stampacu sifra kasira NIJE '7394'!\n\n"
                "Pozovite servisera da uradi reset i vrati sifru na '7394'!\n");
}
void TFormFP::CloseFiscalReceipt() {
    ExecCommand(56, "", "Komanda 56 - Zatvaranje racuna");
}
void TFormFP::CloseNonFiscalReceipt() {
    ExecCommand(39, "", "Komanda 39 - Zatvaranje nefiskalnog racuna");
}
void TFormFP::ReadDiagnostic() {
    ExecCommand(90, "1", "Komanda 90");
}
void TFormFP::ReadTaxNumber() {
    ExecCommand(99, "", "Komanda 99");
}
void TFormFP::ReadDateTime() {
    ExecCommand(62, "", "Komanda 62");
}
void TFormFP::FeedReceiptPaper() {
    ExecCommand(44, "1,1", "Komanda 44 - Pomeranje BON papira");
}
void TFormFP::FeedJournalPaper() {
    ExecCommand(44, "1,2", "Komanda 44 - Pomeranje ZURNAL papira");
}
void TFormFP::CutPaper() {
    ExecCommand(45, "", "Komanda 45 - Secenje papira");
}
void TFormFP::OpenDrawer() {
    ExecCommand(106, "50", "Komanda 106 - Otvaranje fioke");
}
void TFormFP::DisplayUpperLine(const std::string& text) {
    ExecCommand(47, text, "Komanda 47 - Display gore");
}
// The title names 47 although the lower line is command 35; technicians know the message by it.
void TFormFP::DisplayLowerLine(const std::string& text) {
    ExecCommand(35, text, "Komanda 47 - Display dole");
}
void TFormFP::ReadReceiptStatus() {
    ExecCommand(76, "T", "Komanda 76");
}
void TFormFP::ReadReceiptInfo() {
    ExecCommand(103, "", "Komanda 103");
}
void TFormFP::CloseDay() {
    ExecCommand(69, "0A", "Komanda 69 - Zatvaranje dana neuspesno");
}
void TFormFP::PrintDailyReport(const std::string& option) {
    ExecCommand(69, option, "Komanda 69 - Stampa preseka stanja " + option);
}
void TFormFP::ChangeArticle(const std::string& data) {
    ExecCommand(107, data, "Komanda 107 - Izmena artikla");
}
void TFormFP::PrintArticlesSold(char option) {
    ExecCommand(111, std::string(1, option), "Komanda 111 - Artikli prodati u danu");
}
void TFormFP::RunDiagnostics() {
    ExecCommand(71, "", "Komanda 71 - Diagnostika stampaca");
}
void TFormFP::PrintPeriodicReport(const std::string& from, const std::string& to) {
    ExecCommand(79, from + "," + to, "Komanda 79 - Periodican izvestaj");
}
void TFormFP::ReadArticleInfo() {
    ExecCommand(107, "I", "Komanda 107I");
}

// ---- Query methods -----------------------------------------------------------------------

// Runs a query; a failure (of the command or of the port) is shown in the message window and
// the neutral value returned.
template <class Query, class Neutral> auto TFormFP::Catching(Query query, Neutral neutral) {
    try {
        return query();
    } catch (const Exception& e) {
        FormMsg->ShowMsg(QString::fromStdString(e.Message()));
        return static_cast<decltype(query())>(neutral);
    }
}

std::string TFormFP::GetIbfm() {
    return Catching(
        [this] {
            ReadDiagnostic();
            return record_.ReplyField(4);
        },
        std::string());
}

std::string TFormFP::GetFirmware() {
    ReadDiagnostic();
    return record_.ReplyField(0) + "," + record_.ReplyField(1);
}

std::string TFormFP::GetPib() {
    return Catching(
        [this] {
            ReadTaxNumber();
            return record_.ReplyField(0).substr(0, 9);
        },
        std::string());
}

TDateTime TFormFP::GetDateTime() {
    return Catching(
        [this]() -> TDateTime {
            ReadDateTime();
            int day, month, year, hour, minute, second;
            if (std::sscanf(record_.ReplyData().c_str(), "%d-%d-%d %d:%d:%d", &day, &month, &year, &hour,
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

bool TFormFP::IsDisplayConnected() {
    try {
        ReadDateTime();
    } catch (const Exception&) {
        // The status bits decide; after a failure without a reply they are clear.
    }
    return record_.StatusBit(0, 3) == 0;
}

int TFormFP::GetReceiptState() {
    try {
        ReadReceiptStatus();
    } catch (const Exception& e) {
        FormMsg->ShowMsg(QString::fromStdString(e.Message()));
        return 0;
    }
    ReceiptCounter = IntOfText(record_.ReplyField(1));
    ReceiptAmountA = CurrDiv100(StrToCurr(record_.ReplyField(2)));
    ReceiptAmountB = CurrDiv100(StrToCurr(record_.ReplyField(3)));
    const int state = IntOfText(record_.ReplyField(0));
    if (state == 0)
        return ReceiptCounter == 0 && ReceiptAmountA == 0 && ReceiptAmountB == 0 ? 1 : 2;
    if (state != 1)
        return 0;
    try {
        ReadReceiptInfo();
    } catch (const Exception& e) {
        FormMsg->ShowMsg(QString::fromStdString(e.Message()));
        return 0;
    }
    return IntOfText(record_.ReplyField(0)) == 1 ? 3 : 4;
}

bool TFormFP::IsReceiptIdle() {
    return GetReceiptState() == 1;
}

int TFormFP::GetArticleCount() {
    return Catching(
        [this] {
            ReadArticleInfo();
            return IntOfText(record_.ReplyField(2));
        },
        -1);
}

std::string IbfmDigits(std::string_view ibfm) {
    return ibfm.size() < 3 ? std::string() : std::string(ibfm.substr(2, 6));
}

// ---- Status view -------------------------------------------------------------------------

void TFormFP::FormShow() {
    ShowReply();
    ShowStatusBits();
}

void TFormFP::ShowReply() {
    RecvData->setText(PrinterText(record_.ReplyData()));
    char hex[16] = {};
    for (int i = 0; i < 6; ++i)
        std::snprintf(hex + 2 * i, 3, "%02X", record_.StatusByte(i));
    RecvStatus->setText(hex);
}

// Each box shows its bit of the reply's status: after a failed exchange every bit is clear.
void TFormFP::ShowStatusBits() {
    for (int b = 0; b < 6; ++b)
        for (int bit = 0; bit < 6; ++bit)
            CheckBit[b][bit]->setChecked(record_.StatusBit(b, bit) != 0);
}
