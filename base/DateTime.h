#pragma once

#include <string>
#include <string_view>

// A date-time is a count of days since 1899-12-30 00:00; the fraction is the time of day.
using TDateTime = double;

// Builds a date from its parts; false when the parts form no valid date (years 1..9999).
bool TryEncodeDate(int year, int month, int day, TDateTime& out);
// Builds a time of day; false when the parts form no valid time.
bool TryEncodeTime(int hour, int minute, int second, int millisecond, TDateTime& out);

struct DateTimeParts {
    int Year, Month, Day, Hour, Minute, Second, Millisecond;
};
// Splits a value into its calendar parts, rounding to the nearest millisecond.
DateTimeParts DecodeDateTime(TDateTime value);

TDateTime Now();

// Formats with the patterns the program uses: "yyyy", "yy", "mm", "dd", "hh", "nn", "ss";
// "mm" right after "hh" (blanks and separators between them allowed) means minutes.
// Any other character is copied.
std::string FormatDateTime(std::string_view pattern, TDateTime value);

// The default date-time text: date and time, the date alone when the time is exactly midnight
// (and the value is at least 1), the time alone when the value is below 1.
std::string DateTimeToStr(TDateTime value);
// The time of day of a value in the long time format "h:nn:ss".
std::string TimeToStr(TDateTime value);
