/*
 * Builds the status window that shows the six status bytes of the last reply bit by bit, and
 * supplies the window policy that printer operations call back into. The form is itself a
 * PrinterCommands over the program's link and WindowHost's policy, and while it exists the
 * session's wait hook pumps window events. WindowPolicy turns BeginWork, Step and EndWork into one
 * LongWork progress window at a time. It turns paper-out into a prompt, a failure into a message
 * and a lost printer into a request to end the application.
 */
#include "commands/P00_fp.h"

#include "base/Exception.h"
#include "commands/LongWork.h"
#include "commands/P00_msgform.h"
#include "protocol/StatusBits.h"
#include "ui/Application.h"
#include "ui/EventPump.h"
#include "ui/PrinterText.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QVBoxLayout>
#include <cstdio>
#include <memory>

TFormFP* FormFP = nullptr;

const char* const PaperPrompt =
    "Nestalo je papira na BON-u ili JOURNAL-u!\n\n1. ZAMENITE PAPIR!\n\n2. VRATITE "
    "POLUGU!\n\n3. ZATVORITE POKLOPAC!\n\nPritisnite OK kada ga zamenite";

TFormFP::TFormFP(QWidget* parent) : TForm(parent), PrinterCommands(ProgramLink(), WindowHost()) {
    SetEscapeCloses(true);
    // The windows stay painted while an exchange of the program's link waits for the printer.
    Session().SetWaitHook(&EventPump::DuringWait);
    setWindowTitle("Status");
    SetFixedClientSize(830, 228);

    RecvData = new QLineEdit(this);
    RecvStatus = new QLineEdit(this);
    for (QLineEdit* edit : {RecvData, RecvStatus}) {
        edit->setReadOnly(true);
        // Both edits stay hidden; ShowReply still fills them with the reply's data and its status
        // bytes in hex.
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
    // Disabling the group disables every box in it, so clicks cannot change a shown bit.
    GroupStatus->setEnabled(false);
    auto* columns = new QHBoxLayout(GroupStatus);
    columns->setContentsMargins(4, 4, 4, 4);
    columns->setSpacing(4);
    // Six byte groups laid out as columns, each with six bit boxes; the Tag property holds the
    // byte or bit index.
    for (int b = 0; b < 6; ++b) {
        GroupBajt[b] = new QGroupBox(StatusByteName(b), GroupStatus);
        GroupBajt[b]->setObjectName(QString("GroupBajt%1").arg(b));
        GroupBajt[b]->setProperty("Tag", b);
        auto* rows = new QVBoxLayout(GroupBajt[b]);
        rows->setContentsMargins(4, 2, 2, 2);
        rows->setSpacing(2);
        for (int bit = 0; bit < 6; ++bit) {
            CheckBit[b][bit] = new QCheckBox(StatusBitName(b, bit), GroupBajt[b]);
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
    // Removes the hook so later waits on the session no longer call into the windows once this
    // form is gone.
    Session().SetWaitHook(nullptr);
}

// ---- The windows' policy ----------------------------------------------------------------

namespace {

class WindowPolicy : public OperationHost {
public:
    void BeginWork(const std::string& title, int total) override {
        work_ = std::make_unique<LongWork>(QString::fromStdString(title), total);
    }
    bool Step(const std::string& step, int done) override {
        // Without a BeginWork there is no window to stop from, so every step is allowed to go on.
        return !work_ || work_->Step(QString::fromStdString(step), done);
    }
    // Destroying the LongWork hides its window and restores the previous input window.
    void EndWork() override { work_.reset(); }
    // Esc or the close box give up: the paper-out result stands and fails the command.
    bool PaperOut() override { return FormMsg->ShowPrompt(PaperPrompt); }
    void ShowFailure(const std::string& text) override { FormMsg->ShowMsg(QString::fromStdString(text)); }
    void PrinterLost(const std::string& failure) override {
        // A lost printer asks the application to end, passing the failure text on.
        Application::Terminate(QString::fromStdString(failure));
    }
    bool Ending() const override { return Application::Terminated(); }
    void RestateEnd(const std::string& why) override { Application::RestateEnd(QString::fromStdString(why)); }

private:
    std::unique_ptr<LongWork> work_;
};

} // namespace

OperationHost& WindowHost() {
    // One policy for the whole program, built on the first call; its LongWork, if any, is shared
    // by every caller.
    static WindowPolicy policy;
    return policy;
}

bool ShowFailedWrite(FPCommand00& record, const QString& title) {
    // A successful result shows nothing and returns false, so a caller can stop only when this
    // returns true.
    if (record.ResultCode() == FpResult::Ok)
        return false;
    MessageBox(BoxKind::Error, title + "\n" + QString::fromStdString(record.ErrorText()), BoxButtons::Ok);
    return true;
}

// ---- Status view -------------------------------------------------------------------------

void TFormFP::FormShow() {
    ShowReply();
    ShowStatusBits();
}

void TFormFP::ShowReply() {
    RecvData->setText(PrinterText(Record().ReplyData()));
    // Six status bytes at two hex digits each fill 12 of the 16 zeroed chars. Each snprintf writes
    // two digits and a terminator that the next call overwrites, so the text ends right after the
    // last byte.
    char hex[16] = {};
    for (int i = 0; i < 6; ++i)
        std::snprintf(hex + 2 * i, 3, "%02X", Record().StatusByte(i));
    RecvStatus->setText(hex);
}

// Each box shows its bit of the reply's status: after a failed exchange every bit is clear.
void TFormFP::ShowStatusBits() {
    for (int b = 0; b < 6; ++b)
        for (int bit = 0; bit < 6; ++bit)
            CheckBit[b][bit]->setChecked(Record().StatusBit(b, bit) != 0);
}
