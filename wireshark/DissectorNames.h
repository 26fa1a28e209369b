#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// What the dissector names, read from the program's own tables: the generator writes them into
// the Lua, and the dissector's test checks tshark's decoding against them. Only DissectorNames.cpp
// knows where the program keeps them.
namespace dissector {

struct Named {
    int Number;
    std::string Name;
};

// Every command the program sends, by ascending number, with the name a trace shows.
std::vector<Named> CommandNames();

// The six status bytes' names and their 36 bits' names, as the status window shows them.
std::string StatusByteName(int byte);
std::string StatusBitName(int byte, int bit);

// The results a good reply's status bytes give, with their texts, 0 (a reply that reports no
// fault) first.
std::vector<Named> StatusResultTexts();

// A reply's six status bytes, each reduced to its low six bits, and the result the program takes
// from them.
using StatusBytes = std::array<std::uint8_t, 6>;
int StatusResultOf(const StatusBytes& status);

} // namespace dissector
