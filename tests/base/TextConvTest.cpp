/*
 * Tests the text-to-number helpers: the lenient IntOfText, the strict TryStrToInt and StrToInt,
 * the currency parsers that hold an amount as an integer scaled by 10000, and CurrDiv100. Each Try
 * function's output is seeded with -99 and must stay unchanged for an invalid row, so it may be
 * written only on success. The throwing forms are checked for the exception's exact message.
 */
#include "base/TextConv.h"

#include "base/Exception.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

namespace {

struct IntCase {
    std::string text;
    int value;
};

void PrintTo(const IntCase& row, std::ostream* out) {
    *out << '\'' << row.text << '\'';
}

class IntOfTextTable : public ::testing::TestWithParam<IntCase> {};

TEST_P(IntOfTextTable, ReadsTheLeadingInteger) {
    EXPECT_EQ(IntOfText(GetParam().text), GetParam().value);
}

// IntOfText skips leading whitespace and takes an optional sign with the digits right after it. It
// stops at the first other character and clamps to INT_MAX or INT_MIN. When no digit follows the
// sign directly, as in " - 5", the result is 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, IntOfTextTable,
    ::testing::Values(IntCase{"1234", 1234}, IntCase{"  -17", -17}, IntCase{"\t+8", 8}, IntCase{"12abc", 12},
                      IntCase{"3,4", 3}, IntCase{"007", 7}, IntCase{"", 0}, IntCase{"abc", 0},
                      IntCase{"-", 0}, IntCase{" - 5", 0}, IntCase{"2147483647", INT_MAX},
                      IntCase{"2147483648", INT_MAX}, IntCase{"99999999999999999999", INT_MAX},
                      IntCase{"-2147483648", INT_MIN}, IntCase{"-99999999999", INT_MIN}));

struct StrictCase {
    std::string text;
    bool valid;
    int value;
};

void PrintTo(const StrictCase& row, std::ostream* out) {
    *out << '\'' << row.text << '\'';
}

class TryStrToIntTable : public ::testing::TestWithParam<StrictCase> {};

TEST_P(TryStrToIntTable, AcceptsOnlyAWholeInteger) {
    int value = -99;
    EXPECT_EQ(TryStrToInt(GetParam().text, value), GetParam().valid);
    EXPECT_EQ(value, GetParam().valid ? GetParam().value : -99);
}

// TryStrToInt allows leading spaces but not a tab, and nothing after the digits, so "12 " and
// "\t1" fail. Values outside int fail rather than clamp.
INSTANTIATE_TEST_SUITE_P(
    Cases, TryStrToIntTable,
    ::testing::Values(StrictCase{"007", true, 7}, StrictCase{"  42", true, 42}, StrictCase{"-5", true, -5},
                      StrictCase{"+5", true, 5}, StrictCase{"2147483647", true, INT_MAX},
                      StrictCase{"-2147483648", true, INT_MIN}, StrictCase{"", false, 0},
                      StrictCase{"   ", false, 0}, StrictCase{"-", false, 0}, StrictCase{"12 ", false, 0},
                      StrictCase{"1a", false, 0}, StrictCase{"1.0", false, 0}, StrictCase{"\t1", false, 0},
                      StrictCase{"2147483648", false, 0}, StrictCase{"-2147483649", false, 0},
                      StrictCase{"99999999999999999999", false, 0}));

TEST(StrToInt, RaisesTheFrameworkTextForAnInvalidInteger) {
    EXPECT_EQ(StrToInt(" -12"), -12);
    try {
        StrToInt("12x");
        FAIL() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "'12x' is not a valid integer value");
    }
}

struct CurrCase {
    std::string text;
    bool valid;
    Currency value;
};

void PrintTo(const CurrCase& row, std::ostream* out) {
    *out << '\'' << row.text << '\'';
}

class StrToCurrTable : public ::testing::TestWithParam<CurrCase> {};

TEST_P(StrToCurrTable, ScalesByTenThousand) {
    Currency value = -99;
    EXPECT_EQ(TryStrToCurr(GetParam().text, value), GetParam().valid);
    EXPECT_EQ(value, GetParam().valid ? GetParam().value : -99);
}

// At the fifth decimal place the rows show rounding of halves to even. 1.00005 is 10000.5 units
// and gives 10000, and 1.00015 is 10001.5 units and gives 10002. 1.000051 is past the half and
// gives 10001. 1e15 would need 1e19 units, beyond LLONG_MAX, so it is refused. Unlike TryStrToInt,
// spaces after the number are accepted.
INSTANTIATE_TEST_SUITE_P(
    Cases, StrToCurrTable,
    ::testing::Values(CurrCase{"1234", true, 12340000}, CurrCase{"12.34", true, 123400},
                      CurrCase{"-5", true, -50000}, CurrCase{"+0.5", true, 5000}, CurrCase{".5", true, 5000},
                      CurrCase{"5.", true, 50000}, CurrCase{" 7 ", true, 70000}, CurrCase{"0", true, 0},
                      CurrCase{"-0", true, 0}, CurrCase{"1.5E3", true, 15000000},
                      CurrCase{"25e-2", true, 2500}, CurrCase{"1.00005", true, 10000},
                      CurrCase{"1.00015", true, 10002}, CurrCase{"1.000051", true, 10001},
                      CurrCase{"-1.00005", true, -10000}, CurrCase{"0.00004", true, 0},
                      CurrCase{"1e-100000000", true, 0}, CurrCase{"922337203685477.5807", true, LLONG_MAX},
                      CurrCase{"-922337203685477.5808", true, LLONG_MIN},
                      CurrCase{"922337203685477.5808", false, 0}, CurrCase{"1e15", false, 0},
                      CurrCase{"1e100000000", false, 0}, CurrCase{"", false, 0}, CurrCase{"  ", false, 0},
                      CurrCase{".", false, 0}, CurrCase{"-", false, 0}, CurrCase{"abc", false, 0},
                      CurrCase{"12,34", false, 0}, CurrCase{"1e", false, 0}, CurrCase{"1.2.3", false, 0},
                      CurrCase{"12x", false, 0}));

TEST(StrToCurr, RaisesTheFrameworkTextForAnInvalidAmount) {
    EXPECT_EQ(StrToCurr("250"), 2500000);
    // Both the empty text and a text starting with a letter must throw. The message quotes the
    // text exactly, even when it is empty.
    for (const std::string text : {"", "x1"}) {
        try {
            StrToCurr(text);
            FAIL() << "no exception for '" << text << "'";
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), "'" + text + "' is not a valid floating point value");
        }
    }
}

// 12399 units divided by 100 gives 123, and -12399 gives -123: the remainder is dropped toward
// zero for either sign.
TEST(CurrDiv100, TruncatesTowardZero) {
    const struct {
        Currency amount;
        Currency expected;
    } cases[] = {{12340000, 123400},
                 {2500000, 25000},
                 {12399, 123},
                 {-12399, -123},
                 {99, 0},
                 {-99, 0},
                 {LLONG_MAX, LLONG_MAX / 100},
                 {LLONG_MIN, LLONG_MIN / 100}};
    for (const auto& c : cases)
        EXPECT_EQ(CurrDiv100(c.amount), c.expected) << c.amount;
}

TEST(CurrDiv100, FieldOf1234GivesTwelveThirtyFour) {
    // 1234 scales to 12340000, and dividing by 100 gives 123400, which is the scaled form of
    // 12.34.
    EXPECT_EQ(CurrDiv100(StrToCurr("1234")), StrToCurr("12.34"));
}

} // namespace
