#pragma once

#include "ui/TForm.h"

class QGroupBox;
class TLabeledEdit;

// Asks for the first and last date of the periodic report, six digits each (DDMMYY). The window
// fills the read-only fields itself from the keys it previews; a new period is entered afresh on
// every showing. ShowModal gives mrOk or mrCancel; the caller then reads the two fields.
class TFormParam : public TForm {
    Q_OBJECT
public:
    explicit TFormParam(QWidget* parent = nullptr);

    void FormShow() override;
    void FormKeyPress(char& key) override;

    QGroupBox* GroupBox1;
    TLabeledEdit* LEditOd;
    TLabeledEdit* LEditDo;

    static constexpr int DateLength = 6;

private:
    TLabeledEdit* FocusedField() const;
};

extern TFormParam* FormParam;
