/*
 * Checks the exact bytes each request builder produces for its printer command. It also checks
 * that the result table gives every nonzero code once, each with a message template containing an
 * exclamation mark. The tax group request is built from one flag and one rate per group, a fiscal
 * memory read from a block index, and the clock write from a TDateTime.
 */
#include "protocol/Requests.h"
#include "protocol/Results.h"

#include <gtest/gtest.h>

#include <set>

namespace {

TEST(Requests, AreTheBytesThePrinterTakes) {
    EXPECT_EQ(Request::HeaderLineRead(0), "I0");
    EXPECT_EQ(Request::HeaderLineRead(9), "I9");
    // No separator between the line's digit and its text; an empty text clears the line.
    EXPECT_EQ(Request::HeaderLineWrite(3, "Hvala"), "3Hvala");
    EXPECT_EQ(Request::HeaderLineWrite(3, ""), "3");
    EXPECT_EQ(Request::IbfmWrite("\xC0\xC3", "123456"), "8,\xC0\xC3"
                                                        "123456");
    EXPECT_EQ(Request::IbfmWritten("8,\xC0\xC3"
                                   "123456"),
              "\xC0\xC3"
              "123456");
    EXPECT_EQ(Request::IbfmWritten("8,"), "");
    EXPECT_EQ(Request::PeriodicReport("010126", "310126"), "010126,310126");
    EXPECT_EQ(Request::ArticleRead(17), "R17");
    EXPECT_EQ(Request::ArticleDelete("17"), "D17");
    EXPECT_EQ(Request::ArticleProgram(TaxGroupLetter(0), 5, "Hleb"), "P\xC0"
                                                                     "5,1.00,Hleb");
    EXPECT_EQ(Request::Sale(5, false), "S5");
    EXPECT_EQ(Request::Sale(5, true), "S-5");
}

TEST(Requests, TaxGroupsWriteTheMaskThenEachRate) {
    // Nine groups: the flags become the mask 101000001, and each rate follows in group order, with
    // empty rates as empty fields.
    const bool enabled[TaxGroupCount] = {true, false, true, false, false, false, false, false, true};
    const std::string rates[TaxGroupCount] = {"20", "10", "0", "", "", "", "", "", "8"};
    EXPECT_EQ(Request::TaxGroupsWrite(enabled, rates), "02,101000001,20,10,0,,,,,,8");
}

TEST(Requests, FiscalMemoryBlocksByAddress) {
    // The address is the block index times 64, in five hex digits. Block 1 is 00040, and block
    // 2047, the last of the 2048 blocks, is 1FFC0.
    EXPECT_EQ(Request::FiscalMemoryBlock(0), "00000,64");
    EXPECT_EQ(Request::FiscalMemoryBlock(1), "00040,64");
    EXPECT_EQ(Request::FiscalMemoryBlock(FiscalMemoryBlocks - 1), "1FFC0,64");
}

TEST(Requests, ClockIsDayFirstWithATwoDigitYear) {
    TDateTime date = 0, time = 0;
    ASSERT_TRUE(TryEncodeDate(2026, 3, 4, date));
    ASSERT_TRUE(TryEncodeTime(9, 5, 7, 0, time));
    // Day, month and two-digit year, then the time, each part with a leading zero: 4 March 2026
    // 09:05:07 gives 04-03-26 09:05:07.
    EXPECT_EQ(Request::DateTimeWrite(date + time), "04-03-26 09:05:07");
}

// The set catches any code given twice. Code 99 must be present, and the table must end with the
// Greska 100 template.
TEST(Results, EveryCodeOnceWithItsOwnMessage) {
    std::set<int> codes;
    for (const ResultInfo& result : AllResults()) {
        EXPECT_NE(result.Code, 0);
        EXPECT_TRUE(codes.insert(result.Code).second) << result.Code;
        ASSERT_NE(result.Template, nullptr);
        EXPECT_NE(std::string(result.Template).find('!'), std::string::npos) << result.Code;
    }
    EXPECT_TRUE(codes.count(99));
    EXPECT_STREQ(AllResults().back().Template, "Greska 100!");
}

} // namespace
