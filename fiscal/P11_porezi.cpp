/*
 * The tax-group window. BuildTaxGroupRows lays out a row for each group, with an enable box and a
 * rate edit. Read fills the rows from the printer and keeps the settings in read_ only when
 * ReadTaxGroups succeeds. A write asks ConfirmTaxRatesWrite with read_ beside the rows, journals
 * both as text, sends the masks and rates through WriteTaxGroupsOnce, and clears read_ unless the
 * result is GeneralError. WriteData builds the same request from the rows without sending it.
 */
#include "fiscal/P11_porezi.h"

#include "base/Cp1251.h"
#include "commands/P00_fp.h"
#include "ui/Application.h"
#include "ui/Buttons.h"
#include "ui/PrinterTextValidator.h"
#include "ui/TLabeledEdit.h"
#include "windowbase/PermanentRecord.h"
#include "windowbase/Recording.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>

TFormPorezi* FormPorezi = nullptr;

TFormPorezi::TFormPorezi(QWidget* parent) : TForm(parent) {
    SetEscapeCloses(true);
    setWindowTitle("Porezi");
    GroupPoreziDozvoljeni = new QGroupBox("Porezi      Stope", this);
    GroupPoreziDozvoljeni->setObjectName("GroupPoreziDozvoljeni");
    BuildTaxGroupRows(GroupPoreziDozvoljeni, masks_, rates_);
    for (TLabeledEdit* rate : rates_)
        AcceptPrinterTextOnly(rate->Edit());

    ButtonProcitaj = MakeButton(
        this, "Pročitaj", "ButtonProcitaj", [this] { ButtonProcitajClick(); });
    ButtonUpisi = MakeButton(this, "Upiši u FP", "ButtonUpisi", [this] { ButtonUpisiClick(); });

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    buttons->addWidget(ButtonProcitaj);
    buttons->addWidget(ButtonUpisi);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(14, 12, 14, 12);
    layout->setSpacing(10);
    layout->addWidget(GroupPoreziDozvoljeni);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

// Each enabled group's letter and rate, for the record.
std::string TFormPorezi::SettingsText(const TaxGroupSettings& settings) {
    std::string text;
    for (int k = 0; k < TaxGroupCount; ++k)
        if (settings.Enabled[k])
            text += (text.empty() ? "" : " ") + Cp1251ToUtf8(std::string(1, TaxGroupLetter(k))) + ":" +
                    settings.Rates[k].toStdString();
    return text.empty() ? "nijedna grupa" : text;
}

void TFormPorezi::WriteValues(bool (&enabled)[TaxGroupCount], std::string (&rates)[TaxGroupCount]) const {
    for (int k = 0; k < TaxGroupCount; ++k) {
        enabled[k] = masks_[k]->isChecked();
        // Rates are sent exactly as typed, converted only to the printer's bytes.
        rates[k] = PrinterBytesOf(rates_[k]->Text());
    }
}

std::string TFormPorezi::WriteData() const {
    bool enabled[TaxGroupCount];
    std::string rates[TaxGroupCount];
    WriteValues(enabled, rates);
    // The request is built from the same values that ButtonUpisiClick passes to
    // WriteTaxGroupsOnce.
    return Request::TaxGroupsWrite(enabled, rates);
}

void TFormPorezi::Read() {
    // Reset first, so a failed read leaves no before value rather than an older one.
    read_.reset();
    if (ReadTaxGroups(*FormFP, masks_, rates_))
        read_ = SettingsOf(masks_, rates_);
}

void TFormPorezi::FormShow() {
    Read();
    masks_[0]->setFocus();
}

void TFormPorezi::ButtonProcitajClick() {
    Read();
}

void TFormPorezi::ButtonUpisiClick() {
    // Cancelling returns before anything is journaled or sent.
    if (!ConfirmTaxRatesWrite(read_, SettingsOf(masks_, rates_)))
        return;
    // A refused write is shown; reading back shows what the printer holds. Unless the printer
    // refused it, the last reading no longer tells what the printer holds.
    JournalEntry entry(WindowRecord(), JournalAction::TaxRates, read_ ? SettingsText(*read_) : std::string());
    entry.SetAfter(SettingsText(SettingsOf(masks_, rates_)));
    bool enabled[TaxGroupCount];
    std::string rates[TaxGroupCount];
    WriteValues(enabled, rates);
    FPCommand00& record = FormFP->WriteTaxGroupsOnce(enabled, rates);
    entry.OutcomeOf(record);
    ShowFailedWrite(record, windowTitle());
    // Any result other than GeneralError, Ok included, clears read_. A later write then asks
    // without a before value until Pročitaj or a reopening reads again.
    if (record.ResultCode() != FpResult::GeneralError)
        read_.reset();
}
