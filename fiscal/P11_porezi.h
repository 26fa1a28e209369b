#pragma once

#include "fiscal/TaxGroupBox.h"
#include "ui/TForm.h"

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

    QCheckBox* MaskBox(int group) const { return masks_[group]; }
    TLabeledEdit* RateEdit(int group) const { return rates_[group]; }
    // The data of the write: "02", the nine mask characters, then the nine rates as typed.
    std::string WriteData() const;

    void FormShow() override;
    void FormKeyDown(int& key, Qt::KeyboardModifiers modifiers) override;
    void ButtonProcitajClick();
    void ButtonUpisiClick();

    QGroupBox* GroupPoreziDozvoljeni;
    QCheckBox *CheckBoxMask0, *CheckBoxMask1, *CheckBoxMask2, *CheckBoxMask3, *CheckBoxMask4, *CheckBoxMask5,
        *CheckBoxMask6, *CheckBoxMask7, *CheckBoxMask8;
    TLabeledEdit *LEditProc0, *LEditProc1, *LEditProc2, *LEditProc3, *LEditProc4, *LEditProc5, *LEditProc6,
        *LEditProc7, *LEditProc8;
    QPushButton* ButtonProcitaj;
    QPushButton* ButtonUpisi;

private:
    QCheckBox* masks_[TaxGroupCount];
    TLabeledEdit* rates_[TaxGroupCount];
};

extern TFormPorezi* FormPorezi;
