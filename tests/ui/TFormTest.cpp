/*
 * Tests of TForm's modal lifecycle through ProbeForm. Every way of closing yields its ModalResult
 * and exactly one FormClose. Showing again starts fresh, and closing from FormShow returns at
 * once. Errors from FormShow become a recorded error box. Activation tells a first opening from a
 * return, and Application::Terminate stops both new and running modal loops. Each test drives the
 * form with OnNextModal actions that run inside the form's own loop, while the fixture's
 * RecordingDialogs captures boxes instead of showing them.
 */
#include "ProbeForm.h"
#include "UiTestFixture.h"

#include "base/Exception.h"
#include "support/RecordingDialogs.h"

#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QWindow>

namespace {

class TFormTest : public UiTest {
protected:
    ProbeForm form;
    RecordingDialogs dialogs;
};

// One way to end a modal form, and the result ShowModal must then return.
struct CloseWay {
    const char* name;
    std::function<void(TForm&)> close;
    int result;
};

// Lets googletest print a parameter by its name in failure messages.
void PrintTo(const CloseWay& way, std::ostream* out) {
    *out << way.name;
}

class TFormCloseWays : public TFormTest, public ::testing::WithParamInterface<CloseWay> {};

TEST_P(TFormCloseWays, ShowModalReturnsTheResultAndClosesOnce) {
    bool wasModal = false;
    OnNextModal([&](QWidget* modal) {
        wasModal = modal == &form;
        // Ends the form from inside its own modal loop.
        GetParam().close(form);
    });
    EXPECT_EQ(form.ShowModal(), GetParam().result);
    EXPECT_TRUE(wasModal);
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(form.ModalResult(), GetParam().result);
    EXPECT_EQ(form.shows, 1);
    EXPECT_EQ(form.closes, 1);
}

// Close, the close box and hide with no result give mrCancel, and accept gives mrOk. Any other
// value set as the result is returned as is.
INSTANTIATE_TEST_SUITE_P(
    Ways, TFormCloseWays,
    ::testing::Values(CloseWay{"Close", [](TForm& f) { f.Close(); }, mrCancel},
                      CloseWay{"ResultOk", [](TForm& f) { f.SetModalResult(mrOk); }, mrOk},
                      CloseWay{"ResultCancel", [](TForm& f) { f.SetModalResult(mrCancel); }, mrCancel},
                      CloseWay{"OtherResult", [](TForm& f) { f.SetModalResult(7); }, 7},
                      CloseWay{"CloseAfterResult",
                               [](TForm& f) {
                                   // The result set first survives the Close, so ShowModal returns
                                   // mrOk, not the mrCancel a bare Close gives.
                                   f.SetModalResult(mrOk);
                                   f.Close();
                               },
                               mrOk},
                      CloseWay{"Accept", [](TForm& f) { f.accept(); }, mrOk},
                      CloseWay{"Reject", [](TForm& f) { f.reject(); }, mrCancel},
                      CloseWay{"CloseBox", [](TForm& f) { f.close(); }, mrCancel},
                      CloseWay{"Hide", [](TForm& f) { f.hide(); }, mrCancel}),
    [](const ::testing::TestParamInfo<CloseWay>& info) { return std::string(info.param.name); });

TEST_F(TFormTest, ShowingAgainStartsAfresh) {
    OnNextModal([&](QWidget*) { form.SetModalResult(mrOk); });
    ASSERT_EQ(form.ShowModal(), mrOk);
    OnNextModal([&](QWidget*) { form.Close(); });
    EXPECT_EQ(form.ShowModal(), mrCancel);
    EXPECT_EQ(form.shows, 2);
    EXPECT_EQ(form.closes, 2);
    // Both showings report a first activation.
    EXPECT_EQ(form.activations, (std::vector<bool>{true, true}));
}

TEST_F(TFormTest, ClosingFromFormShowReturnsWithoutWaiting) {
    // Sets the result before the modal loop starts.
    form.onShow = [&] { form.SetModalResult(mrOk); };
    // Should the form wrongly wait, this closes it so the test fails instead of hanging.
    OnNextModal(
        [&](QWidget* modal) {
            // Null comes when the 2000 ms bound passes without a modal; setting 99 only on a real
            // modal makes a wrongful wait fail the result check.
            if (modal != nullptr)
                form.SetModalResult(99);
        },
        2000);
    EXPECT_EQ(form.ShowModal(), mrOk);
    EXPECT_FALSE(form.isVisible());
    EXPECT_FALSE(form.windowHandle() != nullptr && form.windowHandle()->isVisible());
    EXPECT_EQ(form.closes, 1);
    // The action never ran because the form returned at once, so it is cancelled before TearDown
    // counts pending actions.
    CancelModalActions();
}

TEST_F(TFormTest, ShowModalOnAVisibleFormRaises) {
    bool raised = false;
    OnNextModal([&](QWidget*) {
        try {
            // A second ShowModal on the already visible form must throw and must not count another
            // show.
            form.ShowModal();
        } catch (const Exception&) {
            raised = true;
        }
        form.Close();
    });
    form.ShowModal();
    EXPECT_TRUE(raised);
    EXPECT_EQ(form.shows, 1);
}

TEST_F(TFormTest, FormShowThatThrowsShowsTheErrorAndTheFormStaysOpen) {
    // The message holds a line break, and the box must carry it unchanged.
    form.onShow = [] { throw Exception("Komanda 99\nneuspesno"); };
    bool openAfterError = false;
    OnNextModal([&](QWidget* modal) {
        openAfterError = modal == &form && form.isVisible();
        form.Close();
    });
    // FormShow's exception does not end the modal; only the later Close does, so the result is
    // mrCancel.
    EXPECT_EQ(form.ShowModal(), mrCancel);
    EXPECT_TRUE(openAfterError);
    ASSERT_EQ(dialogs.Boxes().size(), 1u);
    EXPECT_EQ(dialogs.Boxes()[0].kind, BoxKind::Error);
    EXPECT_EQ(dialogs.Boxes()[0].buttons, BoxButtons::Ok);
    EXPECT_EQ(dialogs.Boxes()[0].text, "Komanda 99\nneuspesno");
}

TEST_F(TFormTest, ActivationTellsOpeningFromReturningAfterABox) {
    ProbeForm box;
    OnNextModal([&](QWidget*) {
        OnNextModal([&](QWidget* inner) {
            EXPECT_EQ(inner, &box);
            box.Close();
        });
        box.ShowModal();
        // The activation comes back through the event queue; close once it has.
        QTimer::singleShot(100, &form, [&] { form.Close(); });
    });
    form.ShowModal();
    // True on opening, false when the box closes and the form is active again.
    EXPECT_EQ(form.activations, (std::vector<bool>{true, false}));
    EXPECT_EQ(box.activations, (std::vector<bool>{true}));
}

TEST_F(TFormTest, TerminatedProgramShowsNoForm) {
    // Terminate before any show: ShowModal returns mrCancel without calling FormShow.
    Application::Terminate();
    EXPECT_EQ(form.ShowModal(), mrCancel);
    EXPECT_EQ(form.shows, 0);
    EXPECT_FALSE(form.isVisible());
}

TEST_F(TFormTest, TerminateEndsEveryRunningModalLoop) {
    ProbeForm inner;
    int innerResult = -1;
    OnNextModal([&](QWidget*) {
        // Terminate runs inside inner's loop while form's loop waits beneath it; both must return
        // mrCancel, and each form closes once.
        OnNextModal([&](QWidget*) { Application::Terminate(); });
        innerResult = inner.ShowModal();
    });
    EXPECT_EQ(form.ShowModal(), mrCancel);
    EXPECT_EQ(innerResult, mrCancel);
    EXPECT_FALSE(form.isVisible());
    EXPECT_FALSE(inner.isVisible());
    EXPECT_EQ(form.closes, 1);
    EXPECT_EQ(inner.closes, 1);
}

TEST_F(TFormTest, AResultSetBeforeTheEndRequestIsKept) {
    OnNextModal([&](QWidget*) {
        // FormClose calls Terminate after mrOk is already set, and ShowModal must keep mrOk.
        form.onClose = [] { Application::Terminate(); };
        form.SetModalResult(mrOk);
    });
    EXPECT_EQ(form.ShowModal(), mrOk);
}

TEST_F(TFormTest, AfterResetWindowsRunAgain) {
    Application::Terminate();
    // Clears the pending end request so that ShowModal runs normally again.
    ResetApplicationForTests();
    OnNextModal([&](QWidget*) { form.SetModalResult(mrOk); });
    EXPECT_EQ(form.ShowModal(), mrOk);
    EXPECT_EQ(form.shows, 1);
}

TEST_F(TFormTest, FixedSizeFormIsCentredOnTheScreen) {
    form.SetFixedClientSize(300, 200);
    QRect placed;
    OnNextModal([&](QWidget*) {
        placed = form.geometry();
        form.Close();
    });
    form.ShowModal();
    EXPECT_EQ(placed.size(), QSize(300, 200));
    const QPoint centre = form.screen()->availableGeometry().center();
    // Allows 2 pixels of rounding between the form's centre and the screen's available centre.
    EXPECT_LE((placed.center() - centre).manhattanLength(), 2);
}

} // namespace
