#pragma once

#include "ui/TForm.h"

class QLineEdit;

// Asks for one article number: Enter accepts it, Esc cancels.
class TFormServInputPLU : public TForm {
    Q_OBJECT
public:
    explicit TFormServInputPLU(QWidget* parent = nullptr);

    QLineEdit* EditPLU;

    // Lets Backspace and the digits through to the edit; discards every other character.
    void EditPLUKeyPress(char& key);
    void FormShow() override;
    void FormKeyPress(char& key) override;
};

extern TFormServInputPLU* FormServInputPLU;
