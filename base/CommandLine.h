#pragma once
// Reading a program's command line: options that take a value, and numbers written in digits.
// Each program says in its own words what was wrong.

#include <optional>
#include <string>
#include <string_view>

// The value of the option name at argv[i], given as "name VALUE" or "name=VALUE"; i moves past
// what it took. Nothing when argv[i] is another argument ("--portx" is not "--port"); an empty
// value when the option is the last argument, as for "name=".
std::optional<std::string> OptionValue(std::string_view name, int argc, const char* const* argv, int& i);

// A number written in decimal digits alone, at most maxDigits of them: no sign, no space, no
// other character, and no more than an int holds. Nothing otherwise.
std::optional<int> DecimalNumber(std::string_view text, int maxDigits);
