#pragma once

#include "operations/ArticleTable.h"

#include <QString>

#include <string>

class PrinterCommands;
class QCheckBox;
class QGroupBox;
class TLabeledEdit;

// What the rows show: for each group whether it is enabled, and its rate as text.
struct TaxGroupSettings {
    bool Enabled[TaxGroupCount] = {};
    QString Rates[TaxGroupCount];
};

// The nine tax groups as the rates window and the fiscalization window show them: in the group
// box, one row per group from top to bottom, the enabled box and the rate labelled with the
// group's letter. The controls are made here and handed back through the arrays.
void BuildTaxGroupRows(QGroupBox* group, QCheckBox* (&masks)[TaxGroupCount],
                       TLabeledEdit* (&rates)[TaxGroupCount]);

// Reads the enabled-groups mask (83) and the rates (97) into the rows. After a failed exchange
// the fields are empty, so boxes end up unchecked and rates empty; true when both reads succeeded.
bool ReadTaxGroups(PrinterCommands& printer, QCheckBox* const (&masks)[TaxGroupCount],
                   TLabeledEdit* const (&rates)[TaxGroupCount]);

TaxGroupSettings SettingsOf(const QCheckBox* const (&masks)[TaxGroupCount],
                            const TLabeledEdit* const (&rates)[TaxGroupCount]);
