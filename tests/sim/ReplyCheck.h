#pragma once
// Reads a reply frame the way a host does, written apart from the simulator's own frame
// code so that a shared mistake cannot hide.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace simtest {

struct CheckedReply {
    int Sequence = 0;
    int Command = 0;
    std::string Data;
    std::array<std::uint8_t, 6> Status{}; // as on the wire, bit 7 included
};

// Empty unless the bytes are exactly one well-formed reply with a correct checksum.
inline std::optional<CheckedReply> CheckReply(std::string_view bytes) {
    const auto at = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    if (bytes.size() < 17 || at(0) != 0x01 || at(1) < 0x2B || bytes.size() != at(1) - 28u + 2u)
        return std::nullopt;
    const std::size_t n = bytes.size();
    if (at(n - 1) != 0x03 || at(n - 6) != 0x05 || at(n - 13) != 0x04)
        return std::nullopt;
    unsigned sum = 0;
    for (std::size_t i = 1; i <= n - 6; ++i)
        sum += at(i);
    const unsigned received =
        (at(n - 5) & 0xFu) << 12 | (at(n - 4) & 0xFu) << 8 | (at(n - 3) & 0xFu) << 4 | (at(n - 2) & 0xFu);
    if (received != sum)
        return std::nullopt;
    CheckedReply reply{at(2), at(3), std::string(bytes.substr(4, n - 13 - 4)), {}};
    for (std::size_t i = 0; i < 6; ++i)
        reply.Status[i] = at(n - 12 + i);
    return reply;
}

inline std::string Bytes(std::initializer_list<int> values) {
    std::string bytes;
    for (int v : values)
        bytes += static_cast<char>(v);
    return bytes;
}

} // namespace simtest
