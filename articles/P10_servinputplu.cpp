/*
 * A dialog asking for one article number of at most five digits, shown in a large bold font.
 * FormShow clears the field and focuses it. Enter reports mrOk, and the menu that opened the
 * dialog then reads EditPLU.
 */
#include "articles/P10_servinputplu.h"

#include "articles/DigitEntry.h"

#include <QLineEdit>
#include <QVBoxLayout>

TFormServInputPLU* FormServInputPLU = nullptr;

TFormServInputPLU::TFormServInputPLU(QWidget* parent) : TForm(parent) {
    SetEscapeCloses(true);
    setWindowTitle("Unesite PLU");
    SetFixedClientSize(220, 80);

    EditPLU = new QLineEdit(this);
    EditPLU->setObjectName("EditPLU");
    EditPLU->setMaxLength(5);
    EditPLU->setAlignment(Qt::AlignCenter);
    QFont big = EditPLU->font();
    big.setPointSize(big.pointSize() + 8);
    big.setBold(true);
    EditPLU->setFont(big);
    AcceptDigitsOnly(EditPLU);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 16, 24, 16);
    layout->addWidget(EditPLU);
}

void TFormServInputPLU::FormShow() {
    EditPLU->clear();
    EditPLU->setFocus();
}

void TFormServInputPLU::FormKeyPress(char& key) {
    if (key == '\r') {
        // key is zeroed so the edit never receives the Enter.
        SetModalResult(mrOk);
        key = 0;
    } else if (ActiveControl() == EditPLU) {
        EditPLUKeyPress(key);
    }
}

void TFormServInputPLU::EditPLUKeyPress(char& key) {
    DigitKeyOnly(key);
}
