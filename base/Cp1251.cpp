/*
 * Converts text between Windows-1251 bytes and Unicode. Each byte has one code point: ASCII below
 * 0x80, the table for 0x80 to 0xBF, a contiguous run for the rest. Cp1251Byte searches the same
 * three ranges in reverse. Cp1251ToUtf8 maps byte by byte into UTF-8. Utf8ToCp1251 validates and
 * decodes one code point at a time and stops at the first bad or unmappable one.
 */
#include "base/Cp1251.h"

#include <array>
#include <utility>

namespace {

// Characters of the bytes 0x80 to 0xBF; 0xC0 to 0xFF are U+0410 to U+044F in order.
constexpr std::array<char16_t, 64> kUpperHalf = {
    u'\u0402', u'\u0403', u'\u201A', u'\u0453', u'\u201E', u'\u2026', u'\u2020', u'\u2021', // 80
    u'\u20AC', u'\u2030', u'\u0409', u'\u2039', u'\u040A', u'\u040C', u'\u040B', u'\u040F', // 88
    u'\u0452', u'\u2018', u'\u2019', u'\u201C', u'\u201D', u'\u2022', u'\u2013', u'\u2014', // 90
    u'\u0098', u'\u2122', u'\u0459', u'\u203A', u'\u045A', u'\u045C', u'\u045B', u'\u045F', // 98
    u'\u00A0', u'\u040E', u'\u045E', u'\u0408', u'\u00A4', u'\u0490', u'\u00A6', u'\u00A7', // A0
    u'\u0401', u'\u00A9', u'\u0404', u'\u00AB', u'\u00AC', u'\u00AD', u'\u00AE', u'\u0407', // A8
    u'\u00B0', u'\u00B1', u'\u0406', u'\u0456', u'\u0491', u'\u00B5', u'\u00B6', u'\u00B7', // B0
    u'\u0451', u'\u2116', u'\u0454', u'\u00BB', u'\u0458', u'\u0405', u'\u0455', u'\u0457', // B8
};

constexpr char32_t kCyrillicA = 0x0410;

// Every value Cp1251CodePoint returns is below U+10000, so three bytes are always enough. For
// example, U+0410 is below 0x800 and takes two bytes: 0xC0|(0x410>>6) = 0xD0, then
// 0x80|(0x410&0x3F) = 0x90.
void AppendUtf8(char32_t cp, std::string& out) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Reads one well-formed UTF-8 sequence at pos and advances pos; false on a malformed, overlong or
// truncated sequence or an encoded surrogate.
bool NextCodePoint(std::string_view text, std::size_t& pos, char32_t& cp) {
    const auto lead = static_cast<unsigned char>(text[pos]);
    if (lead < 0x80) {
        cp = lead;
        ++pos;
        return true;
    }
    std::size_t length = 0;
    char32_t minimum = 0;
    if ((lead & 0xE0) == 0xC0) {
        length = 2;
        minimum = 0x80;
        cp = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        minimum = 0x800;
        cp = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        minimum = 0x10000;
        cp = lead & 0x07;
    } else {
        return false;
    }
    // The only caller loops while pos < size, so this subtraction cannot wrap. It rejects a
    // sequence cut short by the end of the text.
    if (text.size() - pos < length)
        return false;
    for (std::size_t i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(text[pos + i]);
        if ((next & 0xC0) != 0x80)
            return false;
        cp = (cp << 6) | (next & 0x3F);
    }
    // minimum rejects overlong forms; for example, 0xC0 0x80 decodes to 0, which is below 0x80. A
    // four-byte lead above 0xF4 can exceed 0x10FFFF.
    if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return false;
    // pos moves only on success.
    pos += length;
    return true;
}

} // namespace

char32_t Cp1251CodePoint(unsigned char byte) {
    if (byte < 0x80)
        return byte;
    if (byte < 0xC0)
        return kUpperHalf[byte - 0x80];
    // For example, 0xC1 gives 0x410 + 1 = U+0411.
    return kCyrillicA + (byte - 0xC0);
}

bool Cp1251Byte(char32_t codePoint, char& byte) {
    if (codePoint < 0x80) {
        byte = static_cast<char>(codePoint);
        return true;
    }
    // The contiguous run is tested before the table, so the common letters need no 64-entry linear
    // scan.
    if (codePoint >= kCyrillicA && codePoint < kCyrillicA + 0x40) {
        byte = static_cast<char>(0xC0 + (codePoint - kCyrillicA));
        return true;
    }
    for (std::size_t i = 0; i < kUpperHalf.size(); ++i) {
        if (kUpperHalf[i] == codePoint) {
            // Index i runs 0 to 63, giving bytes 0x80 to 0xBF.
            byte = static_cast<char>(0x80 + i);
            return true;
        }
    }
    return false;
}

std::string Cp1251ToUtf8(std::string_view bytes) {
    std::string out;
    // Each byte becomes one to three UTF-8 bytes; doubling covers the usual two-byte letters, and
    // the string grows if more is needed.
    out.reserve(bytes.size() * 2);
    for (const char c : bytes)
        AppendUtf8(Cp1251CodePoint(static_cast<unsigned char>(c)), out);
    return out;
}

bool Utf8ToCp1251(std::string_view utf8, std::string& out) {
    std::string bytes;
    bytes.reserve(utf8.size());
    std::size_t pos = 0;
    while (pos < utf8.size()) {
        char32_t cp = 0;
        char byte = 0;
        // A malformed sequence and a character without a byte take the same exit, before anything
        // reaches out.
        if (!NextCodePoint(utf8, pos, cp) || !Cp1251Byte(cp, byte))
            return false;
        bytes += byte;
    }
    // The result is built in a local string and moved only after the last character converts. That
    // is how a failure leaves out as it was.
    out = std::move(bytes);
    return true;
}
