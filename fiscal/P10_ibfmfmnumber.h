#pragma once

#include "ui/TForm.h"

#include <QString>

#include <optional>
#include <string>
#include <string_view>

class QPushButton;
class TLabeledEdit;

// The bytes that begin every fiscal-memory number the printer stores: Cyrillic "AG" in
// Windows-1251. The windows show them as the Latin "AG".
inline constexpr char IbfmPrefix[] = "\xC0\xC3";

// Writes the fiscal-memory number (IBFM): the technician types the six digits after the fixed
// prefix. The write is a permanent record, so it asks first, with the number read on show.
class TFormIbfmFPNumber : public TForm {
    Q_OBJECT
public:
    explicit TFormIbfmFPNumber(QWidget* parent = nullptr);

    TLabeledEdit* LEditIbfm;
    QPushButton* ButtonUpisi;

    void FormShow() override;
    void ButtonUpisiClick();

private:
    // The digits the printer held when the window opened; none when they could not be read.
    std::optional<QString> read_;
};

extern TFormIbfmFPNumber* FormIbfmFPNumber;
