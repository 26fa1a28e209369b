#pragma once

#include "operations/ArticleTable.h"

#include <string>

class FPCommand00;
class QCheckBox;
class QGroupBox;
class TLabeledEdit;

// The nine tax groups as the rates window and the fiscalization window show them: in the group
// box, one row per group from top to bottom, the enabled box and the rate labelled with the
// group's letter. The controls are made here and handed back through the arrays.
void BuildTaxGroupRows(QGroupBox* group, QCheckBox* (&masks)[TaxGroupCount],
                       TLabeledEdit* (&rates)[TaxGroupCount]);

// Reads the enabled-groups mask (83) and the rates (97) into the rows. Results are not looked
// at: after a failed exchange the fields are empty, so boxes end up unchecked and rates empty.
void ReadTaxGroups(FPCommand00& record, QCheckBox* const (&masks)[TaxGroupCount],
                   TLabeledEdit* const (&rates)[TaxGroupCount]);
