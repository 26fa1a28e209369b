#pragma once

#include <cstdint>
#include <string_view>

// The framework's currency type: the amount times 10 000, four decimals exact.
using Currency = std::int64_t;

// The lenient integer read from printer replies: optional leading white space and sign, then the leading
// decimal digits; a text without them gives 0 and whatever follows them is ignored. A value beyond the
// range of int gives INT_MAX or INT_MIN.
int IntOfText(std::string_view text);

// The strict integer of a whole text: optional leading spaces, an optional sign, at least one digit and
// nothing after them ("007" is 7). False, with value untouched, for anything else or a value out of range.
bool TryStrToInt(std::string_view text, int& value);

// As TryStrToInt, but raises Exception("'<text>' is not a valid integer value") for an invalid text.
int StrToInt(std::string_view text);

// A decimal amount: optional spaces around it, an optional sign, digits with an optional '.' and
// fraction, an optional exponent ("1234", "12.34", "-5", "1.5E3"). Digits beyond the fourth decimal are
// rounded half to even. False, with value untouched, for an empty or non-numeric text or an amount
// beyond the range of Currency.
bool TryStrToCurr(std::string_view text, Currency& value);

// As TryStrToCurr, but raises Exception("'<text>' is not a valid floating point value").
Currency StrToCurr(std::string_view text);

// The amount divided by 100, truncated toward zero at the fourth decimal: a field of 1234 read as an
// amount gives 12.34.
Currency CurrDiv100(Currency amount);
