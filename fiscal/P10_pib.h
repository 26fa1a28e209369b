#pragma once

#include "ui/TForm.h"

class QPushButton;
class TLabeledEdit;

// Writes the taxpayer's tax number (PIB, nine characters) into the printer; shows the number
// the printer holds when it opens.
class TFormPib : public TForm {
    Q_OBJECT
public:
    explicit TFormPib(QWidget* parent = nullptr);

    TLabeledEdit* LEditPib;
    QPushButton* ButtonUpisi;

    void FormShow() override;
    void ButtonUpisiClick();

private:
    QString read_; // the number as read on opening, for the record
};

extern TFormPib* FormPib;
