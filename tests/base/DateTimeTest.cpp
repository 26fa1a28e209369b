/*
 * Tests the date and time helpers, where a value counts whole days since 30 December 1899 and its
 * fraction is the time of day. At builds every value from its parts through TryEncodeDate and
 * TryEncodeTime, so each check also exercises the encoders.
 */
#include "base/DateTime.h"

#include <gtest/gtest.h>

namespace {

// A refused part records a failure but does not stop the test; the sum is still returned.
TDateTime At(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
    TDateTime date = 0, time = 0;
    EXPECT_TRUE(TryEncodeDate(y, mo, d, date));
    EXPECT_TRUE(TryEncodeTime(h, mi, s, 0, time));
    return date + time;
}

TEST(DateTime, DaysCountFrom1899_12_30) {
    EXPECT_EQ(At(1899, 12, 30), 0.0);
    EXPECT_EQ(At(1900, 1, 1), 2.0);
    EXPECT_EQ(At(2000, 1, 1), 36526.0);
    EXPECT_EQ(At(2006, 12, 7), 39058.0);
    // One day before the epoch is -1, so earlier dates encode as negative numbers.
    EXPECT_EQ(At(1899, 12, 29), -1.0);
}

TEST(DateTime, InvalidPartsAreRefused) {
    TDateTime v = 0;
    EXPECT_FALSE(TryEncodeDate(2006, 2, 31, v));
    EXPECT_FALSE(TryEncodeDate(2006, 2, 29, v));
    EXPECT_TRUE(TryEncodeDate(2004, 2, 29, v));
    // 1900 is divisible by 100 but not by 400, so it has no 29 February, while 2000 has one.
    EXPECT_FALSE(TryEncodeDate(1900, 2, 29, v));
    EXPECT_TRUE(TryEncodeDate(2000, 2, 29, v));
    EXPECT_FALSE(TryEncodeDate(2006, 13, 1, v));
    EXPECT_FALSE(TryEncodeDate(2006, 0, 1, v));
    EXPECT_FALSE(TryEncodeTime(24, 0, 0, 0, v));
    EXPECT_FALSE(TryEncodeTime(10, 60, 0, 0, v));
    EXPECT_FALSE(TryEncodeTime(10, 0, 60, 0, v));
    EXPECT_FALSE(TryEncodeTime(-1, 0, 0, 0, v));
}

TEST(DateTime, PatternsFormatEveryPart) {
    const TDateTime v = At(2006, 3, 14, 9, 5, 7);
    const std::pair<const char*, const char*> cases[] = {
        {"dd.mm.yyyy hh:nn:ss", "14.03.2006 09:05:07"},
        {"dd-mm-yy hh:nn:ss", "14-03-06 09:05:07"},
        {"yyyy-mm-dd hh:nn:ss", "2006-03-14 09:05:07"},
        {"yyyy-mm-dd hh:mm:ss", "2006-03-14 09:05:07"},
        {"dd", "14"},
        {"mm", "03"},
        {"yy", "06"},
        {"hh", "09"},
        {"nn", "05"},
        {"ss", "07"},
    };
    for (auto [pattern, text] : cases)
        EXPECT_EQ(FormatDateTime(pattern, v), text) << pattern;
    EXPECT_EQ(FormatDateTime("dd.mm.yyyy hh:nn:ss", 0), "30.12.1899 00:00:00");
}

TEST(DateTime, PartsRoundToTheNearestMillisecond) {
    // 0.9996 s past 23:59:59 is 999.6 ms, which rounds to 1000. The decoder must carry that into
    // the seconds rather than report a millisecond of 1000. With 0.9999 s, the carry runs on into
    // the next year.
    const TDateTime v = At(2026, 12, 31, 23, 59, 59) + 0.9996 / 86400.0;
    const auto p = DecodeDateTime(v);
    EXPECT_LT(p.Millisecond, 1000);
    EXPECT_EQ(FormatDateTime("yyyy-mm-dd hh:nn:ss", At(2026, 12, 31, 23, 59, 59) + 0.9999 / 86400.0),
              "2027-01-01 00:00:00");
}

TEST(DateTime, DefaultTextShowsDateTimeDateOrTime) {
    EXPECT_EQ(DateTimeToStr(At(2006, 12, 7, 15, 4, 5)), "07.12.2006 15:04:05");
    EXPECT_EQ(DateTimeToStr(At(2006, 12, 7)), "07.12.2006");
    // A zero date part prints only the time, with the hour unpadded; a zero fraction prints only
    // the date.
    EXPECT_EQ(DateTimeToStr(0), "0:00:00");
    EXPECT_EQ(DateTimeToStr(0.5), "12:00:00");
    EXPECT_EQ(TimeToStr(1.0 / 24), "1:00:00");
}

TEST(DateTime, NowIsTheLocalClock) {
    const TDateTime before = Now();
    EXPECT_GT(before, At(2020, 1, 1));
    EXPECT_GE(Now(), before);
}

} // namespace
