/*
 * Checks the reply decoders against fixed printer replies: first the comma field splitter, then
 * the decoders for diagnostics, tax groups, the tax number, the clock, receipt status, articles,
 * and replies that are kept whole. A table-driven suite covers the splitter's edges: missing
 * fields, a negative index, the twentieth field that keeps its commas, and embedded zero bytes.
 * The other tests feed whole replies and compare each decoded field. Missing or failed replies are
 * expected to decode to empty strings or to no value, not to an error.
 */
#include "protocol/Replies.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace std::string_literals;

// One splitter case: the reply, the zero-based field index asked for, and the field expected. An
// index past the end or below zero expects an empty string.
struct FieldCase {
    std::string Reply;
    int Index;
    std::string Field;
};

class ReplyFields : public ::testing::TestWithParam<FieldCase> {};

TEST_P(ReplyFields, SplitAtCommas) {
    const FieldCase& c = GetParam();
    EXPECT_EQ(ReplyFieldOf(c.Reply, c.Index), c.Field);
}

// Twenty-two fields, 0 to 21, so fields exist past the twentieth for it to swallow: index 19
// returns "19,20,21" and index 20 returns empty.
const std::string Twenty = "0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21";

INSTANTIATE_TEST_SUITE_P(Table, ReplyFields,
                         ::testing::Values(FieldCase{"a,b,c", 0, "a"}, FieldCase{"a,b,c", 2, "c"},
                                           FieldCase{"a,b,c", 3, ""}, FieldCase{"", 0, ""},
                                           FieldCase{"a,,c", 1, ""}, FieldCase{"a,b,c", -1, ""},
                                           FieldCase{"a,b,c", 20, ""},
                                           // The twentieth field keeps the rest, commas and all.
                                           FieldCase{Twenty, 18, "18"}, FieldCase{Twenty, 19, "19,20,21"},
                                           // A zero byte ends its field, not the reply.
                                           FieldCase{"ab\0x,cd"s, 0, "ab"}, FieldCase{"ab\0x,cd"s, 1, "cd"}));

// The field order is firmware, check, serial, an unlabelled field, then the IBFM. FirmwareText
// joins the first two with a comma, and IbfmDigits drops the two-byte prefix.
TEST(Diagnostic, GivesFirmwareCheckSerialAndTheCyrillicNumber) {
    // The literal is split so the hex escape ends at \xC3. Written as one literal, the digits
    // after it would be read as more hex digits of the same escape.
    const DiagnosticReply d = DecodeDiagnostic("1.20 05Mar06,A1B2,KR600123,0,\xC0\xC3"
                                               "123456,1");
    EXPECT_EQ(d.Firmware, "1.20 05Mar06");
    EXPECT_EQ(d.Check, "A1B2");
    EXPECT_EQ(d.Serial, "KR600123");
    EXPECT_EQ(d.Ibfm, "\xC0\xC3"
                      "123456");
    EXPECT_EQ(d.FirmwareText(), "1.20 05Mar06,A1B2");
    EXPECT_EQ(IbfmDigits(d.Ibfm), "123456");
}

// An empty serial field stays empty, and a two-field reply leaves the later fields empty. An empty
// reply gives all fields empty, so its FirmwareText is only the joining comma.
TEST(Diagnostic, ShortOrEmptyRepliesLeaveTheMissingFieldsEmpty) {
    const DiagnosticReply printerWithoutSerial = DecodeDiagnostic("1.20,A1B2,,0,AG000001");
    EXPECT_EQ(printerWithoutSerial.Serial, "");
    EXPECT_EQ(printerWithoutSerial.Ibfm, "AG000001");
    const DiagnosticReply shortReply = DecodeDiagnostic("1.20,A1B2");
    EXPECT_EQ(shortReply.Check, "A1B2");
    EXPECT_EQ(shortReply.Serial, "");
    EXPECT_EQ(shortReply.Ibfm, "");
    const DiagnosticReply failed = DecodeDiagnostic("");
    EXPECT_EQ(failed.Firmware, "");
    EXPECT_EQ(failed.FirmwareText(), ",");
    EXPECT_EQ(IbfmDigits(failed.Ibfm), "");
}

// Skips the first two bytes and keeps at most six after them: "AG1234567" gives "123456", "AG12"
// gives "12", and two bytes or fewer give nothing.
TEST(Diagnostic, DigitsOfAnIbfmAreWhatFollowsThePrefix) {
    EXPECT_EQ(IbfmDigits("AG1234567"), "123456");
    EXPECT_EQ(IbfmDigits("AG12"), "12");
    EXPECT_EQ(IbfmDigits("AG"), "");
    EXPECT_EQ(IbfmDigits(""), "");
}

// The mask is field 1 of the reply, one character per group from group 0. A group counts as
// enabled only when its index falls inside the mask and its character is 1. Group 9 of a
// nine-character mask, and group -1, are off.
TEST(TaxGroups, MaskAndRatesByGroup) {
    const std::string_view mask = DecodeTaxMask("0,110000001");
    EXPECT_EQ(mask, "110000001");
    EXPECT_TRUE(TaxGroupEnabled(mask, 0));
    EXPECT_TRUE(TaxGroupEnabled(mask, 1));
    EXPECT_FALSE(TaxGroupEnabled(mask, 2));
    EXPECT_TRUE(TaxGroupEnabled(mask, 8));
    EXPECT_FALSE(TaxGroupEnabled(mask, 9));
    EXPECT_FALSE(TaxGroupEnabled(mask, -1));
    // A failed read has no mask: every group off, not an error.
    EXPECT_FALSE(TaxGroupEnabled(DecodeTaxMask(""), 0));
    EXPECT_FALSE(TaxGroupEnabled(DecodeTaxMask("0,11"), 2));

    // DecodeTaxRate takes the group's field from the rates reply, so group 8 of a three-field
    // reply is empty.
    const std::string rates = "20.00,10.00,0.00";
    EXPECT_EQ(DecodeTaxRate(rates, 0), "20.00");
    EXPECT_EQ(DecodeTaxRate(rates, 2), "0.00");
    EXPECT_EQ(DecodeTaxRate(rates, 8), "");
}

// The tax number is the first field cut to nine bytes: thirteen digits keep nine, and "12345,x"
// stops at the comma.
TEST(TaxNumber, KeepsNineBytes) {
    EXPECT_EQ(DecodeTaxNumber("1234567890123"), "123456789");
    EXPECT_EQ(DecodeTaxNumber("12345,x"), "12345");
    EXPECT_EQ(DecodeTaxNumber(""), "");
}

// The clock reads as dd-mm-yy hh:mm:ss, so "24-03-26 10:15:07" is 24 March 2026. A missing time,
// an impossible date such as 31 February, an hour of 25, or plain text give no value.
TEST(DateTime, ReadsThePrintersClockOrNothing) {
    TDateTime expected = 0, time = 0;
    ASSERT_TRUE(TryEncodeDate(2026, 3, 24, expected));
    ASSERT_TRUE(TryEncodeTime(10, 15, 7, 0, time));
    const auto read = DecodeDateTime("24-03-26 10:15:07");
    ASSERT_TRUE(read);
    EXPECT_DOUBLE_EQ(*read, expected + time);
    for (const char* bad : {"", "24-03-26", "31-02-26 10:00:00", "24-03-26 25:00:00", "bez sata"})
        EXPECT_FALSE(DecodeDateTime(bad)) << bad;
}

// Fields come in the order open flag, counter, then two amounts. A one-field reply leaves the
// amounts empty, and the paid reply keeps only its first field.
TEST(ReceiptStatus, FieldsInOrder) {
    const ReceiptStatusReply status = DecodeReceiptStatus("1,12,1500,300");
    EXPECT_EQ(status.Open, "1");
    EXPECT_EQ(status.Counter, "12");
    EXPECT_EQ(status.AmountA, "1500");
    EXPECT_EQ(status.AmountB, "300");
    EXPECT_EQ(DecodeReceiptStatus("0").AmountB, "");
    EXPECT_EQ(DecodeReceiptPaid("1,0"), "1");
}

// The article count is field 2 of its reply. An article reply starts with P for a programmed
// article or F for none. Its number is field 1, and Data holds the fields after it, so Data[2] is
// field 4.
TEST(Articles, CountWalkAndRead) {
    EXPECT_EQ(DecodeArticleCount("P,2000,17"), "17");
    EXPECT_EQ(DecodeArticleCount("P"), "");
    const ArticleReply article = DecodeArticle("P,12,\xC0,1.00,Hleb,3");
    EXPECT_TRUE(article.Programmed());
    EXPECT_FALSE(article.NoArticle());
    EXPECT_EQ(article.Number, "12");
    EXPECT_EQ(article.Data[0], "\xC0");
    EXPECT_EQ(article.Data[2], "Hleb");
    EXPECT_EQ(article.Data[3], "3");
    EXPECT_TRUE(DecodeArticle("F").NoArticle());
    EXPECT_EQ(DecodeArticle("F").Number, "");
    // A failed exchange is neither an article nor the end of the table.
    EXPECT_FALSE(DecodeArticle("").NoArticle());
    EXPECT_FALSE(DecodeArticle("").Programmed());
}

// Both decoders return the reply whole, commas and zero bytes included. The std::string literals
// are what keep the zero bytes inside the test strings.
TEST(WholeReplies, KeepEveryByte) {
    const std::string line = "Hvala, dodjite\0opet"s;
    EXPECT_EQ(DecodeHeaderLine(line), line);
    const std::string block = "00FF\0\x01,AB"s;
    EXPECT_EQ(DecodeFiscalMemoryBlock(block), block);
}

} // namespace
