/*
 * Exercises the main service window against a simulated printer and recorded dialogs. It checks
 * the layout and captions of the menu panels, and that digit keys or panel clicks open their
 * windows modally. It also checks that other keys and unnumbered panels do nothing, and that Esc,
 * 0 and the last panel close the window. The link check is tested both ways: it shows the printer
 * clock and display state, and it reports a printer that refuses every frame. Modal windows are
 * handled by callbacks registered with OnNextModal, which must close what they are handed so the
 * modal call returns.
 */
#include "MainWindowFixture.h"

#include "articles/P10_servmenuart.h"
#include "fiscal/P10_ibfmfmnumber.h"
#include "fiscal/P10_servmenufisk.h"
#include "service/P10_servmenuizv.h"
#include "service/P10_servmenutest.h"
#include "ui/TPanel.h"
#include "windowbase/P00_framelogo.h"

#include <QCoreApplication>

#include <functional>

namespace {

TEST_F(MainWindowTest, PanelsCarryTheirCaptionsAndTagsInTwoColumnsOfFive) {
    const std::pair<TPanel*, const char*> panels[] = {{main->Panel1, "1. Podesi ComPort"},
                                                      {main->Panel2, "2. Upisi IBFM"},
                                                      {main->Panel3, "3. Fiskalizuj"},
                                                      {main->Panel4, "4."},
                                                      {main->Panel5, "5."},
                                                      {main->Panel6, "6. Testiraj"},
                                                      {main->Panel7, "7. Izvestaji"},
                                                      {main->Panel8, "8. Artikli"},
                                                      {main->Panel9, "9."},
                                                      {main->Panel10, "0. Kraj rada"}};
    for (int i = 0; i < 10; ++i) {
        TPanel* panel = panels[i].first;
        EXPECT_EQ(panel->Caption(), panels[i].second);
        // The tag is the row number modulo ten, so Panel1 gets 1 and Panel10 ("0. Kraj rada") gets
        // 0, which is the key that closes the window.
        EXPECT_EQ(panel->Tag(), (i + 1) % 10) << panels[i].second;
        EXPECT_EQ(panel->size(), QSize(250, 65)) << panels[i].second;
        EXPECT_EQ(panel->BevelInner(), TPanel::Bevel::Raised);
        EXPECT_EQ(panel->BevelOuter(), TPanel::Bevel::Lowered);
        EXPECT_EQ(panel->FontColor(), QColor(0, 0, 0x80));
        // Left column first, top to bottom.
        EXPECT_EQ(panel->x(), panels[i < 5 ? 0 : 5].first->x()) << panels[i].second;
        // Each right-column panel shares its row's height with the left panel five entries back.
        // For example, i = 7 (Panel8) is compared with Panel3; for i < 5 the panel is compared
        // with itself.
        EXPECT_EQ(panel->y(), panels[i % 5].first->y()) << panels[i].second;
        // Within a column, each panel after the first must start at or below the previous panel's
        // bottom edge, so the panels never overlap.
        if (i % 5 > 0)
            EXPECT_GE(panel->y(), panels[i - 1].first->geometry().bottom()) << panels[i].second;
    }
    // The whole right column lies to the right of the left column's right edge.
    EXPECT_GT(main->Panel6->x(), main->Panel1->geometry().right());
    EXPECT_EQ(main->Panel13->Caption(), "KR600 SERVIS");
    EXPECT_EQ(main->Panel13->FontColor(), QColor(Qt::white));
    EXPECT_EQ(main->Panel14->Caption(), "Korvalin solution");
    EXPECT_EQ(main->Panel14->Color(), QColor(Qt::white));
    EXPECT_GT(main->Panel14->y(), main->Panel13->y());
    EXPECT_EQ(main->Label1->text(), "SR v1.4");
    EXPECT_EQ(main->TFrame11->size(), QSize(220, 60));
    // The global printer port must point at the window's own ComPortFiskal member.
    EXPECT_EQ(PrinterPort, &main->ComPortFiskal);
}

// A window that a menu key opens, made for one test and set as its global.
struct OpenedWindow {
    char key;
    // Resolved against the window under test at call time, not when the entry is built.
    std::function<TPanel*(TFormMainDanovik&)> panel;
    std::function<TForm*()> create; // sets the global
    std::function<void()> destroy;  // clears it
};

// The global is captured by reference, so create and destroy write the global variable itself,
// which is what the window's key handling reads.
template <class Form> OpenedWindow Opens(char key, TPanel* TFormMainDanovik::*panel, Form*& global) {
    return {key, [panel](TFormMainDanovik& m) { return m.*panel; }, [&global] { return global = new Form; },
            [&global] {
                delete global;
                // Nulling the global lets the later key press find no window.
                global = nullptr;
            }};
}

TEST_F(MainWindowTest, DigitKeysAndTheirPanelsShowTheirWindowsModally) {
    const OpenedWindow windows[] = {
        Opens('2', &TFormMainDanovik::Panel2, FormIbfmFPNumber),
        Opens('3', &TFormMainDanovik::Panel3, FormServMenuFisk),
        Opens('6', &TFormMainDanovik::Panel6, FormServMenuTest),
        Opens('7', &TFormMainDanovik::Panel7, FormServMenuIzv),
        Opens('8', &TFormMainDanovik::Panel8, FormServMenuArt),
    };
    for (const OpenedWindow& w : windows) {
        // One form per entry serves both the key press and the click.
        TForm* form = w.create();
        for (bool byClick : {false, true}) {
            QWidget* shown = nullptr;
            bool modal = false;
            // The callback records the widget it is handed and closes it as a TForm, so that the
            // modal call returns and the loop can go on to the next way of opening.
            OnNextModal([&](QWidget* active) {
                shown = active;
                modal = active != nullptr && active->isModal();
                if (active != nullptr)
                    static_cast<TForm*>(active)->Close();
            });
            if (byClick)
                ClickWidget(w.panel(*main));
            else
                PressKey(main.get(), Qt::Key_0 + (w.key - '0'));
            EXPECT_EQ(shown, form) << "key " << w.key << (byClick ? " by click" : "");
            EXPECT_TRUE(modal) << w.key;
        }
        w.destroy();
        // Without its window the key does nothing.
        char key = w.key;
        // Called directly with the global already null; any message box it raised would fail the
        // check after the loop.
        main->FormKeyPress(key);
    }
    // Opening every window, and pressing each key without its window, must raise no message boxes.
    EXPECT_TRUE(dialogs.Boxes().empty());
}

TEST_F(MainWindowTest, OtherKeysAndTheUnnumberedPanelsDoNothing) {
    FormIbfmFPNumber = new TFormIbfmFPNumber; // a key sent astray would show it
    bool stillOpen = false;
    // The outer callback runs once the main window itself is shown modally. The nested callback
    // then catches any window the presses or clicks open, fails the test and closes that window.
    OnNextModal([&](QWidget* active) {
        ASSERT_EQ(active, main.get());
        OnNextModal(
            [](QWidget* astray) {
                if (astray != nullptr) {
                    ADD_FAILURE() << "opened " << astray->metaObject()->className();
                    astray->close();
                }
            },
            1000);
        for (int key : {Qt::Key_4, Qt::Key_5, Qt::Key_9, Qt::Key_A, Qt::Key_Return, Qt::Key_Space})
            PressKey(main.get(), key);
        for (TPanel* panel : {main->Panel4, main->Panel5, main->Panel9, main->Panel13, main->Panel14})
            ClickWidget(panel);
        // Read before Close, so it shows that none of the presses or clicks closed the window.
        stillOpen = main->isVisible();
        main->Close();
    });
    main->ShowModal();
    // Keeps events flowing until the nested callback has also run, before the global it guards is
    // deleted.
    while (PendingModalActions() > 0)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    delete FormIbfmFPNumber;
    FormIbfmFPNumber = nullptr;
    EXPECT_TRUE(stillOpen);
    EXPECT_TRUE(dialogs.Boxes().empty());
    EXPECT_TRUE(Requests().empty());
    // None of these inputs may open the fiscal port.
    EXPECT_FALSE(main->ComPortFiskal.Connected());
}

TEST_F(MainWindowTest, EscZeroAndTheLastPanelCloseTheMainWindow) {
    const std::pair<const char*, std::function<void()>> ways[] = {
        {"Esc", [this] { PressKey(main.get(), Qt::Key_Escape); }},
        {"0", [this] { PressKey(main.get(), Qt::Key_0); }},
        {"click on 0. Kraj rada", [this] { ClickWidget(main->Panel10); }},
    };
    // A named reference, not a structured binding: a lambda below captures it.
    for (const auto& way : ways) {
        const char* name = way.first;
        const std::function<void()>& close = way.second;
        bool closed = false;
        OnNextModal([&](QWidget* active) {
            ASSERT_EQ(active, main.get());
            close();
            // Read inside the callback, right after the close action and before the guard Close
            // below.
            closed = !main->isVisible();
            main->Close(); // so that a failure does not keep the test waiting
        });
        main->ShowModal();
        EXPECT_TRUE(closed) << name;
    }
}

// One display state and the exact message box text expected for it.
struct DisplayCase {
    bool connected;
    const char* text;
};

TEST_F(MainWindowTest, CheckLinkShowsThePrinterClockAndTheDisplayState) {
    // A fixed host time makes the clock text predictable; the expected text shows it as 07.12.2026
    // 15:53:24.
    hostTime = LocalTime(2026, 12, 7, 15, 53, 24);
    for (const DisplayCase& c :
         {DisplayCase{true, "Vreme u Stampacu je:\n\n07.12.2026 15:53:24\n\nDisplay JE Konektovan"},
          DisplayCase{false, "Vreme u Stampacu je:\n\n07.12.2026 15:53:24\n\nDisplay NIJE "
                             "Konektovan"}}) {
        // Only the display flag differs between the two cases.
        printer.WithModel([&](sim::PrinterModel& m) { m.State().DisplayConnected = c.connected; });
        // Requests and boxes are cleared so that each case sees only its own.
        printer.ClearRequests();
        dialogs.Clear();
        CheckPrinterLink();
        ASSERT_EQ(dialogs.Boxes().size(), 1u);
        EXPECT_EQ(dialogs.Boxes()[0].kind, BoxKind::Information);
        EXPECT_EQ(dialogs.Boxes()[0].buttons, BoxButtons::Ok);
        EXPECT_EQ(dialogs.Boxes()[0].text.toStdString(), c.text);
        // The link check sends exactly three requests, all with command 62.
        EXPECT_EQ(Commands(), (std::vector<int>{62, 62, 62}));
        EXPECT_TRUE(messages.empty());
    }
}

TEST_F(MainWindowTest, CheckLinkReportsAPrinterThatRefusesEveryFrameAndSendsNothingMore) {
    // The printer refuses from the very first frame.
    printer.faults().NakAfter(0);
    CheckPrinterLink();
    ASSERT_EQ(dialogs.Boxes().size(), 1u);
    EXPECT_EQ(dialogs.Boxes()[0].kind, BoxKind::Error);
    EXPECT_EQ(dialogs.Boxes()[0].text.toStdString(),
              "Stampac javlja greske u komunikaciji - proverite kabl!\n\nStatus: 000000000000");
    // Retries stop at FPCommand00::Attempts frames, and no other command follows.
    EXPECT_EQ(printer.Counters().Frames, FPCommand00::Attempts);
    EXPECT_TRUE(Requests().empty());
    EXPECT_TRUE(messages.empty());
    // The failure is reported in a box without terminating the application.
    EXPECT_FALSE(Application::Terminated());
}

} // namespace
