#pragma once

#include "ui/TForm.h"
#include "windowbase/TaxGroupBox.h"

class QCheckBox;
class QGroupBox;
class QPushButton;
class TLabeledEdit;

// The last step of putting a printer into fiscal operation: shows what the printer holds,
// read-only, and on confirmation fiscalizes it.
class TFormFiskalizacija : public TForm {
    Q_OBJECT
public:
    explicit TFormFiskalizacija(QWidget* parent = nullptr);

    // CheckBoxMask0..8 and LEditProc0..8, by group.
    QCheckBox* MaskBox(int group) const { return masks_[group]; }
    TLabeledEdit* RateEdit(int group) const { return rates_[group]; }

    void FormShow() override;
    void Button1Click();

    TLabeledEdit* LEditVreme;
    TLabeledEdit* LEditPib;
    TLabeledEdit* LEditIbfm;
    QGroupBox* GroupPoreziDozvoljeni;
    QPushButton* Button1;
    QPushButton* Button2;

private:
    QCheckBox* masks_[TaxGroupCount];
    TLabeledEdit* rates_[TaxGroupCount];
};

extern TFormFiskalizacija* FormFiskalizacija;
