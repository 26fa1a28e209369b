#pragma once

#include <QValidator>

#include <string>

class QLineEdit;

// Lets into an edit only characters that the printer's code page holds, typed or pasted, so
// that text on its way to the printer never turns into other bytes.
class PrinterTextValidator : public QValidator {
    Q_OBJECT

public:
    explicit PrinterTextValidator(QObject* parent = nullptr) : QValidator(parent) {}
    State validate(QString& input, int& pos) const override;
};

// Puts a PrinterTextValidator on the edit.
void AcceptPrinterTextOnly(QLineEdit* edit);

// The printer bytes of a text from an edit. Raises Exception when a character has no byte,
// which the validator keeps from being typed.
std::string PrinterBytesOf(const QString& text);
