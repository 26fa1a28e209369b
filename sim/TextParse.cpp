/*
 * Strict parsers for the fields of command data: SplitFields cuts a text at a separator, and the
 * Parse functions accept only exact digit layouts, returning nullopt rather than a partial value.
 * Amounts become hundredths, dates pass a calendar check in RealDate, and FormatDateTime writes
 * the dd-mm-yy hh:nn:ss layout that ParseDateTime reads.
 */
#include "sim/TextParse.h"

#include <cstdio>

namespace sim {

namespace {

bool IsDigits(std::string_view text) {
    if (text.empty())
        return false;
    for (char c : text)
        if (c < '0' || c > '9')
            return false;
    return true;
}

int TwoDigits(std::string_view text, std::size_t at) {
    return (text[at] - '0') * 10 + (text[at + 1] - '0');
}

bool RealDate(int year, int month, int day) {
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12 || day < 1)
        return false;
    // Gregorian leap rule: 2024 is leap, 2100 is not, 2000 is.
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return day <= days[month - 1] + (month == 2 && leap ? 1 : 0);
}

} // namespace

// Keeps empty fields: "a,,b" gives three fields, a trailing separator gives an empty last one, and
// an empty text gives one empty field.
std::vector<std::string_view> SplitFields(std::string_view text, char separator) {
    std::vector<std::string_view> fields;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = text.find(separator, start);
        if (end == std::string_view::npos) {
            fields.push_back(text.substr(start));
            return fields;
        }
        fields.push_back(text.substr(start, end - start));
        start = end + 1;
    }
}

std::optional<long> ParseNumber(std::string_view text, std::size_t maxDigits) {
    // The digit cap keeps the value within long, and the default of 9 digits fits even a 32-bit
    // long.
    if (!IsDigits(text) || text.size() > maxDigits)
        return std::nullopt;
    long value = 0;
    for (char c : text)
        value = value * 10 + (c - '0');
    return value;
}

std::optional<long> ParseAmount(std::string_view text) {
    const std::size_t dot = text.find('.');
    // With no dot, substr(0, npos) takes the whole text; an empty whole part, as in ".5", fails
    // here.
    const auto whole = ParseNumber(text.substr(0, dot), 8);
    if (!whole)
        return std::nullopt;
    if (dot == std::string_view::npos)
        return *whole * 100;
    const std::string_view fraction = text.substr(dot + 1);
    if (!IsDigits(fraction) || fraction.size() > 2)
        return std::nullopt;
    // One fraction digit means tenths: "1.5" gives 100 + 50 = 150 and "1.05" gives 105, while "1."
    // has already failed because IsDigits rejects an empty fraction.
    const long cents = fraction.size() == 1 ? (fraction[0] - '0') * 10 : TwoDigits(fraction, 0);
    return *whole * 100 + cents;
}

std::optional<std::tm> ParseDateTime(std::string_view text) {
    if (text.size() != 17 || text[2] != '-' || text[5] != '-' || text[8] != ' ' || text[11] != ':' ||
        text[14] != ':')
        return std::nullopt;
    for (std::size_t at : {0u, 3u, 6u, 9u, 12u, 15u})
        if (!IsDigits(text.substr(at, 2)))
            return std::nullopt;
    std::tm when{};
    when.tm_mday = TwoDigits(text, 0);
    when.tm_mon = TwoDigits(text, 3) - 1;
    // tm_year counts from 1900, so adding 100 puts yy in 2000..2099.
    when.tm_year = 100 + TwoDigits(text, 6);
    when.tm_hour = TwoDigits(text, 9);
    when.tm_min = TwoDigits(text, 12);
    when.tm_sec = TwoDigits(text, 15);
    // -1 leaves daylight saving for mktime to work out.
    when.tm_isdst = -1;
    if (!RealDate(1900 + when.tm_year, when.tm_mon + 1, when.tm_mday) || when.tm_hour > 23 ||
        when.tm_min > 59 || when.tm_sec > 59)
        return std::nullopt;
    return when;
}

std::optional<int> ParseDdmmyy(std::string_view text) {
    if (text.size() != 6 || !IsDigits(text))
        return std::nullopt;
    const int day = TwoDigits(text, 0);
    const int month = TwoDigits(text, 2);
    const int year = TwoDigits(text, 4);
    if (!RealDate(2000 + year, month, day))
        return std::nullopt;
    // "290224" passes as a leap day and becomes 240229.
    return year * 10000 + month * 100 + day;
}

std::string FormatDateTime(const std::tm& when) {
    char text[32];
    std::snprintf(text, sizeof text, "%02d-%02d-%02d %02d:%02d:%02d", when.tm_mday, when.tm_mon + 1,
                  when.tm_year % 100, when.tm_hour, when.tm_min, when.tm_sec);
    return text;
}

} // namespace sim
