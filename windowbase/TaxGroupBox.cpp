/*
 * Builds, fills and reads back the tax-group rows. BuildTaxGroupRows creates the controls into the
 * caller's arrays, ReadTaxGroups fills them from the printer, and SettingsOf collects them into a
 * TaxGroupSettings. Index k is the group everywhere and also its row in the grid.
 */
#include "windowbase/TaxGroupBox.h"

#include "operations/PrinterCommands.h"
#include "ui/PrinterText.h"
#include "ui/TLabeledEdit.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>

void BuildTaxGroupRows(QGroupBox* group, QCheckBox* (&masks)[TaxGroupCount],
                       TLabeledEdit* (&rates)[TaxGroupCount]) {
    // The layout and controls are parented to the group box, which owns them; the arrays only
    // point at them.
    auto* grid = new QGridLayout(group);
    grid->setHorizontalSpacing(14);
    grid->setVerticalSpacing(4);
    for (int k = 0; k < TaxGroupCount; ++k) {
        masks[k] = new QCheckBox(group);
        masks[k]->setObjectName(QString("CheckBoxMask%1").arg(k));
        // Rows start enabled with rate "0" until something is read.
        masks[k]->setChecked(true);
        rates[k] = new TLabeledEdit(group);
        rates[k]->setObjectName(QString("LEditProc%1").arg(k));
        rates[k]->SetLabelPosition(TLabeledEdit::LabelPosition::Left);
        rates[k]->SetCaption(PrinterText(std::string(1, TaxGroupLetter(k))));
        rates[k]->Label()->setMinimumWidth(14);
        rates[k]->Edit()->setFixedWidth(80);
        rates[k]->Edit()->setAlignment(Qt::AlignRight);
        rates[k]->SetText("0");
        grid->addWidget(masks[k], k, 0);
        grid->addWidget(rates[k], k, 1);
    }
}

bool ReadTaxGroups(PrinterCommands& printer, QCheckBox* const (&masks)[TaxGroupCount],
                   TLabeledEdit* const (&rates)[TaxGroupCount]) {
    // One exchange; its result fills the rows whether or not the reads succeeded.
    const PrinterCommands::TaxGroupsRead read = printer.ReadTaxGroupsOnce();
    for (int k = 0; k < TaxGroupCount; ++k) {
        masks[k]->setChecked(read.Enabled[k]);
        rates[k]->SetText(PrinterText(read.Rates[k]));
    }
    return read.MaskRead && read.RatesRead;
}

TaxGroupSettings SettingsOf(const QCheckBox* const (&masks)[TaxGroupCount],
                            const TLabeledEdit* const (&rates)[TaxGroupCount]) {
    TaxGroupSettings settings;
    for (int k = 0; k < TaxGroupCount; ++k) {
        settings.Enabled[k] = masks[k]->isChecked();
        // The rate is taken as text, unparsed.
        settings.Rates[k] = rates[k]->Text();
    }
    return settings;
}
