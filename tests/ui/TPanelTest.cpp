/*
 * Tests of TPanel's click handling and appearance. The fixture shows a 250x65 panel tagged 7 whose
 * OnClick records the sender's tag, which proves the click passes the panel itself. Mouse sends
 * synthetic presses and releases straight to the panel. A handler's exception becomes an error
 * box, and a panel with no handler ignores clicks.
 */
#include "UiTestFixture.h"

#include "base/Exception.h"
#include "support/RecordingDialogs.h"
#include "ui/TPanel.h"

#include <QMouseEvent>

namespace {

class TPanelTest : public UiTest {
protected:
    TPanelTest() {
        panel.resize(250, 65);
        panel.SetTag(7);
        panel.OnClick = [this](TPanel* sender) { clickedTags.push_back(sender->Tag()); };
        panel.show();
    }

    void Mouse(QEvent::Type type, Qt::MouseButton button, QPointF where) {
        // Buttons held: the pressed button on a press, none on a release.
        QMouseEvent event(type, where, panel.mapToGlobal(where), button,
                          type == QEvent::MouseButtonPress ? button : Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&panel, &event);
    }

    TPanel panel;
    std::vector<int> clickedTags;
};

TEST_F(TPanelTest, ClickRunsOnClickWithThePanel) {
    ClickWidget(&panel);
    EXPECT_EQ(clickedTags, std::vector<int>{7});
}

TEST_F(TPanelTest, OnlyALeftButtonReleasedOverThePanelClicks) {
    // A right press and release, then a left press released at x=300 outside the 250-wide panel,
    // then a release with no press: none of these counts as a click.
    Mouse(QEvent::MouseButtonPress, Qt::RightButton, {10, 10});
    Mouse(QEvent::MouseButtonRelease, Qt::RightButton, {10, 10});
    Mouse(QEvent::MouseButtonPress, Qt::LeftButton, {10, 10});
    Mouse(QEvent::MouseButtonRelease, Qt::LeftButton, {300, 10});
    Mouse(QEvent::MouseButtonRelease, Qt::LeftButton, {10, 10});
    EXPECT_TRUE(clickedTags.empty());
}

TEST_F(TPanelTest, AThrowingHandlerShowsTheError) {
    RecordingDialogs dialogs;
    // The exception leaves the click as an error box in RecordingDialogs, not as a test failure.
    panel.OnClick = [](TPanel*) { throw Exception("Unable to open com port"); };
    ClickWidget(&panel);
    ASSERT_EQ(dialogs.Boxes().size(), 1u);
    EXPECT_EQ(dialogs.Boxes()[0].text, "Unable to open com port");
}

TEST_F(TPanelTest, APanelWithoutHandlerIgnoresClicks) {
    panel.OnClick = nullptr;
    ClickWidget(&panel);
    // Click() is also called directly, and with OnClick cleared it records nothing either.
    panel.Click();
    EXPECT_TRUE(clickedTags.empty());
}

TEST_F(TPanelTest, ColoursAndCaptionReachThePalette) {
    panel.SetCaption("1. Podesi ComPort");
    panel.SetColor(Qt::white);
    panel.SetFontColor(QColor(0, 0, 128));
    panel.SetFontSize(16);
    EXPECT_EQ(panel.palette().color(QPalette::Window), QColor(Qt::white));
    EXPECT_EQ(panel.palette().color(QPalette::WindowText), QColor(0, 0, 128));
    EXPECT_EQ(panel.font().pointSize(), 16);
    // The hint is wider than the bare caption text, so it leaves some margin around it.
    EXPECT_GT(panel.sizeHint().width(), panel.fontMetrics().horizontalAdvance("1. Podesi ComPort"));
}

} // namespace
