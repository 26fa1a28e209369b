/*
 * Shows the printer's clock, PIB, IBFM and allowed tax groups read-only, and on confirmation sends
 * the fiscalization command through FormFP. Every field is refilled from the printer each time the
 * window is shown. Each attempt goes into the window record as a journal entry, with the IBFM as
 * its after value and the command's result as its outcome. The result is then reported in a
 * message box while the window stays open.
 */
#include "fiscal/P10_fiskalizacija.h"

#include "base/Cp1251.h"
#include "commands/P00_fp.h"
#include "ui/Application.h"
#include "ui/Buttons.h"
#include "ui/PrinterText.h"
#include "ui/TLabeledEdit.h"
#include "windowbase/PermanentRecord.h"
#include "windowbase/Recording.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>

TFormFiskalizacija* FormFiskalizacija = nullptr;

namespace {

TLabeledEdit* ReadOnlyEdit(const QString& caption, const char* name, QWidget* parent) {
    auto* edit = new TLabeledEdit(parent);
    edit->setObjectName(name);
    edit->SetCaption(caption);
    edit->SetReadOnly(true);
    edit->Edit()->setMinimumWidth(190);
    return edit;
}

} // namespace

TFormFiskalizacija::TFormFiskalizacija(QWidget* parent) : TForm(parent) {
    SetEscapeCloses(true);
    setWindowTitle("Fiskalizacija");
    LEditVreme = ReadOnlyEdit("Vreme u FP", "LEditVreme", this);
    LEditPib = ReadOnlyEdit("PIB", "LEditPib", this);
    LEditIbfm = ReadOnlyEdit("IBFM", "LEditIbfm", this);
    GroupPoreziDozvoljeni = new QGroupBox("Porezi      Stope", this);
    GroupPoreziDozvoljeni->setObjectName("GroupPoreziDozvoljeni");
    BuildTaxGroupRows(GroupPoreziDozvoljeni, masks_, rates_);
    // The rows only show what the printer has: masks are disabled and rates read-only.
    for (int k = 0; k < TaxGroupCount; ++k) {
        masks_[k]->setEnabled(false);
        rates_[k]->SetReadOnly(true);
    }

    Button1 = MakeButton(
        this, "Fiskalizuj", "Button1", [this] { Button1Click(); });
    // Odustani is the only button that closes the window, with mrCancel.
    Button2 = MakeButton(this, "Odustani", "Button2", [this] { SetModalResult(mrCancel); });

    auto* identity = new QVBoxLayout;
    identity->setSpacing(8);
    identity->addWidget(LEditVreme);
    identity->addWidget(LEditPib);
    identity->addWidget(LEditIbfm);
    identity->addStretch();
    identity->addWidget(Button1);
    identity->addWidget(Button2);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(14, 12, 14, 12);
    layout->setSpacing(16);
    layout->addLayout(identity);
    layout->addWidget(GroupPoreziDozvoljeni);
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

void TFormFiskalizacija::FormShow() {
    LEditVreme->SetText(QString::fromStdString(DateTimeToStr(FormFP->GetDateTime())));
    LEditPib->SetText(PrinterText(FormFP->GetPib()));
    LEditIbfm->SetText(PrinterText(FormFP->GetIbfm()));
    ReadTaxGroups(*FormFP, masks_, rates_);
    // Focus starts on Odustani rather than on Fiskalizuj.
    Button2->setFocus();
}

void TFormFiskalizacija::Button1Click() {
    if (!ConfirmFiscalization())
        return;
    // The number as the printer stores it, prefix bytes included; after a failed exchange it is
    // empty and the printer decides on command 72. Read before the row is made, it is the
    // identity the record's row takes.
    const std::string ibfm = FormFP->ReadIbfmOnce();
    // The entry is made after the IBFM is read and before the command is sent, so it records the
    // attempt whatever the result.
    JournalEntry entry(WindowRecord(), JournalAction::Fiscalization);
    entry.SetAfter(Cp1251ToUtf8(ibfm));
    FPCommand00& record = FormFP->FiscalizeOnce(ibfm);
    // The entry takes its outcome from the record's result, whether it failed or not.
    entry.OutcomeOf(record);
    // Neither outcome closes the window; the result only goes to a message box, with the error
    // text on failure.
    if (record.ResultCode() != FpResult::Ok)
        MessageBox(BoxKind::Error, QString::fromStdString("Neuspesna Fiskalizacija " + record.ErrorText()),
                   BoxButtons::Ok);
    else
        MessageBox(BoxKind::Information, "Printer je Uspesno Fiskalizovan!\nSrecan Rad!", BoxButtons::Ok);
}
