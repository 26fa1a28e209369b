#pragma once

#include <QString>

#include <string>

// Printer bytes (Windows-1251) as widget text, and back.
QString PrinterText(const std::string& bytes);

// False, with out unchanged, when the text holds a character the printer cannot: it never becomes
// another byte.
bool ToPrinterBytes(const QString& text, std::string& out);
