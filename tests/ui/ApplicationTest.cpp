/*
 * Checks Application's guard, end request and window restore. Each test owns a RecordingDialogs,
 * so any error box that Guard raises lands in the recorder's list instead of on screen. Each
 * Escape row throws one kind of value and gives the exact text its box must show. GuardTable runs
 * every row and expects exactly one Ok error box with that text.
 */
#include "UiTestFixture.h"

#include "base/Exception.h"
#include "support/RecordingDialogs.h"

#include <QWidget>

#include <stdexcept>

namespace {

class ApplicationTest : public UiTest {
protected:
    // While this member is alive, message boxes are recorded here; it is built for each test, so
    // Boxes() starts empty.
    RecordingDialogs dialogs;
};

struct Escape {
    const char* name;
    // action is what Guard runs; shown is the exact text expected in the error box.
    std::function<void()> action;
    QString shown;
};

void PrintTo(const Escape& escape, std::ostream* out) {
    *out << escape.name;
}

class GuardTable : public ApplicationTest, public ::testing::WithParamInterface<Escape> {};

TEST_P(GuardTable, ShowsTheMessageInOneErrorBox) {
    EXPECT_FALSE(Application::Guard(GetParam().action));
    ASSERT_EQ(dialogs.Boxes().size(), 1u);
    EXPECT_EQ(dialogs.Boxes()[0].kind, BoxKind::Error);
    EXPECT_EQ(dialogs.Boxes()[0].buttons, BoxButtons::Ok);
    EXPECT_EQ(dialogs.Boxes()[0].text, GetParam().shown);
}

// A thrown int carries no message, so its box text must be an empty QString; the UTF-8 row checks
// that non-ASCII text survives into the box. Each row's name becomes its test name.
INSTANTIATE_TEST_SUITE_P(
    Escapes, GuardTable,
    ::testing::Values(Escape{"Exception", [] { throw Exception("Komanda 62\n\nStatus: 000000000000"); },
                             "Komanda 62\n\nStatus: 000000000000"},
                      Escape{"Utf8Text", [] { throw Exception("Upiši u FP"); },
                             QString::fromUtf8("Upiši u FP")},
                      Escape{"StdException", [] { throw std::runtime_error("ReadFile function failed"); },
                             "ReadFile function failed"},
                      Escape{"Anything", [] { throw 42; }, QString()}),
    [](const ::testing::TestParamInfo<Escape>& info) { return std::string(info.param.name); });

TEST_F(ApplicationTest, GuardRunsAnActionThatSucceedsQuietly) {
    int runs = 0;
    EXPECT_TRUE(Application::Guard([&] { ++runs; }));
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(dialogs.Boxes().empty());
}

// Terminate sets a flag that stays set across calls until ResetApplicationForTests clears it.
TEST_F(ApplicationTest, TerminateIsRememberedUntilReset) {
    EXPECT_FALSE(Application::Terminated());
    Application::Terminate();
    EXPECT_TRUE(Application::Terminated());
    ResetApplicationForTests();
    EXPECT_FALSE(Application::Terminated());
}

// hidden only has the minimized state and was never shown; Restore must un-minimize the shown
// window without making the hidden one visible.
TEST_F(ApplicationTest, RestoreBringsBackMinimizedWindows) {
    QWidget minimized;
    QWidget hidden;
    minimized.showMinimized();
    hidden.setWindowState(Qt::WindowMinimized);
    ASSERT_TRUE(minimized.isMinimized());
    Application::Restore();
    EXPECT_FALSE(minimized.isMinimized());
    EXPECT_TRUE(minimized.isVisible());
    EXPECT_FALSE(hidden.isVisible());
}

} // namespace
