/*
 * Checks the helpers behind the article list: TaxGroupLetter turns a group number into its letter
 * byte, ArticleListValue quotes a field of a list line, and FirstActiveTaxGroup reads the
 * printer's group mask with command 83 and returns the first active group or raises an Exception.
 * The mask cases set the simulated printer's state directly before the call.
 */
#include "ArticlesFixture.h"

#include "base/Exception.h"
#include "operations/ArticleTable.h"
#include "windowbase/TaxGroupBox.h"

// Groups 0 to 8 each have their own letter byte; 9 and any number out of range, negative or large,
// give 'E'.
TEST(TaxGroupLetter, NineCyrillicLettersThenLatinE) {
    const std::pair<int, char> cases[] = {{0, '\xC0'}, {1, '\xC3'}, {2, '\xC4'}, {3, '\x80'},
                                          {4, '\xC5'}, {5, '\xC6'}, {6, '\xC8'}, {7, '\xA3'},
                                          {8, '\xCA'}, {9, 'E'},    {-1, 'E'},   {100, 'E'}};
    for (const auto& [group, letter] : cases)
        EXPECT_EQ(TaxGroupLetter(group), letter) << "group " << group;
}

// A value is quoted when it holds a space, comma, quote, tab or other control byte, and inner
// quotes are doubled, so a lone quote becomes four; an empty value stays unquoted.
TEST(ArticleListValue, QuotesWhatWouldBreakTheLine) {
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},
        {"Hleb", "Hleb"},
        {"99.90", "99.90"},
        {"\xC0", "\xC0"}, // a Cyrillic letter byte is no control character
        {"Mleko 1l", "\"Mleko 1l\""},
        {"Kafa,200g", "\"Kafa,200g\""},
        {"Sok \"Jabuka\"", "\"Sok \"\"Jabuka\"\"\""},
        {"\"", "\"\"\"\""},
        {"Tab\there", "\"Tab\there\""},
        {std::string("\x1F"), "\"\x1F\""},
        {" ", "\" \""},
    };
    for (const auto& [value, written] : cases)
        EXPECT_EQ(ArticleListValue(value), written) << "value " << value;
}

namespace {

struct MaskCase {
    const char* mask;
    int group; // -1: raises
    const char* failure;
};

void PrintTo(const MaskCase& c, std::ostream* os) {
    *os << '"' << c.mask << '"';
}

// The place of the first '1' is the group, so "001100000" gives 2 and a tenth digit gives 9; a
// mask with no '1', empty included, raises.
const MaskCase MaskCases[] = {
    {"111000000", 0, ""},
    {"001100000", 2, ""},
    {"000000001", 8, ""},
    {"0000000001", 9, ""},
    {"000000000", -1, "Nije aktivna nijedna poreska grupa"},
    {"", -1, "Nije aktivna nijedna poreska grupa"},
};

} // namespace

class FirstActiveGroup : public ArticlesTest, public ::testing::WithParamInterface<MaskCase> {};

TEST_P(FirstActiveGroup, IsTheFirstOneInTheMask) {
    const MaskCase& c = GetParam();
    printer.WithModel([&](sim::PrinterModel& m) { m.State().GroupMask = c.mask; });
    try {
        EXPECT_EQ(FirstActiveTaxGroup(fp->Record()), c.group);
        // Reached only when nothing was raised, so a row expecting a failure fails here.
        EXPECT_GE(c.group, 0) << "no failure raised";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), c.failure);
    }
    // Returning or raising, exactly one command 83 exchange is made.
    EXPECT_EQ(Received(), (Sent{{83, ""}}));
}

INSTANTIATE_TEST_SUITE_P(Masks, FirstActiveGroup, ::testing::ValuesIn(MaskCases));

// A mask that never arrived says nothing about the tax groups: the failure of the exchange is
// what the technician needs to see.
TEST_F(ArticlesTest, AMissingMaskRaisesTheFailureOfTheExchange) {
    printer.faults().BadChecksum(4);
    try {
        FirstActiveTaxGroup(fp->Record());
        FAIL() << "no failure raised";
    } catch (const Exception& e) {
        // The failure of the exchange itself must come out, not the message about no active group.
        EXPECT_EQ(e.Message(), "Komanda 83\nStampac vraca nekonzistentne podatke!\n\nStatus: 000000000000");
    }
}
