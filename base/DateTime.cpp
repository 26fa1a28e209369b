/*
 * Implements the day-count date-time on a proleptic Gregorian day number counted from 0001-01-01.
 * Encoding totals the days and subtracts DaysToOrigin. Decoding adds it back and peels off 400-,
 * 100-, 4- and 1-year cycles. FormatDateTime, TimeToStr and DateTimeToStr all decode through
 * DecodeDateTime, so they share its millisecond rounding and day carry. Now encodes the local
 * wall-clock time with the same two builders.
 */
#include "base/DateTime.h"

#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>

namespace {

constexpr long long MsPerDay = 24LL * 60 * 60 * 1000;
// Days from 0001-01-01 to 1899-12-30, the origin of the count.
constexpr long long DaysToOrigin = 693593;

bool IsLeap(int year) {
    return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

int DaysInMonth(int year, int month) {
    static const int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && IsLeap(year) ? 29 : days[month - 1];
}

// Days since 0001-01-01 of a valid date.
long long DayNumber(int year, int month, int day) {
    long long y = year - 1;
    // This adds the days of all earlier years, leap days included. For 2000-01-01, y = 1999:
    // 729635 + 499 - 19 + 4 = 730119, and 730119 - 693593 = 36526.
    long long n = y * 365 + y / 4 - y / 100 + y / 400;
    for (int m = 1; m < month; ++m)
        n += DaysInMonth(year, m);
    return n + day - 1;
}

void CivilFromDayNumber(long long n, int& year, int& month, int& day) {
    // 400-year cycles of 146097 days, then centuries, 4-year cycles and years.
    long long y400 = n / 146097;
    n %= 146097;
    long long y100 = n / 36524;
    // Only the last day of a 400-year cycle (n = 146096) gives 4. Clamping keeps it as day 36524
    // of the fourth century, the leap day of year 400.
    if (y100 == 4)
        y100 = 3;
    n -= y100 * 36524;
    long long y4 = n / 1461;
    n %= 1461;
    long long y1 = n / 365;
    // Likewise, n = 1460 is 31 December of the cycle's leap year: y1 becomes 3 and n becomes 365,
    // its 366th day.
    if (y1 == 4)
        y1 = 3;
    n -= y1 * 365;
    year = static_cast<int>(y400 * 400 + y100 * 100 + y4 * 4 + y1 + 1);
    month = 1;
    while (n >= DaysInMonth(year, month)) {
        n -= DaysInMonth(year, month);
        ++month;
    }
    day = static_cast<int>(n) + 1;
}

std::string TwoDigits(int v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d", v);
    return buf;
}

} // namespace

bool TryEncodeDate(int year, int month, int day, TDateTime& out) {
    // day is checked against the month's real length, so 29 February passes only in a leap year.
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month))
        return false;
    out = static_cast<double>(DayNumber(year, month, day) - DaysToOrigin);
    return true;
}

bool TryEncodeTime(int hour, int minute, int second, int millisecond, TDateTime& out) {
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 || millisecond < 0 ||
        millisecond > 999)
        return false;
    // For example, 12:00:00.000 gives 43200000 / 86400000 = 0.5.
    out = (((hour * 60.0 + minute) * 60.0 + second) * 1000.0 + millisecond) / MsPerDay;
    return true;
}

DateTimeParts DecodeDateTime(TDateTime value) {
    // Whole days count from the origin; the fraction's sign does not follow the days' sign,
    // so the time of day is read from the absolute fraction, as the framework does.
    long long days = static_cast<long long>(std::trunc(value));
    // For example, -1.25 gives days = -1 and a fraction of 0.25, which is 21600000 ms. That is
    // 1899-12-29 06:00.
    long long ms = std::llround(std::fabs(value - static_cast<double>(days)) * MsPerDay);
    // Rounding can reach a full day: 0.9999999999 × 86400000 rounds to 86400000. That midnight is
    // carried to the next day, away from zero.
    if (ms >= MsPerDay) {
        ms -= MsPerDay;
        days += value < 0 ? -1 : 1;
    }
    DateTimeParts p{};
    CivilFromDayNumber(days + DaysToOrigin, p.Year, p.Month, p.Day);
    p.Hour = static_cast<int>(ms / 3600000);
    p.Minute = static_cast<int>(ms / 60000 % 60);
    p.Second = static_cast<int>(ms / 1000 % 60);
    p.Millisecond = static_cast<int>(ms % 1000);
    return p;
}

TDateTime Now() {
    using namespace std::chrono;
    auto now = system_clock::now();
    std::time_t t = system_clock::to_time_t(now);
    std::tm local{};
    localtime_r(&t, &local);
    // The tm fields hold whole seconds, so the milliseconds come from the epoch count modulo 1000.
    int ms = static_cast<int>(duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000);
    TDateTime date = 0, time = 0;
    TryEncodeDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, date);
    TryEncodeTime(local.tm_hour, local.tm_min, local.tm_sec, ms, time);
    return date + time;
}

std::string FormatDateTime(std::string_view pattern, TDateTime value) {
    const DateTimeParts p = DecodeDateTime(value);
    std::string out;
    bool afterHour = false; // an "mm" following "hh" is minutes
    size_t i = 0;
    auto starts = [&](std::string_view token) { return pattern.substr(i, token.size()) == token; };
    while (i < pattern.size()) {
        // Tokens are tried longest first, so "yyyy" is never read as two "yy".
        if (starts("yyyy")) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "%04d", p.Year);
            out += buf;
            i += 4;
            afterHour = false;
        } else if (starts("yy")) {
            out += TwoDigits(p.Year % 100);
            i += 2;
            afterHour = false;
        } else if (starts("mm")) {
            out += TwoDigits(afterHour ? p.Minute : p.Month);
            i += 2;
            afterHour = false;
        } else if (starts("dd")) {
            out += TwoDigits(p.Day);
            i += 2;
            afterHour = false;
        } else if (starts("hh")) {
            out += TwoDigits(p.Hour);
            i += 2;
            afterHour = true;
        } else if (starts("nn")) {
            out += TwoDigits(p.Minute);
            i += 2;
            afterHour = false;
        } else if (starts("ss")) {
            out += TwoDigits(p.Second);
            i += 2;
            afterHour = false;
        } else {
            // This copies one byte, including a lone letter such as "m" or "y".
            out += pattern[i++];
        }
    }
    return out;
}

std::string TimeToStr(TDateTime value) {
    const DateTimeParts p = DecodeDateTime(value);
    char buf[32];
    // %d leaves the hour unpadded, as in 9:05:00.
    std::snprintf(buf, sizeof buf, "%d:%02d:%02d", p.Hour, p.Minute, p.Second);
    return buf;
}

std::string DateTimeToStr(TDateTime value) {
    // The origin day and every negative value print the time only.
    if (value < 1)
        return TimeToStr(value);
    const std::string date = FormatDateTime("dd.mm.yyyy", value);
    const DateTimeParts p = DecodeDateTime(value);
    // The midnight test uses the rounded parts, so a value a fraction of a millisecond before
    // midnight also prints as a bare date.
    if (p.Hour == 0 && p.Minute == 0 && p.Second == 0 && p.Millisecond == 0)
        return date;
    return date + " " + TimeToStr(value);
}
