/*
 * Lays out and runs the modal message window used for messages and for OK-or-no prompts.
 * LayOutMessage computes every rectangle from the label's natural size at each showing. Showing
 * also takes the named mutex, which closing or destroying the form releases.
 */
#include "commands/P00_msgform.h"

#include "ui/Application.h"
#include "ui/Buttons.h"

#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <algorithm>

TFormMsg* FormMsg = nullptr;

MsgLayout LayOutMessage(QSize textSize) {
    constexpr int ButtonWidth = 80, ButtonHeight = 30;
    constexpr int LabelLeft = 24, LabelTop = 24, GroupLeft = 16, GroupTop = 16;
    MsgLayout l;
    // The label is at least 200 by 100. For a 150x40 text: label 200x100 at 24,24; group 248x148
    // at 16,16; button at x 16+(248-80)/2 = 100, y 148+32 = 180; window 288 wide and 180+30+16+26
    // = 252 high.
    l.Label = QRect(LabelLeft, LabelTop, std::max(textSize.width(), 200), std::max(textSize.height(), 100));
    l.Group = QRect(GroupLeft, GroupTop, l.Label.width() + 2 * LabelLeft, l.Label.height() + 2 * LabelTop);
    l.Button = QRect(l.Group.left() + (l.Group.width() - ButtonWidth) / 2, l.Group.height() + 2 * GroupTop,
                     ButtonWidth, ButtonHeight);
    l.Window = QSize(l.Group.width() + 2 * GroupLeft + 8, l.Button.top() + ButtonHeight + GroupTop + 26);
    return l;
}

TFormMsg::TFormMsg(QWidget* parent) : TForm(parent) {
    setWindowTitle("Vazna poruka");
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, palette.color(QPalette::ToolTipBase));
    palette.setColor(QPalette::WindowText, palette.color(QPalette::ToolTipText));
    setPalette(palette);
    QFont font("Verdana");
    font.setPointSize(9);
    setFont(font);

    GroupBox1 = new QGroupBox(this);
    LabelMsg = new QLabel(GroupBox1);
    // Plain text, so any markup in a message is shown as written.
    LabelMsg->setTextFormat(Qt::PlainText);
    LabelMsg->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Button1 = MakeButton(this, "OK", "Button1", [this] { Button1Click(); });
    Button1->setDefault(true);
}

TFormMsg::~TFormMsg() {
    mutex_.Release();
}

void TFormMsg::ShowMsg(const QString& text) {
    LabelMsg->setText(text);
    ShowModal();
}

bool TFormMsg::ShowPrompt(const QString& text) {
    LabelMsg->setText(text);
    // Esc answers only while a prompt runs; the flag is cleared after the modal loop, so a later
    // ShowMsg ignores Esc again.
    escapeAnswers_ = true;
    const int answer = ShowModal();
    escapeAnswers_ = false;
    // Esc and the close box end the loop without mrOk, so they give false.
    return answer == mrOk;
}

void TFormMsg::FormShow() {
    // The name is read at each showing, which is why SetMutexName waits for the next one.
    mutex_.Create(mutexName_);
    Application::Restore();
    BringToFront();
    LabelMsg->adjustSize();
    const MsgLayout l = LayOutMessage(LabelMsg->sizeHint());
    LabelMsg->setGeometry(l.Label);
    GroupBox1->setGeometry(l.Group);
    Button1->setGeometry(l.Button);
    SetFixedClientSize(l.Window.width(), l.Window.height());
    Button1->setFocus();
}

void TFormMsg::FormClose() {
    mutex_.Release();
}

void TFormMsg::FormKeyDown(int& key, Qt::KeyboardModifiers) {
    // Only OK or the close box end a message; Esc must not dismiss it unread. A prompt takes Esc
    // as its no.
    if (key != Qt::Key_Escape)
        return;
    key = 0;
    if (escapeAnswers_)
        Close();
}

void TFormMsg::Button1Click() {
    SetModalResult(mrOk);
}
