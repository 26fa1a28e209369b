/*
 * Turns a fiscal-memory number, typed or stored, into a search key. IbfmKey decodes the UTF-8
 * text, folds small Cyrillic letters to capitals and maps each letter or digit to one Latin
 * character through LatinOf, dropping everything else. IbfmNames then compares a typed key with a
 * stored number's key or with its bare digits.
 */
#include "journal/IbfmKey.h"

namespace {

// Serbian Cyrillic from U+0400, each as the one Latin letter a search compares; 0 for none.
constexpr char Cyrillic[] = "EEDGEZIIJLNCKIUD"    // U+0400..U+040F
                            "ABVGDEZZIJKLMNOP"    // U+0410..U+041F
                            "RSTUFHCCSS\0Y\0EUA"; // U+0420..U+042F

// Small Cyrillic letters as capitals.
char32_t Capital(char32_t c) {
    // Small letters U+0430..U+044F sit 0x20 above their capitals; U+0450..U+045F sit 0x50 above,
    // e.g. 0x451 - 0x50 = 0x401.
    if (c >= 0x430 && c <= 0x44F)
        return c - 0x20;
    if (c >= 0x450 && c <= 0x45F)
        return c - 0x50;
    return c;
}

char LatinOf(char32_t c) {
    if (c < 0x80) {
        if (c >= 'a' && c <= 'z')
            return static_cast<char>(c - 'a' + 'A');
        return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ? static_cast<char>(c) : 0;
    }
    if (c >= 0x400 && c <= 0x42F)
        return Cyrillic[c - 0x400];
    switch (c) {
    case 0x106:
    case 0x107:
    case 0x10C:
    case 0x10D:
        return 'C';
    case 0x110:
    case 0x111:
        return 'D';
    case 0x160:
    case 0x161:
        return 'S';
    case 0x17D:
    case 0x17E:
        return 'Z';
    default:
        return 0;
    }
}

std::string Digits(std::string_view text) {
    std::string digits;
    for (char c : text)
        if (c >= '0' && c <= '9')
            digits += c;
    return digits;
}

} // namespace

std::string IbfmKey(std::string_view text) {
    std::string key;
    for (size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        char32_t c = lead;
        size_t length = 1;
        // A lone lead byte at the text's end stays as its own value, which LatinOf drops.
        if (lead >= 0xC0 && lead < 0xE0 && i + 1 < text.size()) {
            c = ((lead & 0x1F) << 6) | (static_cast<unsigned char>(text[i + 1]) & 0x3F);
            length = 2;
        } else if (lead >= 0xE0) {
            c = 0xFFFD; // nothing a number holds
            // Three- and four-byte sequences are skipped whole and drop out as U+FFFD.
            length = lead >= 0xF0 ? 4 : 3;
        }
        i += length;
        c = Capital(c);
        if (const char latin = LatinOf(c))
            key += latin;
        // Lj, Nj and Dz are two Latin letters.
        if (c == 0x409 || c == 0x40A)
            key += 'J';
        else if (c == 0x40F)
            key += 'Z';
    }
    return key;
}

bool IbfmNames(std::string_view typed, std::string_view ibfm) {
    const std::string key = IbfmKey(typed);
    // An empty key never matches; "007342" matches a stored "АГ 007342" through its digits.
    return !key.empty() && (key == IbfmKey(ibfm) || key == Digits(ibfm));
}
