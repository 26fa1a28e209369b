#include "ui/PrinterText.h"

#include "base/Cp1251.h"

#include <QDir>

#include <utility>

QString PrinterText(const std::string& bytes) {
    QString text;
    text.reserve(static_cast<qsizetype>(bytes.size()));
    for (const char byte : bytes) {
        // Every character of the code page lies in the Basic Multilingual Plane: one UTF-16 unit each.
        text += QChar(static_cast<char16_t>(Cp1251CodePoint(static_cast<unsigned char>(byte))));
    }
    return text;
}

bool ToPrinterBytes(const QString& text, std::string& out) {
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(text.size()));
    for (const QChar unit : text) {
        char byte = 0;
        // A surrogate half belongs to a character beyond the code page, or to none at all.
        if (unit.isSurrogate() || !Cp1251Byte(unit.unicode(), byte))
            return false;
        bytes += byte;
    }
    out = std::move(bytes);
    return true;
}

QString FullPathText(const std::string& fileName) {
    return QDir::currentPath() + '/' + PrinterText(fileName);
}
