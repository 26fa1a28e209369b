/*
 * Two digit filters for number fields: one checks each typed key, the other the edit's whole text.
 */
#include "articles/DigitEntry.h"

#include <QLineEdit>
#include <QRegularExpressionValidator>

void DigitKeyOnly(char& key) {
    if (key != '\b' && (key < '0' || key > '9'))
        key = 0;
}

void AcceptDigitsOnly(QLineEdit* edit) {
    edit->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]*"), edit));
}
