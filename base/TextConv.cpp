/*
 * Parses integers and fixed-point currency amounts by hand, digit by digit. Magnitudes are built
 * unsigned against a limit one larger for negatives, so INT_MIN and the most negative Currency
 * parse exactly. Currency text is first split by ParseDecimal into significant digits and a power
 * of ten. ScaleToCurrency then shifts that by four places and rounds. StrToInt and StrToCurr only
 * add an Exception on failure.
 */
#include "base/TextConv.h"

#include "base/Exception.h"

#include <climits>
#include <cstddef>
#include <string>

namespace {

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

bool IsWhiteSpace(char c) {
    // The range '\t' to '\r' covers tab, line feed, vertical tab, form feed and carriage return.
    return c == ' ' || (c >= '\t' && c <= '\r');
}

void SkipSpaces(std::string_view text, std::size_t& pos) {
    // Only blanks are skipped here, for the strict parsers. IntOfText skips all white space
    // itself.
    while (pos < text.size() && text[pos] == ' ')
        ++pos;
}

// Reads an optional sign at pos; true when it is '-'.
bool ReadSign(std::string_view text, std::size_t& pos) {
    if (pos < text.size() && (text[pos] == '-' || text[pos] == '+'))
        return text[pos++] == '-';
    return false;
}

// A decimal number taken apart: its significant digits and the power of ten they are scaled by.
struct Decimal {
    bool negative = false;
    std::string digits;
    long long exponent = 0;
};

constexpr long long kExponentLimit = 100000;

bool ParseDecimal(std::string_view text, Decimal& number) {
    std::size_t pos = 0;
    SkipSpaces(text, pos);
    number.negative = ReadSign(text, pos);
    bool anyDigit = false;
    bool inFraction = false;
    for (; pos < text.size(); ++pos) {
        const char c = text[pos];
        if (IsDigit(c)) {
            anyDigit = true;
            // Leading zeros are dropped and trailing ones kept. For example, "007.50" gives digits
            // "750" and exponent -2.
            if (!number.digits.empty() || c != '0')
                number.digits += c;
            if (inFraction)
                --number.exponent;
        } else if (c == '.' && !inFraction) {
            inFraction = true;
        } else {
            break;
        }
    }
    // A sign or a '.' with no digit fails.
    if (!anyDigit)
        return false;
    if (pos < text.size() && (text[pos] == 'e' || text[pos] == 'E')) {
        ++pos;
        const bool negativeExponent = ReadSign(text, pos);
        if (pos >= text.size() || !IsDigit(text[pos]))
            return false;
        long long exponent = 0;
        for (; pos < text.size() && IsDigit(text[pos]); ++pos)
            if (exponent < kExponentLimit)
                exponent = exponent * 10 + (text[pos] - '0');
        number.exponent += negativeExponent ? -exponent : exponent;
    }
    SkipSpaces(text, pos);
    return pos == text.size();
}

// Appends one digit to an unsigned magnitude; false when it would pass the limit.
bool AppendDigit(unsigned long long& magnitude, int digit, unsigned long long limit) {
    // (limit - digit) / 10 is the largest magnitude that can still take the digit. With limit
    // 2147483647 and digit 8 that is 214748363, so 214748364 fails. With the negative limit
    // 2147483648 it passes.
    if (magnitude > (limit - digit) / 10)
        return false;
    magnitude = magnitude * 10 + digit;
    return true;
}

bool RoundsUp(const std::string& digits, std::size_t kept) {
    // digits[kept] is the first dropped digit. Only an exact half (a 5 followed by zeros only)
    // looks at the last kept digit. With nothing kept, the half rounds to 0.
    const char first = digits[kept];
    if (first != '5')
        return first > '5';
    if (digits.find_first_not_of('0', kept + 1) != std::string::npos)
        return true;
    return kept > 0 && (digits[kept - 1] - '0') % 2 == 1;
}

bool ScaleToCurrency(const Decimal& number, Currency& value) {
    // The extra 1 lets a negative amount reach LLONG_MAX + 1.
    const unsigned long long limit = static_cast<unsigned long long>(LLONG_MAX) + (number.negative ? 1 : 0);
    // shift is the power of ten left after scaling by 10 000. For "12.34" the digits are "1234"
    // and the exponent is -2, so shift is 2 and the result is 123400.
    const long long shift = number.exponent + 4;
    const auto size = static_cast<long long>(number.digits.size());
    unsigned long long magnitude = 0;
    if (shift >= 0) {
        // This bound stops the zero-appending loop before a huge shift makes it run long. Empty
        // digits (zero, as in "0E99999") skip both loops and give 0.
        if (size > 0 && size + shift > 19)
            return false;
        for (const char c : number.digits)
            if (!AppendDigit(magnitude, c - '0', limit))
                return false;
        for (long long i = 0; size > 0 && i < shift; ++i)
            if (!AppendDigit(magnitude, 0, limit))
                return false;
    } else if (-shift <= size) {
        const auto kept = static_cast<std::size_t>(size + shift);
        for (std::size_t i = 0; i < kept; ++i)
            if (!AppendDigit(magnitude, number.digits[i] - '0', limit))
                return false;
        // For example, 1.23445 gives digits "123445" and shift -1. That keeps 12344 and drops a
        // bare '5' after the even '4', so the result stays 1.2344.
        if (RoundsUp(number.digits, kept)) {
            if (magnitude == limit)
                return false;
            ++magnitude;
        }
    }
    // 0ULL - magnitude wraps unsigned, so the extra negative magnitude LLONG_MAX + 1 becomes the
    // most negative value.
    value = number.negative ? static_cast<Currency>(0ULL - magnitude) : static_cast<Currency>(magnitude);
    return true;
}

} // namespace

int IntOfText(std::string_view text) {
    std::size_t pos = 0;
    while (pos < text.size() && IsWhiteSpace(text[pos]))
        ++pos;
    const bool negative = ReadSign(text, pos);
    long long magnitude = 0;
    for (; pos < text.size() && IsDigit(text[pos]); ++pos)
        if (magnitude <= static_cast<long long>(INT_MAX) + 1)
            magnitude = magnitude * 10 + (text[pos] - '0');
    if (negative)
        return magnitude > static_cast<long long>(INT_MAX) ? INT_MIN : static_cast<int>(-magnitude);
    return magnitude > INT_MAX ? INT_MAX : static_cast<int>(magnitude);
}

bool TryStrToInt(std::string_view text, int& value) {
    std::size_t pos = 0;
    SkipSpaces(text, pos);
    const bool negative = ReadSign(text, pos);
    const unsigned long long limit = static_cast<unsigned long long>(INT_MAX) + (negative ? 1 : 0);
    unsigned long long magnitude = 0;
    const std::size_t firstDigit = pos;
    for (; pos < text.size() && IsDigit(text[pos]); ++pos)
        if (!AppendDigit(magnitude, text[pos] - '0', limit))
            return false;
    // Trailing blanks also count as text after the digits.
    if (pos == firstDigit || pos != text.size())
        return false;
    // The negation goes through long long, so a magnitude of INT_MAX + 1 becomes INT_MIN without
    // overflowing int.
    value = negative ? static_cast<int>(-static_cast<long long>(magnitude)) : static_cast<int>(magnitude);
    return true;
}

int StrToInt(std::string_view text) {
    int value = 0;
    if (!TryStrToInt(text, value))
        throw Exception("'" + std::string(text) + "' is not a valid integer value");
    return value;
}

bool TryStrToCurr(std::string_view text, Currency& value) {
    Decimal number;
    return ParseDecimal(text, number) && ScaleToCurrency(number, value);
}

Currency StrToCurr(std::string_view text) {
    Currency value = 0;
    if (!TryStrToCurr(text, value))
        throw Exception("'" + std::string(text) + "' is not a valid floating point value");
    return value;
}

Currency CurrDiv100(Currency amount) {
    // amount * 10 000 / 1 000 000 is exactly amount / 100; dividing directly cannot overflow.
    return amount / 100;
}
