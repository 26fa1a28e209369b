/*
 * Measures how long the event pump has been waiting and sets an application override cursor once
 * that passes ShowAfterMs. While it is shown, it switches between the busy and wait shapes as
 * clicksTaken changes. A zero-delay single-shot timer is restarted on each pass; the first time it
 * fires outside the pump, it removes the cursor and resets the clock.
 */
#include "ui/WaitCursor.h"

#include "ui/EventPump.h"

#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QPointer>
#include <QTimer>

#include <chrono>
#include <optional>

namespace {

using Clock = std::chrono::steady_clock;

// Set on the first pass of a wait and cleared by EndWait. Passes at 0, 150 and 310 ms show the
// cursor on the third.
std::optional<Clock::time_point> waitBegan;
bool shown = false;
// A timer of no delay fires in the next event loop that runs. Inside the pump it is started
// again; anywhere else the wait is over.
QPointer<QTimer> watch;

void EndWait() {
    if (shown)
        QGuiApplication::restoreOverrideCursor();
    shown = false;
    waitBegan.reset();
}

QTimer& Watch() {
    if (watch == nullptr) {
        watch = new QTimer(QCoreApplication::instance());
        watch->setSingleShot(true);
        watch->setInterval(0);
        QObject::connect(watch, &QTimer::timeout, [] {
            if (!EventPump::Waiting())
                EndWait();
        });
    }
    return *watch;
}

} // namespace

namespace WaitCursor {

void DuringWait(bool clicksTaken) {
    // Without a GUI application there is no cursor to set.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr)
        return;
    const Clock::time_point now = Clock::now();
    if (!waitBegan)
        waitBegan = now;
    const Qt::CursorShape shape = clicksTaken ? Qt::BusyCursor : Qt::WaitCursor;
    if (!shown && now - *waitBegan >= std::chrono::milliseconds(ShowAfterMs)) {
        QGuiApplication::setOverrideCursor(QCursor(shape));
        shown = true;
    } else if (shown && QGuiApplication::overrideCursor()->shape() != shape) {
        QGuiApplication::changeOverrideCursor(QCursor(shape));
    }
    Watch().start();
}

bool Shown() {
    return shown;
}

} // namespace WaitCursor
