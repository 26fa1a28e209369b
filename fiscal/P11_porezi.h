#pragma once

#include "ui/TForm.h"
#include "windowbase/TaxGroupBox.h"

#include <string>

class QCheckBox;
class QGroupBox;
class QPushButton;
class TLabeledEdit;

// Reads and writes the printer's nine tax groups: whether each is enabled, and its rate.
class TFormPorezi : public TForm {
    Q_OBJECT
public:
    explicit TFormPorezi(QWidget* parent = nullptr);

    // CheckBoxMask0..8 and LEditProc0..8, by group.
    QCheckBox* MaskBox(int group) const { return masks_[group]; }
    TLabeledEdit* RateEdit(int group) const { return rates_[group]; }
    // The data of the write: "02", the nine mask characters, then the nine rates as typed.
    std::string WriteData() const;

    void FormShow() override;
    void ButtonProcitajClick();
    void ButtonUpisiClick();

    QGroupBox* GroupPoreziDozvoljeni;
    QPushButton* ButtonProcitaj;
    QPushButton* ButtonUpisi;

private:
    QCheckBox* masks_[TaxGroupCount];
    TLabeledEdit* rates_[TaxGroupCount];
};

extern TFormPorezi* FormPorezi;
