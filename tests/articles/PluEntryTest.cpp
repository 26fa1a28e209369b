/*
 * Drives the PLU entry window both directly and through menu entries 4 and 5, which read or sell
 * the article typed into it, over a simulated printer holding article 7. The checks cover which
 * keys reach the field, that each showing starts empty, which request each typed number becomes,
 * and which box a read shows for a present, a missing or an unreadable article.
 */
#include "ArticlesFixture.h"

#include <QLineEdit>

TEST_F(ArticlesTest, PluEntryTakesDigitsAndBackspaceEnterIsOkEscIsCancel) {
    QString typed;
    OnNextModal([&](QWidget* w) {
        ASSERT_EQ(w, plu.get());
        // Letters, dots, spaces and the minus sign are dropped, and Backspace then removes the 6,
        // so the field ends as "1234".
        TypeText(w, "a1.2 b3-456");
        PressKey(w, Qt::Key_Backspace);
        typed = plu->EditPLU->text();
        PressKey(w, Qt::Key_Return);
    });
    // The "99" set before showing is gone, since the typed result has nothing in front of "1234";
    // the second showing checks the same after text was typed.
    plu->EditPLU->setText("99");
    EXPECT_EQ(plu->ShowModal(), mrOk);
    EXPECT_EQ(typed, "1234");

    QString shown;
    OnNextModal([&](QWidget* w) {
        shown = plu->EditPLU->text();
        TypeText(w, "7");
        PressKey(w, Qt::Key_Escape);
    });
    EXPECT_EQ(plu->ShowModal(), mrCancel);
    EXPECT_EQ(shown, "");
    EXPECT_TRUE(Received().empty());
}

namespace {

struct PluCase {
    const char* name;
    char entry;
    const char* typed;
    int closeKey;
    std::vector<std::pair<int, std::string>> sent;
    size_t boxes;
};

void PrintTo(const PluCase& c, std::ostream* os) {
    *os << c.name;
}

// "007" is sent as R7 or S7; a cancelled or empty entry sends nothing and shows no box, while a
// read shows its one reply box.
const PluCase PluCases[] = {
    {"ReadLeadingZeros", '4', "007", Qt::Key_Return, {{107, "R7"}}, 1},
    {"SellLeadingZeros",
     '5',
     "007",
     Qt::Key_Return,
     {{62, ""}, {48, "1;7394,1"}, {52, "S7"}, {52, "S-7"}, {53, ""}, {56, ""}},
     0},
    {"ReadCancelled", '4', "7", Qt::Key_Escape, {}, 0},
    {"SellCancelled", '5', "7", Qt::Key_Escape, {}, 0},
    {"ReadNothingTyped", '4', "", Qt::Key_Return, {}, 0},
    {"SellNothingTyped", '5', "", Qt::Key_Return, {}, 0},
};

} // namespace

class PluEntry : public ArticlesTest, public ::testing::WithParamInterface<PluCase> {};

TEST_P(PluEntry, TheTypedNumberIsSentWithoutLeadingZeros) {
    const PluCase& c = GetParam();
    HoldArticles(TableOf({7}));
    OnNextModal([&](QWidget* w) {
        TypeText(w, c.typed);
        PressKey(w, c.closeKey);
    });
    PressMenuKey(c.entry);
    // A sale is kept in the record, which reads the identity after the display check.
    Sent expected = c.sent;
    // Only the sale that goes through has 48 as its second request, so only that case gets the
    // identity read inserted.
    if (expected.size() > 1 && expected[1].first == 48)
        expected.insert(expected.begin() + 1, {90, ""});
    EXPECT_EQ(Received(), expected);
    EXPECT_EQ(dialogs.Boxes().size(), c.boxes);
}

INSTANTIATE_TEST_SUITE_P(Entries, PluEntry, ::testing::ValuesIn(PluCases),
                         [](const auto& info) { return std::string(info.param.name); });

namespace {

struct ReadCase {
    const char* name;
    int badReplies; // replies spoiled by a wrong checksum
    const char* typed;
    BoxKind kind;
    QString text;
};

void PrintTo(const ReadCase& c, std::ostream* os) {
    *os << c.name;
}

// Present shows the reply text just as the printer gives it; Missing shows the printer's "F" for
// 8, which is not in the table; Failed spoils four replies and ends in an error box.
const ReadCase ReadCases[] = {
    {"Present", 0, "7", BoxKind::Information, QString::fromUtf8("P,7,А,1.00,0,Artikal 7")},
    {"Missing", 0, "8", BoxKind::Information, "F"},
    {"Failed", 4, "7", BoxKind::Error, "Stampac vraca nekonzistentne podatke!\n\nStatus: 000000000000"},
};

} // namespace

class ReadOne : public ArticlesTest, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(ReadOne, ShowsTheWholeReplyOrTheFailure) {
    const ReadCase& c = GetParam();
    HoldArticles(TableOf({7}));
    printer.faults().BadChecksum(c.badReplies);
    OnNextModal([&](QWidget* w) {
        TypeText(w, c.typed);
        PressKey(w, Qt::Key_Return);
    });
    PressMenuKey('4');
    ASSERT_EQ(dialogs.Boxes().size(), 1u);
    EXPECT_EQ(dialogs.Boxes()[0].kind, c.kind);
    EXPECT_EQ(dialogs.Boxes()[0].text, c.text);
}

INSTANTIATE_TEST_SUITE_P(Replies, ReadOne, ::testing::ValuesIn(ReadCases),
                         [](const auto& info) { return std::string(info.param.name); });
