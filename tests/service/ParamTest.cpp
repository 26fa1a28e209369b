/*
 * Drives the period window with typed keys and checks both date fields, whether the window stayed
 * open, where the focus is, and what ShowModal returns. Each field takes up to six digits. Enter
 * in the first field moves to the second, Enter in the second closes with OK, Esc cancels, and
 * Backspace empties the focused field. The window sends nothing to the printer.
 */
#include "ServiceFixture.h"

namespace {

// What the period window holds once the keys have been pressed on it.
struct Seen {
    QString od, to;
    bool open = false;
    bool focusOnDo = false;
};

struct KeyCase {
    const char* name;
    std::string keys;
    Seen expected;
    int result;
};

class PeriodKeys : public ServiceTest, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(PeriodKeys, FillTheFieldsAndCloseTheWindowAsTheKeyTableSays) {
    const auto& c = GetParam();
    Seen seen;
    // Runs inside ShowModal's loop. A window the keys left open is closed here so that ShowModal
    // returns, which it does with Cancel.
    OnNextModal([&](QWidget* w) {
        Press(w, c.keys);
        seen = {param->LEditOd->Text(), param->LEditDo->Text(), param->isVisible(),
                param->ActiveControl() == param->LEditDo->Edit()};
        if (seen.open)
            param->Close();
    });
    const int result = param->ShowModal();

    EXPECT_EQ(seen.od, c.expected.od);
    EXPECT_EQ(seen.to, c.expected.to);
    EXPECT_EQ(seen.open, c.expected.open);
    // Focus is compared only while the window is still open.
    if (seen.open)
        EXPECT_EQ(seen.focusOnDo, c.expected.focusOnDo);
    EXPECT_EQ(result, c.result);
    EXPECT_TRUE(Requests().empty());
}

// In the key strings, \r is Enter, \b Backspace and \x1b Esc. Only six digits count, so "1403067"
// keeps 140306.
INSTANTIATE_TEST_SUITE_P(
    Keys, PeriodKeys,
    ::testing::Values(
        KeyCase{"TwoDatesAndEnterTwice", "140306\r150306\r", {"140306", "150306"}, mrOk},
        KeyCase{"EnterTwiceOnEmptyFields", "\r\r", {"", ""}, mrOk},
        KeyCase{"EnterMovesToTheSecondField", "01\r", {"01", "", true, true}, mrCancel},
        KeyCase{"ASeventhDigitIsIgnored", "1403067", {"140306", "", true, false}, mrCancel},
        KeyCase{"BackspaceEmptiesTheWholeField", "140306\b", {"", "", true, false}, mrCancel},
        KeyCase{"BackspaceThenNewDigits", "12\b34", {"34", "", true, false}, mrCancel},
        KeyCase{"BackspaceOnlyInTheFocusedField", "11\r22\b3", {"11", "3", true, true}, mrCancel},
        KeyCase{"LettersAndPunctuationChangeNothing", "a1B,.-/ +2x", {"12", "", true, false}, mrCancel},
        KeyCase{"EscCancels", "\x1b", {"", ""}, mrCancel},
        KeyCase{"EscCancelsWhateverTheFieldsHold", "010106\r311206\x1b", {"010106", "311206"}, mrCancel}),
    [](const auto& info) { return std::string(info.param.name); });

// A window closed while holding 140306 and 15 must come back with both fields empty and the focus
// on the first.
TEST_F(ServiceTest, ReopeningThePeriodWindowShowsEmptyFieldsWithTheFocusOnTheFirst) {
    OnNextModal([&](QWidget* w) {
        Press(w, "140306\r15");
        w->close();
    });
    EXPECT_EQ(param->ShowModal(), mrCancel);

    Seen seen;
    OnNextModal([&](QWidget* w) {
        seen = {param->LEditOd->Text(), param->LEditDo->Text(), true,
                param->ActiveControl() == param->LEditDo->Edit()};
        EXPECT_EQ(param->ActiveControl(), param->LEditOd->Edit());
        PressKey(w, Qt::Key_Escape);
    });
    param->ShowModal();
    EXPECT_EQ(seen.od, "");
    EXPECT_EQ(seen.to, "");
    EXPECT_FALSE(seen.focusOnDo);
}

} // namespace
