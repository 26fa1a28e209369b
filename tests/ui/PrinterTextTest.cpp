/*
 * Round-trip tests for PrinterText and ToPrinterBytes, which convert between the printer's
 * single-byte text and QString. Set letters map both ways, and all 256 byte values survive one
 * character each. Text with characters outside the printer's set is refused, leaving the output
 * untouched.
 */
#include "ui/PrinterText.h"

#include <gtest/gtest.h>

namespace {

TEST(PrinterText, TaxGroupLettersBecomeCyrillicAndBack) {
    const std::string bytes = "\xC0\xC3\xC4\x80\xC5\xC6\xC8\xA3\xCA";
    const QString letters = QString::fromUtf8("АГДЂЕЖИЈК");
    EXPECT_EQ(PrinterText(bytes), letters);
    std::string back;
    ASSERT_TRUE(ToPrinterBytes(letters, back));
    EXPECT_EQ(back, bytes);
}

TEST(PrinterText, EveryByteSurvivesAWidget) {
    std::string all;
    for (int byte = 0; byte < 256; ++byte)
        all += static_cast<char>(byte);
    const QString text = PrinterText(all);
    EXPECT_EQ(text.size(), 256);
    std::string back;
    ASSERT_TRUE(ToPrinterBytes(text, back));
    EXPECT_EQ(back, all);
}

TEST(PrinterText, CharactersThePrinterCannotHoldAreRefused) {
    const QString refused[] = {QString::fromUtf8("Upiši"), QString::fromUtf8("\xF0\x9F\x98\x80"),
                               QString(QChar(0xD800)), QString(QChar(0xFFFD)), QString::fromUtf8("Ω")};
    for (const QString& text : refused) {
        // Prefilled so the check below shows that a refusal writes nothing.
        std::string out = "kept";
        EXPECT_FALSE(ToPrinterBytes(text, out)) << text.toStdString();
        EXPECT_EQ(out, "kept");
    }
}

} // namespace
