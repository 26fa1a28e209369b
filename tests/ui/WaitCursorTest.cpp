#include "UiTestFixture.h"

#include "ui/EventPump.h"
#include "ui/WaitCursor.h"

#include <QCursor>
#include <QGuiApplication>
#include <QWidget>

#include <chrono>
#include <optional>
#include <thread>

namespace {

// The cursor the program's windows show now; none when no override is set.
std::optional<Qt::CursorShape> OverrideShape() {
    const QCursor* cursor = QGuiApplication::overrideCursor();
    return cursor != nullptr ? std::optional(cursor->shape()) : std::nullopt;
}

// A wait as the line makes it: a pass of the pump after every slice of 50 ms.
void WaitFor(std::chrono::milliseconds length) {
    const auto end = std::chrono::steady_clock::now() + length;
    while (std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EventPump::DuringWait();
    }
}

class WaitCursorTest : public UiTest {
protected:
    void TearDown() override {
        EventPump::SetInputWindow(nullptr);
        // Back in an event loop of its own, the program has no wait under way.
        QCoreApplication::processEvents();
        EXPECT_FALSE(OverrideShape());
        UiTest::TearDown();
    }
};

TEST_F(WaitCursorTest, AShortWaitShowsNoCursor) {
    WaitFor(std::chrono::milliseconds(150));
    EXPECT_FALSE(WaitCursor::Shown());
    EXPECT_FALSE(OverrideShape());
}

TEST_F(WaitCursorTest, ALongWaitShowsItUntilAnEventLoopRunsAgain) {
    WaitFor(std::chrono::milliseconds(450));
    EXPECT_TRUE(WaitCursor::Shown());
    EXPECT_EQ(OverrideShape(), Qt::WaitCursor);
    // Between two exchanges of one operation no event loop runs: the cursor stays.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(OverrideShape(), Qt::WaitCursor);

    // The operation has returned (or thrown) and its window's loop, or a box's, runs.
    QCoreApplication::processEvents();
    EXPECT_FALSE(WaitCursor::Shown());
    EXPECT_FALSE(OverrideShape());

    // The next wait is timed from its own start.
    WaitFor(std::chrono::milliseconds(150));
    EXPECT_FALSE(OverrideShape());
}

TEST_F(WaitCursorTest, AWindowThatTakesClicksGetsTheBusyForm) {
    QWidget progress;
    EventPump::SetInputWindow(&progress);
    WaitFor(std::chrono::milliseconds(450));
    EXPECT_EQ(OverrideShape(), Qt::BusyCursor);
    // Long work whose progress window has gone, still waiting: the plain wait cursor.
    EventPump::SetInputWindow(nullptr);
    WaitFor(std::chrono::milliseconds(100));
    EXPECT_EQ(OverrideShape(), Qt::WaitCursor);
}

} // namespace
