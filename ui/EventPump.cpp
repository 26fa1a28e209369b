/*
 * Handles window events between slices of a printer wait, one call at a time: a nested call
 * returns at once because waiting is already set. While events run, a filter on the application
 * refuses desktop-sent closes of every window except the input window. When there is no input
 * window, user input is held back.
 */
#include "ui/EventPump.h"

#include "ui/WaitCursor.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QWidget>

namespace {

bool waiting = false;
QPointer<QWidget> inputWindow;

// Refuses the desktop's close of any window but the input window while a wait is being served.
class CloseHold : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Only spontaneous closes, which the window system sends, are refused; a close the program
        // itself requests passes.
        if (event->type() != QEvent::Close || !event->spontaneous() || !watched->isWidgetType())
            return false;
        auto* widget = static_cast<QWidget*>(watched);
        if (!widget->isWindow() || widget == inputWindow)
            return false;
        event->ignore();
        return true;
    }
};

} // namespace

namespace EventPump {

void DuringWait() {
    QCoreApplication* application = QCoreApplication::instance();
    if (application == nullptr || waiting)
        return;
    waiting = true;
    CloseHold hold;
    application->installEventFilter(&hold);
    // Excluded user input events are not discarded; they stay queued until events are processed
    // without this flag.
    QCoreApplication::processEvents(inputWindow != nullptr ? QEventLoop::AllEvents
                                                           : QEventLoop::ExcludeUserInputEvents);
    application->removeEventFilter(&hold);
    waiting = false;
    WaitCursor::DuringWait(inputWindow != nullptr);
}

bool Waiting() {
    return waiting;
}

void SetInputWindow(QWidget* window) {
    inputWindow = window;
}

QWidget* InputWindow() {
    return inputWindow;
}

} // namespace EventPump
