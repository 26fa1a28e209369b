/*
 * Checks the protocol's command table and classifiers. ClassOf sorts a command number and its data
 * into Reads, Changes or Permanent, and PermanentRecordOf names which permanent record a command
 * touches. AllCommands, FindCommand and CommandName must describe the same ordered set of 32
 * commands. A parameterised table pins single cases, and further tests check that each variant
 * listed in the table classifies as it claims.
 */
#include "protocol/Commands.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

struct ClassCase {
    int Command;
    const char* Data;
    OperationClass Class;
};

class OperationClasses : public ::testing::TestWithParam<ClassCase> {};

TEST_P(OperationClasses, FollowCommandAndData) {
    const ClassCase& c = GetParam();
    // The failure message prints command and data, since many cases share a number.
    EXPECT_EQ(ClassOf(c.Command, c.Data), c.Class) << c.Command << " \"" << c.Data << "\"";
}

using enum OperationClass;

// The same number can fall into different classes by its data. 69 "2" changes while "0A", "0" and
// "" are permanent, 43 beginning with "I" reads, and 107 with I, F, N or R reads while D, P, X or
// nothing changes.
INSTANTIATE_TEST_SUITE_P(
    Table, OperationClasses,
    ::testing::Values(ClassCase{83, "", Reads}, ClassCase{83, "02,111111111,20,10,0,0,0,0,0,0,0", Permanent},
                      ClassCase{69, "2", Changes}, ClassCase{69, "0A", Permanent},
                      ClassCase{69, "0", Permanent}, ClassCase{69, "", Permanent}, ClassCase{43, "I0", Reads},
                      ClassCase{43, "I9", Reads}, ClassCase{43, "0Prodavnica", Changes},
                      ClassCase{43, "5", Changes}, ClassCase{43, "", Changes}, ClassCase{107, "I", Reads},
                      ClassCase{107, "F", Reads}, ClassCase{107, "N", Reads}, ClassCase{107, "R17", Reads},
                      ClassCase{107, "D17", Changes},
                      ClassCase{107,
                                "P\xC0"
                                "17,1.00,Hleb",
                                Changes},
                      ClassCase{107, "", Changes}, ClassCase{107, "X", Changes},
                      ClassCase{91, "8,AB123456", Permanent}, ClassCase{92, "00000000", Permanent},
                      ClassCase{72, "", Permanent},
                      ClassCase{72,
                                "\xC0\xC3"
                                "123456",
                                Permanent},
                      ClassCase{90, "", Reads}, ClassCase{90, "1", Reads}, ClassCase{116, "00040,64", Reads},
                      ClassCase{62, "", Reads}, ClassCase{97, "", Reads}, ClassCase{74, "", Reads},
                      ClassCase{61, "24-03-26 10:15:00", Changes}, ClassCase{98, "123456789", Changes},
                      ClassCase{44, "1,1", Changes}, ClassCase{71, "", Changes}, ClassCase{52, "S1", Changes},
                      // A number the program never sends is never taken for a read.
                      ClassCase{0, "", Changes}, ClassCase{200, "", Changes}));

// Each variant's Example run through ClassOf must give the variant's Class, so the table and the
// classifier cannot drift apart.
TEST(CommandTable, EachDataFormItDescribesHasTheClassItClaims) {
    for (const CommandInfo& info : AllCommands()) {
        ASSERT_FALSE(info.Variants.empty()) << info.Number;
        for (const CommandVariant& variant : info.Variants)
            EXPECT_EQ(ClassOf(info.Number, variant.Example), variant.Class)
                << info.Number << " " << variant.Data << " (\"" << variant.Example << "\")";
    }
}

// Numbers must strictly ascend and Ids must be unique. FindCommand must return the very table
// entry, and CommandName its Name.
TEST(CommandTable, NumbersAscendOnceEachAndResolveByName) {
    int last = -1;
    std::set<std::string> ids;
    for (const CommandInfo& info : AllCommands()) {
        EXPECT_GT(info.Number, last);
        last = info.Number;
        EXPECT_TRUE(ids.insert(info.Id).second) << info.Id;
        EXPECT_EQ(FindCommand(info.Number), &info);
        ASSERT_NE(CommandName(info.Number), nullptr);
        EXPECT_STREQ(CommandName(info.Number), info.Name);
    }
    EXPECT_EQ(AllCommands().size(), 32u);
    // Numbers outside the table, including ones beyond a byte, have no name.
    for (int unknown : {-1, 0, 34, 117, 255, 256})
        EXPECT_EQ(CommandName(unknown), nullptr) << unknown;
}

// Titles are fixed strings, kept exactly: the second title of 69 keeps its trailing space, and
// Fiscalize has none at all.
TEST(CommandTable, TitlesAreTheOnesTechniciansKnowNotMadeFromTheNumber) {
    const auto titles = [](int command) {
        std::vector<std::string> list;
        for (const char* title : FindCommand(command)->Titles)
            list.push_back(title);
        return list;
    };
    EXPECT_EQ(titles(Cmd::DisplayLowerLine), std::vector<std::string>{"Komanda 47 - Display dole"});
    EXPECT_EQ(titles(Cmd::FeedPaper), (std::vector<std::string>{"Komanda 44 - Pomeranje BON papira",
                                                                "Komanda 44 - Pomeranje ZURNAL papira"}));
    EXPECT_EQ(titles(Cmd::DailyReport), (std::vector<std::string>{"Komanda 69 - Zatvaranje dana neuspesno",
                                                                  "Komanda 69 - Stampa preseka stanja "}));
    EXPECT_EQ(titles(Cmd::Articles),
              (std::vector<std::string>{"Komanda 107 - Izmena artikla", "Komanda 107I"}));
    EXPECT_EQ(titles(Cmd::Diagnostic), std::vector<std::string>{"Komanda 90"});
    EXPECT_TRUE(titles(Cmd::Fiscalize).empty());
}

// 83 names the tax rates only when it carries data. 69 names the daily closing for "0A" but not
// for "2", and 98 names no permanent record.
TEST(PermanentRecords, AreNamedByCommandAndData) {
    EXPECT_EQ(PermanentRecordOf(91, "8,AB123456"), PermanentRecord::FiscalMemoryNumber);
    EXPECT_EQ(PermanentRecordOf(92, "00000000"), PermanentRecord::FiscalMemoryNumber);
    EXPECT_EQ(PermanentRecordOf(83, "02,1"), PermanentRecord::TaxRates);
    EXPECT_EQ(PermanentRecordOf(83, ""), PermanentRecord::None);
    EXPECT_EQ(PermanentRecordOf(72, ""), PermanentRecord::Fiscalization);
    EXPECT_EQ(PermanentRecordOf(69, "0A"), PermanentRecord::DailyClosing);
    EXPECT_EQ(PermanentRecordOf(69, "2"), PermanentRecord::None);
    EXPECT_EQ(PermanentRecordOf(98, "123456789"), PermanentRecord::None);
}

} // namespace
