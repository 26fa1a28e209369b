#pragma once

#include <QString>

#include <string>

// Printer bytes (Windows-1251) as widget text, and back.
QString PrinterText(const std::string& bytes);

// False, with out unchanged, when the text holds a character the printer cannot: it never becomes
// another byte.
bool ToPrinterBytes(const QString& text, std::string& out);

// The full path of a file the program wrote under a bare name into the current directory, for a
// box: the directory as the file system names it, then the name from the printer's bytes. Started
// from a desktop menu the current directory is not one the technician chose, so a box names it.
QString FullPathText(const std::string& fileName);
