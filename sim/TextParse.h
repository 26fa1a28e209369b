#pragma once
// Strict readers for the texts inside command data: the printer refuses anything that
// does not match exactly, rather than guessing.

#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sim {

std::vector<std::string_view> SplitFields(std::string_view text, char separator);
// Only decimal digits, 1..maxDigits of them.
std::optional<long> ParseNumber(std::string_view text, std::size_t maxDigits = 9);
// "123", "1.5" or "1.00": an amount in hundredths.
std::optional<long> ParseAmount(std::string_view text);
// "dd-mm-yy hh:nn:ss", a real calendar date in 2000..2099.
std::optional<std::tm> ParseDateTime(std::string_view text);
// "ddmmyy", a real calendar date; returned as the number yymmdd, which sorts by date.
std::optional<int> ParseDdmmyy(std::string_view text);
std::string FormatDateTime(const std::tm& when);

} // namespace sim
