#pragma once

#include <string>
#include <string_view>

// The record writes the fiscal-memory number as the printer holds it: its two Cyrillic letters
// (Windows-1251 C0 C3 on the line) in UTF-8, then the digits. The windows label the same letters
// "AG", and a technician types either.
inline constexpr char IbfmPrefixText[] = "АГ";

// A number as a search compares it: Cyrillic letters as their Latin letters, every letter upper
// case without its diacritic, anything but letters and digits left out. "АГ 007342", "ag007342"
// and "AG007342" give one key; "007342" gives its digits.
std::string IbfmKey(std::string_view text);

// Whether what was typed names this number: the whole number in either script, or its digits.
bool IbfmNames(std::string_view typed, std::string_view ibfm);
