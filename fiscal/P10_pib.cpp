/*
 * The window that writes the nine-character tax number. FormShow fills the edit from FormFP and
 * keeps its text as read_. A click checks the length, journals read_ as the before value and the
 * edit as the after value, and sends the text's printer bytes. On success, read_ becomes the
 * written text.
 */
#include "fiscal/P10_pib.h"

#include "commands/P00_fp.h"
#include "ui/Application.h"
#include "ui/Buttons.h"
#include "ui/PrinterText.h"
#include "ui/PrinterTextValidator.h"
#include "ui/TLabeledEdit.h"
#include "windowbase/Recording.h"

#include <QBoxLayout>
#include <QLineEdit>
#include <QPushButton>

TFormPib* FormPib = nullptr;

TFormPib::TFormPib(QWidget* parent) : TForm(parent) {
    SetEscapeCloses(true);
    setWindowTitle("PIB");
    LEditPib = new TLabeledEdit(this);
    LEditPib->setObjectName("LEditPib");
    LEditPib->SetCaption(" ");
    LEditPib->SetMaxLength(9);
    LEditPib->Edit()->setMinimumWidth(210);
    QFont big = LEditPib->Edit()->font();
    big.setPointSize(big.pointSize() + 4);
    LEditPib->Edit()->setFont(big);
    AcceptPrinterTextOnly(LEditPib->Edit());
    ButtonUpisi = MakeButton(this, "Upiši u FP", "ButtonUpisi", [this] { ButtonUpisiClick(); });

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 12, 20, 16);
    layout->setSpacing(10);
    layout->addWidget(LEditPib);
    layout->addWidget(ButtonUpisi);
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

void TFormPib::FormShow() {
    LEditPib->SetText(PrinterText(FormFP->GetPib()));
    // read_ is taken from the box rather than the raw reply, so the journal's before and after are
    // compared as displayed text.
    read_ = LEditPib->Text();
    LEditPib->setFocus();
    LEditPib->Edit()->selectAll();
}

void TFormPib::ButtonUpisiClick() {
    // An eight-character entry, for instance, stops here with an error box, and nothing is
    // journaled or sent.
    if (LEditPib->Text().size() != 9) {
        MessageBox(BoxKind::Error, "PIB mora biti duzine 9!", BoxButtons::Ok);
        return;
    }
    JournalEntry entry(WindowRecord(), JournalAction::Pib, read_.toStdString());
    entry.SetAfter(LEditPib->Text().toStdString());
    FPCommand00& record = FormFP->WriteTaxNumberOnce(PrinterBytesOf(LEditPib->Text()));
    // The outcome is recorded before the result check, so a refused write is journaled too.
    entry.OutcomeOf(record);
    if (record.ResultCode() != FpResult::Ok) {
        MessageBox(BoxKind::Error, QString::fromStdString(record.ErrorText()), BoxButtons::Ok);
        return;
    }
    // The printer holds what was written: the value before of a second write.
    read_ = LEditPib->Text();
    MessageBox(BoxKind::Information, "PIB je zadat!", BoxButtons::Ok);
}
