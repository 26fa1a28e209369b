/*
 * Runs the customer-display test window: two fixed-pitch fields of 20 characters, filled at first
 * with a digit pattern, and a send button. Enter or the button calls BitBtn1Click. That checks the
 * display is connected, opens a journal entry with both texts, converts them to printer bytes and
 * sends the upper line and then the lower one. A thrown Exception marks the entry failed and is
 * shown in an error box.
 */
#include "service/P10_servdisp.h"

#include "base/Exception.h"
#include "commands/P00_fp.h"
#include "ui/Application.h"
#include "ui/Buttons.h"
#include "ui/PrinterTextValidator.h"
#include "ui/TLabeledEdit.h"
#include "windowbase/Recording.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TFormServDisp* FormServDisp = nullptr;

namespace {

// Twenty characters, the digits 0 to 9 twice, one for each column of a display line, so every
// column shows a known character.
const char* const TestPattern = "01234567890123456789";

TLabeledEdit* DisplayLineEdit(QWidget* parent, const QString& caption, const QFont& font, int labelWidth) {
    auto* edit = new TLabeledEdit(parent);
    edit->SetLabelPosition(TLabeledEdit::LabelPosition::Left);
    edit->SetCaption(caption);
    edit->Label()->setFixedWidth(labelWidth);
    edit->SetMaxLength(TFormServDisp::LineLength);
    AcceptPrinterTextOnly(edit->Edit());
    // A fixed-pitch font shows the text column for column, as the display does.
    edit->Edit()->setFont(font);
    // The width of 21 digits plus 20 pixels, so all 20 characters fit without scrolling.
    const int textWidth = QFontMetrics(font).horizontalAdvance(QString(TFormServDisp::LineLength + 1, '0'));
    edit->Edit()->setFixedWidth(textWidth + 20);
    edit->SetText(TestPattern);
    return edit;
}

} // namespace

TFormServDisp::TFormServDisp(QWidget* parent) : TForm(parent) {
    SetEscapeCloses(true);
    setWindowTitle("Ispisi na display");

    QFont lineFont = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    lineFont.setPointSize(12);
    // Both labels take the width of the longer caption, "Gornji", so the two fields line up.
    const int labelWidth = QFontMetrics(font()).horizontalAdvance("Gornji") + 12;
    LEGore = DisplayLineEdit(this, "Gornji", lineFont, labelWidth);
    LEDole = DisplayLineEdit(this, "Donji", lineFont, labelWidth);

    BitBtn1 = MakeButton(this, "Posalji", "BitBtn1", [this] { BitBtn1Click(); });
    BitBtn1->setMinimumWidth(96);

    auto* buttonRow = new QHBoxLayout;
    buttonRow->addStretch();
    buttonRow->addWidget(BitBtn1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 14);
    layout->setSpacing(10);
    layout->addWidget(LEGore);
    layout->addWidget(LEDole);
    layout->addSpacing(4);
    layout->addLayout(buttonRow);

    setTabOrder(LEGore, LEDole);
    setTabOrder(LEDole, BitBtn1);
    SetFixedClientSize(sizeHint().width(), sizeHint().height());
}

void TFormServDisp::FormShow() {
    LEGore->setFocus();
    // Selecting the whole text lets the first keystroke replace the upper line.
    LEGore->Edit()->selectAll();
}

void TFormServDisp::FormKeyPress(char& key) {
    // Enter is cleared so that no field receives it, and then the lines are sent.
    if (key == 13) {
        key = 0;
        BitBtn1Click();
    }
}

void TFormServDisp::BitBtn1Click() {
    // Checked before any journal entry exists, so a missing display leaves no record.
    if (!FormFP->IsDisplayConnected()) {
        MessageBox(BoxKind::Warning, "Povezite Display!", BoxButtons::Ok);
        return;
    }
    JournalEntry entry(WindowRecord(), JournalAction::Display);
    // The journal keeps the texts as typed, joined with " | ", before they are converted to
    // printer bytes.
    entry.SetAfter(LEGore->Text().toStdString() + " | " + LEDole->Text().toStdString());
    try {
        // Both lines are converted before either is sent, so if a conversion throws, nothing
        // reaches the display.
        const std::string upper = PrinterBytesOf(LEGore->Text());
        const std::string lower = PrinterBytesOf(LEDole->Text());
        FormFP->DisplayUpperLine(upper);
        // If the lower line fails, the upper one has already been shown, and the entry is still
        // marked failed.
        FormFP->DisplayLowerLine(lower);
        // Reached only when both sends returned without throwing.
        entry.Succeeded();
    } catch (const Exception& e) {
        entry.Failed(e.Message());
        MessageBox(BoxKind::Error, QString::fromStdString(e.Message()), BoxButtons::Ok);
    }
}
