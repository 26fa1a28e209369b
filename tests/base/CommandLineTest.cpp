/*
 * Checks two argument-reading helpers, each through a table of cases. OptionValue finds the value
 * of a named option at a given index and moves that index past what it took. DecimalNumber accepts
 * a string of decimal digits no longer than a given count. Each row runs as its own test, named by
 * the lambda at the end of its instantiation, so a failing row reports by name.
 */
#include "base/CommandLine.h"

#include <gtest/gtest.h>

#include <climits>
#include <optional>
#include <string>
#include <vector>

namespace {

struct OptionCase {
    const char* name;
    std::vector<const char*> args; // after the program's name; the option at argv[1]
    std::optional<std::string> value;
    // With the value in the next argument, the option sits at 1 and the value at 2, so next is 2.
    // With the equals form, or with no match, the index stays at 1.
    int next; // the index of the last argument taken
};

void PrintTo(const OptionCase& row, std::ostream* out) {
    *out << row.name;
}

class OptionValueTable : public ::testing::TestWithParam<OptionCase> {};

TEST_P(OptionValueTable, TakesTheValueAndMovesPastIt) {
    std::vector<const char*> argv{"program"};
    argv.insert(argv.end(), GetParam().args.begin(), GetParam().args.end());
    // OptionValue takes i by reference, starting at the option's index, so the test can read
    // afterwards where it stopped.
    int i = 1;
    EXPECT_EQ(OptionValue("--port", static_cast<int>(argv.size()), argv.data(), i), GetParam().value);
    EXPECT_EQ(i, GetParam().next);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OptionValueTable,
    ::testing::Values(OptionCase{"SpaceThenValue", {"--port", "COM2", "62"}, "COM2", 2},
                      OptionCase{"EqualsValue", {"--port=COM2", "62"}, "COM2", 1},
                      OptionCase{"EqualsKeepsFurtherEquals", {"--port=a=b"}, "a=b", 1},
                      OptionCase{"EqualsEmpty", {"--port=", "62"}, "", 1},
                      OptionCase{"LastWithoutValue", {"--port"}, "", 1},
                      // A value is whatever follows, as getopt takes it: "--port --demo" names a port.
                      OptionCase{"NextLooksLikeAnOption", {"--port", "--demo"}, "--demo", 2},
                      OptionCase{"EmptyNextArgument", {"--port", ""}, "", 2},
                      OptionCase{"LongerName", {"--portx", "COM2"}, std::nullopt, 1},
                      OptionCase{"LongerNameWithEquals", {"--ports=COM2"}, std::nullopt, 1},
                      OptionCase{"Prefix", {"--por", "COM2"}, std::nullopt, 1},
                      OptionCase{"OtherOption", {"--log", "x"}, std::nullopt, 1},
                      OptionCase{"Operand", {"62"}, std::nullopt, 1}),
    [](const auto& info) { return std::string(info.param.name); });

struct NumberCase {
    const char* text;
    // Every digit counts toward the limit, leading zeros included: "000062" fits in six, while
    // "0000062" has seven and is refused.
    int maxDigits;
    std::optional<int> value;
};

void PrintTo(const NumberCase& row, std::ostream* out) {
    *out << '\'' << row.text << "' in " << row.maxDigits << " digits";
}

class DecimalNumberTable : public ::testing::TestWithParam<NumberCase> {};

TEST_P(DecimalNumberTable, ReadsDigitsAloneWithinTheirCount) {
    EXPECT_EQ(DecimalNumber(GetParam().text, GetParam().maxDigits), GetParam().value);
}

// The range is checked as well as the length. "2147483648" has ten digits, within its count, yet
// exceeds INT_MAX and is refused. Twenty digits that are zeros ahead of 62 still read as 62.
INSTANTIATE_TEST_SUITE_P(
    Cases, DecimalNumberTable,
    ::testing::Values(NumberCase{"62", 6, 62}, NumberCase{"0", 1, 0}, NumberCase{"000062", 6, 62},
                      NumberCase{"999999", 6, 999999}, NumberCase{"1000000", 6, std::nullopt},
                      NumberCase{"0000062", 6, std::nullopt}, NumberCase{"", 6, std::nullopt},
                      NumberCase{"+62", 6, std::nullopt}, NumberCase{"-62", 6, std::nullopt},
                      NumberCase{" 62", 6, std::nullopt}, NumberCase{"62 ", 6, std::nullopt},
                      NumberCase{"6a", 6, std::nullopt}, NumberCase{"0x1F", 6, std::nullopt},
                      NumberCase{"\xD9\xA3", 6, std::nullopt}, NumberCase{"2147483647", 10, INT_MAX},
                      NumberCase{"2147483648", 10, std::nullopt}, NumberCase{"4294967358", 10, std::nullopt},
                      NumberCase{"99999999999999999999", 20, std::nullopt},
                      NumberCase{"00000000000000000062", 20, 62}));

} // namespace
