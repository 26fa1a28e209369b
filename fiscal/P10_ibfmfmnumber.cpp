/*
 * The window that writes the six-digit fiscal-memory number. FormShow reads the number once
 * through FormFP and keeps the shown digits in read_ only when that read's result is Ok. A click
 * checks the length, asks ConfirmIbfmWrite with read_ beside the typed digits, and opens a journal
 * entry whose before and after values both carry IbfmPrefixText. It then sends IbfmPrefix with the
 * digits' printer bytes, calls ConfirmIbfmOnce, and takes the journal outcome afterwards.
 */
#include "fiscal/P10_ibfmfmnumber.h"

#include "commands/P00_fp.h"
#include "journal/IbfmKey.h"
#include "ui/Application.h"
#include "ui/Buttons.h"
#include "ui/PrinterText.h"
#include "ui/PrinterTextValidator.h"
#include "ui/TLabeledEdit.h"
#include "windowbase/PermanentRecord.h"
#include "windowbase/Recording.h"

#include <QBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

TFormIbfmFPNumber* FormIbfmFPNumber = nullptr;

TFormIbfmFPNumber::TFormIbfmFPNumber(QWidget* parent) : TForm(parent) {
    SetEscapeCloses(true);
    setWindowTitle("IBFM");
    LEditIbfm = new TLabeledEdit(this);
    LEditIbfm->setObjectName("LEditIbfm");
    LEditIbfm->SetLabelPosition(TLabeledEdit::LabelPosition::Left);
    LEditIbfm->SetCaption("AG");
    // Six is the digit count after the prefix; ButtonUpisiClick refuses any other length, so the
    // edit cannot hold more than a write accepts.
    LEditIbfm->SetMaxLength(6);
    QFont big = LEditIbfm->font();
    big.setPointSize(big.pointSize() + 4);
    LEditIbfm->Label()->setFont(big);
    LEditIbfm->Edit()->setFont(big);
    LEditIbfm->Edit()->setFixedWidth(130);
    AcceptPrinterTextOnly(LEditIbfm->Edit());
    ButtonUpisi = MakeButton(this, "Upisi u FP", "ButtonUpisi", [this] { ButtonUpisiClick(); });
    ButtonUpisi->setMinimumWidth(200);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 14, 24, 16);
    layout->setSpacing(10);
    layout->addWidget(LEditIbfm, 0, Qt::AlignHCenter);
    layout->addWidget(ButtonUpisi);
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

void TFormIbfmFPNumber::FormShow() {
    // After a failed exchange the field is empty, and so is the edit; nothing is shown.
    const std::string ibfm = FormFP->ReadIbfmOnce();
    LEditIbfm->SetText(PrinterText(IbfmDigits(ibfm)));
    // Reset before the result check, so reopening the window after a failed read does not keep
    // digits from an earlier opening as the before value.
    read_.reset();
    if (FormFP->Record().ResultCode() == FpResult::Ok)
        read_ = LEditIbfm->Text();
    LEditIbfm->setFocus();
}

void TFormIbfmFPNumber::ButtonUpisiClick() {
    // The length is counted in QString characters: "12345" gives 5, and a box stops the click
    // before anything is journaled or sent.
    if (LEditIbfm->Text().size() != 6) {
        MessageBox(BoxKind::Information, "IBFM mora da ima tacno 6 cifara!", BoxButtons::Ok);
        return;
    }
    if (!ConfirmIbfmWrite(read_, LEditIbfm->Text()))
        return;
    // With no read_, the before value is an empty string rather than the bare prefix.
    JournalEntry entry(WindowRecord(), JournalAction::Ibfm,
                       read_ ? IbfmPrefixText + read_->toStdString() : std::string());
    entry.SetAfter(IbfmPrefixText + LEditIbfm->Text().toStdString());
    // record is a reference that is checked again after ConfirmIbfmOnce, so the second check sees
    // whatever that record holds once the confirmation has run.
    FPCommand00& record = FormFP->WriteIbfmOnce(IbfmPrefix, PrinterBytesOf(LEditIbfm->Text()));
    if (record.ResultCode() != FpResult::Ok) {
        entry.OutcomeOf(record);
        MessageBox(BoxKind::Error, QString::fromStdString(record.ErrorText()), BoxButtons::Ok);
        return;
    }
    // The printer holds the new number from here on, whatever command 92 answers.
    read_ = LEditIbfm->Text();
    FormFP->ConfirmIbfmOnce();
    // The outcome is taken only after the confirmation, so the journal reflects the record as it
    // stands then, not the write alone.
    entry.OutcomeOf(record);
    if (record.ResultCode() != FpResult::Ok)
        MessageBox(BoxKind::Error, QString::fromStdString(record.ErrorText()), BoxButtons::Ok);
    else
        MessageBox(BoxKind::Information, "IBFM je zadat!", BoxButtons::Ok);
}
