/*
 * Keeps edit text within the printer's code page: the validator rejects bad input while typing,
 * and PrinterBytesOf throws on conversion.
 */
#include "ui/PrinterTextValidator.h"

#include "base/Exception.h"
#include "ui/PrinterText.h"

#include <QLineEdit>

QValidator::State PrinterTextValidator::validate(QString& input, int& /*pos*/) const {
    std::string bytes;
    // Invalid, rather than Intermediate, makes the edit refuse the change outright.
    return ToPrinterBytes(input, bytes) ? Acceptable : Invalid;
}

void AcceptPrinterTextOnly(QLineEdit* edit) {
    edit->setValidator(new PrinterTextValidator(edit));
}

std::string PrinterBytesOf(const QString& text) {
    std::string bytes;
    if (!ToPrinterBytes(text, bytes))
        throw Exception("Tekst sadrzi znak koji stampac ne moze da primi!");
    return bytes;
}
