#pragma once

#include "ui/TForm.h"
#include "windowbase/TaxGroupBox.h"

#include <optional>
#include <string>

class QCheckBox;
class QGroupBox;
class QPushButton;
class TLabeledEdit;

// Reads and writes the printer's nine tax groups: whether each is enabled, and its rate. A write
// adds a record to the fiscal memory, so it asks first, showing what was read beside what goes.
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
    // What the rows hold, as the write sends it.
    void WriteValues(bool (&enabled)[TaxGroupCount], std::string (&rates)[TaxGroupCount]) const;
    void Read();
    static std::string SettingsText(const TaxGroupSettings& settings);

    QCheckBox* masks_[TaxGroupCount];
    TLabeledEdit* rates_[TaxGroupCount];
    // What the printer held at the last read that succeeded; none after a failed one.
    std::optional<TaxGroupSettings> read_;
};

extern TFormPorezi* FormPorezi;
