/*
 * Tests of OnNextModal, the helper that runs a queued action once the next modal window opens.
 * With no modal, the action still runs, with null, after its time bound. An action registered
 * inside another acts in the modal opened later. Cancelled actions are dropped without running.
 */
#include "ProbeForm.h"
#include "UiTestFixture.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

namespace {

class ModalTestHelperTest : public UiTest {};

TEST_F(ModalTestHelperTest, WithoutAModalTheActionGetsNullAfterTheBound) {
    bool ran = false;
    // Starts as a non-null sentinel, so the check below proves the action really wrote null.
    QWidget* seen = reinterpret_cast<QWidget*>(1);
    QEventLoop loop;
    QElapsedTimer clock;
    clock.start();
    OnNextModal(
        [&](QWidget* modal) {
            ran = true;
            seen = modal;
            loop.quit();
        },
        200);
    // A fallback quit after 3000 ms ends the loop if the helper never fires; the elapsed bounds
    // below tell the two endings apart.
    QTimer::singleShot(3000, &loop, &QEventLoop::quit);
    loop.exec();
    EXPECT_TRUE(ran);
    EXPECT_EQ(seen, nullptr);
    EXPECT_GE(clock.elapsed(), 200);
    EXPECT_LT(clock.elapsed(), 3000);
}

TEST_F(ModalTestHelperTest, ActsInsideTheNewModalNotTheOneAlreadyOpen) {
    ProbeForm outer;
    ProbeForm inner;
    QWidget* seen = nullptr;
    bool outerStillOpen = false;
    OnNextModal([&](QWidget*) {
        // Registered while outer is the modal, so it must wait for inner's loop; outer is closed
        // only after inner.ShowModal returns.
        OnNextModal([&](QWidget* modal) {
            seen = modal;
            outerStillOpen = outer.isVisible();
            inner.Close();
        });
        inner.ShowModal();
        outer.Close();
    });
    outer.ShowModal();
    EXPECT_EQ(seen, &inner);
    EXPECT_TRUE(outerStillOpen);
    EXPECT_EQ(inner.activations, std::vector<bool>{true});
}

TEST_F(ModalTestHelperTest, CancelledActionsNeverRun) {
    bool ran = false;
    OnNextModal([&](QWidget*) { ran = true; }, 50);
    EXPECT_EQ(PendingModalActions(), 1);
    CancelModalActions();
    EXPECT_EQ(PendingModalActions(), 0);
    QEventLoop loop;
    QTimer::singleShot(150, &loop, &QEventLoop::quit);
    loop.exec();
    EXPECT_FALSE(ran);
}

} // namespace
