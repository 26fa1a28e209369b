#pragma once

#include "protocol/Commands.h"
#include "ui/TForm.h"

#include <array>

class QGroupBox;
class QLineEdit;
class QPushButton;

// Reads and writes the printer's six receipt header lines and four footer lines, and keeps
// the lines it last wrote so that they can be brought back into the boxes.
class TFormZaglavlja : public TForm {
    Q_OBJECT
public:
    static constexpr int LineCount = HeaderLineCount;
    static constexpr int LongestLine = 30;

    explicit TFormZaglavlja(QWidget* parent = nullptr);

    QLineEdit* HeaderEdit(int line) const { return edits_[line]; }

    void FormShow() override;
    void Button26Click();
    void Button36Click();
    void ButtonMemClick();

    QGroupBox* GroupHeader;
    QGroupBox* GroupFooter;
    QLineEdit *EditH0, *EditH1, *EditH2, *EditH3, *EditH4, *EditH5, *EditH6, *EditH7, *EditH8, *EditH9;
    QPushButton* Button26;
    QPushButton* Button36;
    QPushButton* ButtonMem;

private:
    void ReadLines();
    QLineEdit* edits_[LineCount];
    // What the last write sent, for as long as the program runs.
    std::array<QString, LineCount> memory_;
    // The lines as last read, for the record.
    std::array<QString, LineCount> read_;
    static std::string LinesText(const std::array<QString, LineCount>& lines,
                                 const std::array<QString, LineCount>& other);
};

extern TFormZaglavlja* FormZaglavlja;
