// Every command of the demonstration printer: reply data and refusals, one row per case.
#include "ModelFixture.h"

#include <gtest/gtest.h>

namespace {

// Expected outcome of one row. Every value except Ok stands for one specific status bit, which is
// set together with GeneralError.
enum class Expect { Ok, Syntax, NotAllowed, Unknown };

// One table row: command number, request data, expected outcome and expected reply data, which is
// empty for every refusal.
struct Case {
    int Command;
    std::string Data;
    Expect Outcome;
    std::string Reply;
};

// Found by googletest through argument lookup, so a failing row is named by its command and data
// instead of a byte dump of the struct.
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.Command << " \"" << c.Data << "\"";
}

// The number the default model holds. Command 90 ends its reply with it, and command 72 accepts it
// while command 72 with an empty or different number is refused.
const std::string Ibfm = "\xC0\xC3"
                         "001234";

// Parameterised fixture over Case rows. Each row runs against a fresh model with the fixed host
// clock.
class CommandTable : public simtest::ModelTest, public ::testing::WithParamInterface<Case> {};

TEST_P(CommandTable, RepliesOrRefusesAsDocumented) {
    const Case& c = GetParam();
    // Copies the whole state before the run, so a refused row can be compared against it
    // afterwards.
    const sim::PrinterState before = state;
    const sim::Reply reply = Run(c.Command, c.Data);
    // GeneralError must be set exactly when the row is not Ok. Each of the three lines below
    // checks that only the matching specific bit is set.
    EXPECT_EQ(reply.Status.Test(sim::status::GeneralError), c.Outcome != Expect::Ok);
    EXPECT_EQ(reply.Status.Test(sim::status::SyntaxError), c.Outcome == Expect::Syntax);
    EXPECT_EQ(reply.Status.Test(sim::status::NotAllowed), c.Outcome == Expect::NotAllowed);
    EXPECT_EQ(reply.Status.Test(sim::status::InvalidCommand), c.Outcome == Expect::Unknown);
    EXPECT_EQ(reply.Data, c.Reply);
    // Only refusals must leave the state untouched; accepted rows may change it freely, since no
    // later row sees those changes.
    if (c.Outcome != Expect::Ok)
        EXPECT_TRUE(state == before) << "a refused command changed the state";
}

// 64 bytes shown as 128 hex digits. Reading 64 bytes at 0x1FFC0 ends at 0x20000 and gives these
// digits, while 0x1FFF0 + 0x40 = 0x20030 is refused.
const std::string Hex64F(128, 'F');

// The rows pin the input limits. Command 61 needs two-digit fields and a real date and hour.
// Command 98 needs exactly nine digits. Command 83 needs a nine-character 0/1 mask, eleven fields,
// a rate for each enabled group and no rate above 100. Article numbers run from 1 to 99999. A name
// must be 1 to 32 characters with no extra comma. Command 116 needs a five-digit hex address, in
// either case, and at most 64 bytes. Command 79 needs real dates in order. Display text stops at
// 20 characters.
INSTANTIATE_TEST_SUITE_P(
    Commands, CommandTable,
    ::testing::Values(
        Case{62, "", Expect::Ok, "14-03-26 09:05:00"}, Case{62, "x", Expect::Syntax, ""},
        Case{61, "01-02-26 10:00:00", Expect::Ok, ""}, Case{61, "31-02-26 10:00:00", Expect::Syntax, ""},
        Case{61, "1-2-26 10:00:00", Expect::Syntax, ""}, Case{61, "01-02-26 24:00:00", Expect::Syntax, ""},
        Case{90, "1", Expect::Ok, "1.22SR 09NOV03 1230,BB78,00060123,0," + Ibfm},
        Case{90, "", Expect::Ok, "1.22SR 09NOV03 1230,BB78,00060123,0," + Ibfm},
        Case{90, "2", Expect::Syntax, ""}, Case{99, "", Expect::Ok, "100234567"},
        Case{98, "987654321", Expect::Ok, ""}, Case{98, "98765432", Expect::Syntax, ""},
        Case{98, "98765432A", Expect::Syntax, ""}, Case{83, "", Expect::Ok, "02,111000000"},
        Case{83, "02,110000000,18,8,,,,,,,", Expect::Ok, ""},
        Case{83, "02,110000000,18,,,,,,,,", Expect::Syntax, ""}, // enabled group without a rate
        Case{83, "02,11000000,18,8,,,,,,,", Expect::Syntax, ""}, // eight mask characters
        Case{83, "03,110000000,18,8,,,,,,,", Expect::Syntax, ""},
        Case{83, "02,110000000,18,8,,,,,,", Expect::Syntax, ""}, // ten fields
        Case{83, "02,110000000,100.01,8,,,,,,,", Expect::Syntax, ""},
        Case{83, "02,1x0000000,18,8,,,,,,,", Expect::Syntax, ""},
        Case{97, "", Expect::Ok, "20.00,10.00,0.00,0.00,0.00,0.00,0.00,0.00,0.00"},
        Case{91,
             "8,\xC0\xC3"
             "765432",
             Expect::Ok, ""},
        Case{91, "8,AG765432", Expect::Syntax, ""},
        Case{91,
             "8,\xC0\xC3"
             "76543",
             Expect::Syntax, ""},
        Case{91,
             "7,\xC0\xC3"
             "765432",
             Expect::Syntax, ""},
        Case{92, "00000000", Expect::NotAllowed, ""}, Case{92, "0000000", Expect::Syntax, ""},
        Case{72, Ibfm, Expect::Ok, ""}, Case{72, "", Expect::NotAllowed, ""},
        Case{72,
             "\xC0\xC3"
             "001235",
             Expect::NotAllowed, ""},
        Case{64, "", Expect::Ok, "0"}, Case{68, "", Expect::Ok, "4087"},
        Case{43, "I0", Expect::Ok, "DEMO PRODAVNICA"}, Case{43, "I9", Expect::Ok, ""},
        Case{43, "5" + std::string(30, 'x'), Expect::Ok, ""},
        Case{43, "5" + std::string(31, 'x'), Expect::Syntax, ""}, Case{43, "", Expect::Syntax, ""},
        Case{43, "X1", Expect::Syntax, ""}, Case{43, "I", Expect::Syntax, ""},
        Case{44, "1,1", Expect::Ok, ""}, Case{44, "1,2", Expect::Ok, ""}, Case{44, "1,3", Expect::Syntax, ""},
        Case{44, "0,1", Expect::Syntax, ""}, Case{45, "", Expect::Ok, ""}, Case{45, "1", Expect::Syntax, ""},
        Case{106, "50", Expect::Ok, ""}, Case{106, "", Expect::Syntax, ""},
        Case{106, "256", Expect::Syntax, ""}, Case{71, "", Expect::Ok, ""}, Case{74, "", Expect::Ok, ""},
        Case{76, "T", Expect::Ok, "0,0,0,0"}, Case{76, "", Expect::Syntax, ""},
        Case{103, "", Expect::Ok, "0,0,0"}, Case{69, "2", Expect::Ok, "0,0,0"},
        Case{69, "0A", Expect::Ok, "1,0,0"}, Case{69, "3", Expect::Syntax, ""},
        Case{69, "0B", Expect::Syntax, ""}, Case{69, "", Expect::Syntax, ""},
        Case{79, "010126,311226", Expect::Ok, "0"}, Case{79, ",", Expect::Syntax, ""},
        Case{79, "311226,010126", Expect::Syntax, ""}, Case{79, "300226,010326", Expect::Syntax, ""},
        Case{111, "0", Expect::Ok, "0"}, Case{111, "1", Expect::Syntax, ""},
        Case{107, "I", Expect::Ok, "3000,2997,3,32"}, Case{107, "F", Expect::Ok, "P,1,\xC0,45.00,0,Hleb"},
        Case{107, "R17", Expect::Ok, "P,17,\xC4,120.00,0,Novine"}, Case{107, "R5", Expect::Ok, "F"},
        Case{107, "R", Expect::Syntax, ""}, Case{107, "R100000", Expect::Syntax, ""},
        Case{107, "D5", Expect::NotAllowed, ""}, Case{107, "D17", Expect::Ok, ""},
        Case{107,
             "P\xC0"
             "5,1.00,5 Test artikal 5",
             Expect::Ok, ""},
        Case{107,
             "P\xC0"
             "99999,1.00,Last",
             Expect::Ok, ""},
        Case{107,
             "P\xC0"
             "100000,1.00,Too far",
             Expect::Syntax, ""},
        Case{107,
             "P\xC0"
             "0,1.00,Zero",
             Expect::Syntax, ""},
        Case{107,
             "P\xC0"
             "1,1.00,Taken",
             Expect::NotAllowed, ""},
        Case{107,
             "P\xC5"
             "5,1.00,Disabled group",
             Expect::NotAllowed, ""},
        Case{107, "PE5,1.00,Not a group letter", Expect::Syntax, ""},
        Case{107,
             "P\xC0"
             "5,1.00,",
             Expect::Syntax, ""},
        Case{107,
             "P\xC0"
             "5,1.00,a,b",
             Expect::Syntax, ""},
        Case{107,
             "P\xC0"
             "5,one,Name",
             Expect::Syntax, ""},
        Case{107,
             "P\xC0"
             "5,1.00," +
                 std::string(33, 'n'),
             Expect::Syntax, ""},
        Case{107, "X", Expect::Syntax, ""}, Case{107, "", Expect::Syntax, ""},
        Case{116, "00000,5", Expect::Ok, "4B52363030"}, Case{116, "1FFC0,64", Expect::Ok, Hex64F},
        Case{116, "1ffc0,64", Expect::Ok, Hex64F}, Case{116, "1FFF0,64", Expect::Syntax, ""},
        Case{116, "00000,65", Expect::Syntax, ""}, Case{116, "0000,64", Expect::Syntax, ""},
        Case{116, "0000G,64", Expect::Syntax, ""}, Case{35, "ABC", Expect::Ok, ""},
        Case{35, std::string(21, 'x'), Expect::Syntax, ""}, Case{47, std::string(20, 'x'), Expect::Ok, ""},
        Case{47, std::string(21, 'x'), Expect::Syntax, ""}, Case{39, "", Expect::NotAllowed, ""},
        Case{48, "1;7394,1", Expect::Ok, "1,1"}, Case{48, "1;1234,1", Expect::NotAllowed, ""},
        Case{48, "17394,1", Expect::Syntax, ""}, Case{52, "S1", Expect::NotAllowed, ""},
        Case{52, "1", Expect::Syntax, ""}, Case{53, "", Expect::NotAllowed, ""},
        Case{56, "", Expect::NotAllowed, ""}, Case{33, "", Expect::Unknown, ""},
        Case{127, "", Expect::Unknown, ""}));

} // namespace
