#pragma once

#include "ui/TForm.h"

#include <string>

class QPushButton;
class TLabeledEdit;

// Writes two lines of the technician's text on the customer display, to see that it works and
// shows every column. The texts stay in the fields between openings, so several can be tried.
class TFormServDisp : public TForm {
    Q_OBJECT
public:
    explicit TFormServDisp(QWidget* parent = nullptr);

    // Sends both lines when the display is connected; a failure is shown in an error box.
    void BitBtn1Click();
    // Enter anywhere sends, Esc closes.
    void FormKeyPress(char& key) override;

    TLabeledEdit* LEGore;
    TLabeledEdit* LEDole;
    QPushButton* BitBtn1;

    // Characters one display line holds.
    static constexpr int LineLength = 20;

protected:
    void FormShow() override;
};

extern TFormServDisp* FormServDisp;
