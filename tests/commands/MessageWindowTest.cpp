/*
 * Checks the message window. LayOutMessage's geometry is tested on its own, with no window. The
 * window itself must hold its named mutex only while it shows, must ignore Esc, and must grow for
 * a long text. The window tests run inside the modal loop through OnNextModal, with the fixture's
 * automatic answering stopped.
 */
#include "CommandsFixture.h"

#include "ui/NamedMutex.h"

#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <filesystem>

namespace {

// A small text gets the minimum label of 200x100 at (24,24). The group is 248x148, the button's
// left is 16+(248-80)/2=100 and its top is 148+32=180, and the window is 248+40=288 by
// 180+30+16+26=252.
TEST(MessageLayout, ShortTextGivesTheMinimumWindow) {
    const MsgLayout l = LayOutMessage(QSize(60, 14));
    EXPECT_EQ(l.Label, QRect(24, 24, 200, 100));
    EXPECT_EQ(l.Group, QRect(16, 16, 248, 148));
    EXPECT_EQ(l.Button, QRect(100, 180, 80, 30));
    EXPECT_EQ(l.Window, QSize(288, 252));
}

// The label takes the text's size of 331x250, so the group is 379x298, the button sits at
// 16+149=165 and 298+32=330, and the window is 419x402.
TEST(MessageLayout, ALargerTextGrowsEverythingAndKeepsTheButtonCentred) {
    const MsgLayout l = LayOutMessage(QSize(331, 250));
    EXPECT_EQ(l.Label.size(), QSize(331, 250));
    EXPECT_EQ(l.Group, QRect(16, 16, 379, 298));
    EXPECT_EQ(l.Button, QRect(16 + (379 - 80) / 2, 330, 80, 30));
    EXPECT_EQ(l.Window, QSize(379 + 32 + 8, 330 + 30 + 16 + 26));
}

class MessageWindow : public CommandsTest {};

// TestApplication comes first so that a widget can be built; a default-built window carries the
// program's own mutex name.
TEST(MessageWindowMutex, TheProgramsWindowHoldsDuzivaDez) {
    TestApplication();
    EXPECT_EQ(TFormMsg().MutexName(), "DuzivaDez");
}

TEST_F(MessageWindow, TheMutexExistsExactlyWhileAMessageIsShown) {
    // The program's name would meet a running program or a test beside this one.
    const std::string name = msg->MutexName();
    ASSERT_NE(name, "DuzivaDez");
    EXPECT_FALSE(NamedMutex::Exists(name));
    bool heldWhileShown = false;
    answering.stop(); // answered by hand here
    // Two showings check that the mutex is released after each one and taken again on the next.
    for (int i = 0; i < 2; ++i) {
        OnNextModal([&](QWidget* modal) {
            ASSERT_EQ(modal, msg.get());
            heldWhileShown = NamedMutex::Exists(name);
            EXPECT_EQ(msg->windowTitle(), "Vazna poruka");
            EXPECT_EQ(msg->size(), QSize(288, 252));
            EXPECT_EQ(msg->LabelMsg->geometry(), QRect(24, 24, 200, 100));
            EXPECT_EQ(msg->Button1->geometry(), QRect(100, 180, 80, 30));
            PressKey(msg.get(), Qt::Key_Escape); // Esc does not dismiss a message
            EXPECT_TRUE(msg->isVisible());
            msg->Button1->click();
        });
        msg->ShowMsg("Kratko");
        EXPECT_TRUE(heldWhileShown);
        EXPECT_FALSE(NamedMutex::Exists(name));
    }
}

TEST_F(MessageWindow, ThePaperPromptGrowsTheWindow) {
    answering.stop();
    QSize shown;
    QRect label, group, button;
    OnNextModal([&](QWidget*) {
        shown = msg->size();
        label = msg->LabelMsg->geometry();
        group = msg->GroupBox1->geometry();
        button = msg->Button1->geometry();
        std::filesystem::create_directories("png");
        msg->grab().save("png/message-window-paper-prompt.png");
        msg->Button1->click();
    });
    msg->ShowMsg(PaperPrompt);
    // The paper prompt is taller than the minimum, and the same formulas hold: the group is the
    // label plus 48, and the button and window follow the group.
    EXPECT_GT(label.height(), 100); // nine lines
    EXPECT_EQ(group.size(), QSize(label.width() + 48, label.height() + 48));
    EXPECT_EQ(button.left(), 16 + (group.width() - 80) / 2);
    EXPECT_EQ(button.top(), group.height() + 32);
    EXPECT_EQ(shown, QSize(group.width() + 40, button.top() + 30 + 16 + 26));
    EXPECT_FALSE(QImage("png/message-window-paper-prompt.png").isNull());
}

} // namespace
