/*
 * Builds text UUIDs from 16 bytes, either random ones from the kernel (version 4) or the first 16
 * bytes of a SHA-256 of given values (version 8). Both go through Formatted, which sets the
 * version and variant bits and writes lowercase hexadecimal. IsUuid checks only that 8-4-4-4-12
 * lowercase shape.
 */
#include "journal/Uuid.h"

#include "journal/Sha256.h"

#include <array>
#include <cerrno>
#include <cstdint>
#include <sys/random.h>

namespace {

std::string Formatted(std::array<std::uint8_t, 16> bytes, unsigned version) {
    // The high nibble of byte 6 becomes the version digit, so the 13th hexadecimal digit reads 4
    // or 8.
    bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | (version << 4));
    bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80); // the RFC's variant
    static constexpr char Digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(36);
    for (size_t i = 0; i < bytes.size(); ++i) {
        // Dashes before bytes 4, 6, 8 and 10 make groups of 4, 2, 2, 2 and 6 bytes, which is
        // 8-4-4-4-12 digits.
        if (i == 4 || i == 6 || i == 8 || i == 10)
            text += '-';
        text += Digits[bytes[i] >> 4];
        text += Digits[bytes[i] & 0x0F];
    }
    return text;
}

} // namespace

std::string NewUuid() {
    std::array<std::uint8_t, 16> bytes{};
    size_t got = 0;
    while (got < bytes.size()) {
        // getrandom may return fewer bytes than asked, so the loop continues from where it
        // stopped; an interrupted call is retried, and any other error or zero gives an empty id.
        const ssize_t n = ::getrandom(bytes.data() + got, bytes.size() - got, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return {};
        got += static_cast<size_t>(n);
    }
    return Formatted(bytes, 4);
}

std::string DerivedUuid(std::string_view values) {
    const std::array<std::uint8_t, 32> digest = [&] {
        Sha256 sha;
        sha.Add(values);
        return sha.Finish();
    }();
    std::array<std::uint8_t, 16> bytes{};
    // The first 16 of the 32 digest bytes: the same values always give the same UUID.
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = digest[i];
    return Formatted(bytes, 8);
}

bool IsUuid(std::string_view text) {
    if (text.size() != 36)
        return false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        // Version and variant digits are not checked, so any lowercase hexadecimal text of this
        // shape passes.
        if (dash ? c != '-' : !((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    }
    return true;
}
