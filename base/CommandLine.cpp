/*
 * Both helpers report bad input with nullopt and raise nothing; each caller writes its own
 * message.
 */
#include "base/CommandLine.h"

#include <limits>

std::optional<std::string> OptionValue(std::string_view name, int argc, const char* const* argv, int& i) {
    const std::string_view arg = argv[i];
    // "--port=COM2" gives "COM2"; the size test keeps "--port" itself for the branch below.
    if (arg.size() > name.size() && arg.starts_with(name) && arg[name.size()] == '=')
        return std::string(arg.substr(name.size() + 1));
    if (arg != name)
        return std::nullopt;
    // i advances only when a next argument exists.
    return i + 1 < argc ? std::string(argv[++i]) : std::string();
}

std::optional<int> DecimalNumber(std::string_view text, int maxDigits) {
    if (text.empty() || text.size() > static_cast<std::size_t>(maxDigits))
        return std::nullopt;
    constexpr int most = std::numeric_limits<int>::max();
    int number = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        const int digit = c - '0';
        // Checked before multiplying: with int max 2147483647, number 214748364 and digit 8 exceed
        // (2147483647 - 8) / 10 = 214748363, so nothing is returned.
        if (number > (most - digit) / 10)
            return std::nullopt;
        number = number * 10 + digit;
    }
    return number;
}
