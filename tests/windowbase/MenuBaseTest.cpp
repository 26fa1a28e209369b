/*
 * Tests of TFormMenuBase, the shared numbered menu form, through ProbeMenu, which overrides
 * entries 1, 3 and 9. Each row pairs a number panel with a text panel, both reached through
 * NumberPanel and TextPanel, and row 0 is the exit row. The tests check the fixed layout and
 * colours, and that a digit key or either panel of a row runs its entry once. They also check that
 * Esc, 0 and the exit row close the modal menu, and that a thrown Exception becomes an error box
 * while the menu stays open.
 */
#include "ui/UiTestFixture.h"

#include "base/Exception.h"
#include "support/RecordingDialogs.h"
#include "ui/TPanel.h"
#include "windowbase/P00_menubase.h"

#include <vector>

namespace {

const QColor Navy(0, 0, 0x80);

// A menu that uses rows 1, 3 and 9 and leaves the others at "X".
class ProbeMenu : public TFormMenuBase {
public:
    ProbeMenu() {
        SetMenuTitle(this, "Proba");
        Panel1R->SetCaption("Prvi");
        Panel3R->SetCaption("Treci");
        Panel9R->SetCaption("Deveti");
    }
    // Entry numbers, in the order they ran.
    std::vector<int> ran;

protected:
    void EntryAction1() override { ran.push_back(1); }
    void EntryAction3() override { ran.push_back(3); }
    void EntryAction9() override { ran.push_back(9); }
};

class MenuBaseTest : public UiTest {
protected:
    ProbeMenu menu;
    RecordingDialogs dialogs;
};

TEST_F(MenuBaseTest, LooksAsOneDesignForEveryMenu) {
    EXPECT_EQ(menu.windowTitle(), "Proba");
    EXPECT_EQ(menu.size(), QSize(400, 550));
    EXPECT_EQ(menu.minimumSize(), menu.maximumSize());
    EXPECT_EQ(menu.palette().color(QPalette::Window), Navy);
    // Index i holds row i+1 for rows 1 to 9, with row 0 last; row 9 pairs Panel10 with Panel9R,
    // and the exit row pairs Panel12 with Panel13.
    const std::pair<TPanel*, TPanel*> named[] = {{menu.Panel1, menu.Panel1R},  {menu.Panel2, menu.Panel2R},
                                                 {menu.Panel3, menu.Panel3R},  {menu.Panel4, menu.Panel4R},
                                                 {menu.Panel5, menu.Panel5R},  {menu.Panel6, menu.Panel6R},
                                                 {menu.Panel7, menu.Panel7R},  {menu.Panel8, menu.Panel8R},
                                                 {menu.Panel10, menu.Panel9R}, {menu.Panel12, menu.Panel13}};
    for (int i = 0; i < 10; ++i) {
        // (i + 1) % 10 maps index 9 to row 0, so the exit row is checked in the same loop.
        const int row = (i + 1) % 10;
        auto [number, text] = named[i];
        EXPECT_EQ(number, menu.NumberPanel(row));
        EXPECT_EQ(text, menu.TextPanel(row));
        EXPECT_EQ(number->Caption(), QString::number(row));
        EXPECT_EQ(number->Tag(), row);
        EXPECT_EQ(text->Tag(), row);
        EXPECT_EQ(number->size(), QSize(41, 41));
        EXPECT_EQ(text->size(), QSize(300, 41));
        EXPECT_EQ(text->y(), number->y());
        EXPECT_GT(text->x(), number->geometry().right());
        if (i > 0)
            EXPECT_GT(number->y(), named[i - 1].first->geometry().bottom());
        for (TPanel* p : {number, text}) {
            EXPECT_EQ(p->Color(), QColor(0xA6, 0xCA, 0xF0)) << row;
            EXPECT_EQ(p->FontColor(), Navy) << row;
            EXPECT_EQ(p->BevelOuter(), TPanel::Bevel::Raised) << row;
            // No panel reaches past the menu's height.
            EXPECT_LE(p->geometry().bottom(), menu.height());
        }
    }
    // ProbeMenu does not caption row 2, so it keeps the default X.
    EXPECT_EQ(menu.Panel2R->Caption(), "X");
    EXPECT_EQ(menu.Panel13->Caption(), "Izlaz - povratak ( Esc )");
}

TEST_F(MenuBaseTest, DigitKeysAndBothPanelsOfARowRunItsEntryAndXRowsNothing) {
    for (int row = 1; row <= 9; ++row) {
        const bool used = row == 1 || row == 3 || row == 9;
        // Rows without an entry must run nothing and show no box.
        const std::vector<int> once = used ? std::vector<int>{row} : std::vector<int>{};
        menu.ran.clear();
        // Qt's digit key codes are consecutive, so Key_0 plus the row gives that row's digit key.
        PressKey(&menu, Qt::Key_0 + row);
        EXPECT_EQ(menu.ran, once) << "key " << row;
        menu.ran.clear();
        ClickWidget(menu.NumberPanel(row));
        EXPECT_EQ(menu.ran, once) << "number panel " << row;
        menu.ran.clear();
        ClickWidget(menu.TextPanel(row));
        EXPECT_EQ(menu.ran, once) << "text panel " << row;
    }
    EXPECT_TRUE(dialogs.Boxes().empty());
}

TEST_F(MenuBaseTest, EscZeroAndTheExitRowClose) {
    const std::pair<const char*, std::function<void()>> ways[] = {
        {"Esc", [this] { PressKey(&menu, Qt::Key_Escape); }},
        {"0", [this] { PressKey(&menu, Qt::Key_0); }},
        {"number panel 0", [this] { ClickWidget(menu.Panel12); }},
        {"exit text panel", [this] { ClickWidget(menu.Panel13); }},
    };
    // A named reference, not a structured binding: a lambda below captures it.
    for (const auto& way : ways) {
        const char* name = way.first;
        const std::function<void()>& close = way.second;
        bool closed = false;
        OnNextModal([&](QWidget* active) {
            ASSERT_EQ(active, &menu);
            close();
            // Read before menu.Close, which ends the loop whether or not the way worked.
            closed = !menu.isVisible();
            menu.Close();
        });
        menu.ShowModal();
        EXPECT_TRUE(closed) << name;
        // Closing must not run any entry.
        EXPECT_TRUE(menu.ran.empty()) << name;
    }
}

TEST_F(MenuBaseTest, OtherKeysDoNothingAndTheMenuStaysOpen) {
    bool open = false;
    OnNextModal([&](QWidget*) {
        // None of these keys is a digit or Esc, so none may close the menu or run an entry.
        for (int key : {Qt::Key_A, Qt::Key_Return, Qt::Key_Space, Qt::Key_Minus})
            PressKey(&menu, key);
        open = menu.isVisible();
        menu.Close();
    });
    menu.ShowModal();
    EXPECT_TRUE(open);
    EXPECT_TRUE(menu.ran.empty());
}

TEST_F(MenuBaseTest, AnEntryThatFailsShowsItsErrorAndTheMenuStaysOpen) {
    // A local menu overrides only entry 2, so pressing 2 throws.
    class FailingMenu : public TFormMenuBase {
    protected:
        void EntryAction2() override { throw Exception("Nije uspelo"); }
    } failing;
    bool open = false;
    OnNextModal([&](QWidget*) {
        // Pressed inside the modal loop, where the exception must become one recorded error box.
        PressKey(&failing, Qt::Key_2);
        open = failing.isVisible();
        failing.Close();
    });
    failing.ShowModal();
    EXPECT_TRUE(open);
    ASSERT_EQ(dialogs.Boxes().size(), 1u);
    EXPECT_EQ(dialogs.Boxes()[0].kind, BoxKind::Error);
    EXPECT_EQ(dialogs.Boxes()[0].text, "Nije uspelo");
}

} // namespace
