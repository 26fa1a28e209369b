/*
 * Lets tests act on modal windows without a screen. OnNextModal records the modal window active
 * now and polls every 10 ms through timers, so the polling runs inside whatever event loop the new
 * modal window starts. The action gets the new window once a different visible modal is active, or
 * once a grace period after it first showed has run out. It gets nullptr if the overall timeout
 * passes first. The shared pending list lets tests count and cancel actions, and the key and click
 * helpers send events straight to widgets while checking that a window has not closed under them.
 */
#include "support/ModalTestHelper.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

constexpr int kPollMs = 10;
// How long a new modal window may take to become active before the action runs anyway.
constexpr int kActivationGraceMs = 500;

struct PendingAction {
    std::function<void(QWidget*)> action;
    QPointer<QWidget> before;
    QDeadlineTimer deadline;
    QDeadlineTimer activationDeadline;
    bool seen = false;
};

// Each queued timer callback keeps its entry alive through its own shared pointer, and removal
// from this list is what ends a poll chain.
std::vector<std::shared_ptr<PendingAction>> pending;

void Finish(const std::shared_ptr<PendingAction>& entry, QWidget* modal) {
    // The entry is removed before the action runs, so PendingModalActions no longer counts it
    // during the action and the action may register another.
    pending.erase(std::remove(pending.begin(), pending.end(), entry), pending.end());
    entry->action(modal);
}

void Poll(const std::shared_ptr<PendingAction>& entry) {
    // Entries that were cancelled or already finished end their poll chain here.
    if (std::find(pending.begin(), pending.end(), entry) == pending.end())
        return;
    QWidget* modal = QApplication::activeModalWidget();
    // The modal window that was open at registration does not count, and neither does a hidden
    // one.
    if (modal != nullptr && modal != entry->before && modal->isVisible()) {
        if (!entry->seen) {
            entry->seen = true;
            // The grace period starts at the first sighting, not at registration, so a window that
            // never becomes active still gets its action 500 ms after it showed.
            entry->activationDeadline.setRemainingTime(kActivationGraceMs);
        }
        if (modal->isActiveWindow() || entry->activationDeadline.hasExpired()) {
            Finish(entry, modal);
            return;
        }
    }
    if (entry->deadline.hasExpired()) {
        Finish(entry, nullptr);
        return;
    }
    QTimer::singleShot(kPollMs, [entry] { Poll(entry); });
}

QString TextOfKey(int qtKey) {
    switch (qtKey) {
    case Qt::Key_Escape:
        return QStringLiteral("\x1b");
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return QStringLiteral("\r");
    case Qt::Key_Backspace:
        return QStringLiteral("\b");
    case Qt::Key_Tab:
        return QStringLiteral("\t");
    default:
        break;
    }
    // Printable keys up to the end of Latin-1 type their own character, in lower case as when no
    // Shift is held.
    if (qtKey >= Qt::Key_Space && qtKey <= Qt::Key_ydiaeresis)
        return QString(QChar(qtKey)).toLower();
    return {};
}

int KeyOfCharacter(QChar character) {
    switch (character.unicode()) {
    case 0x1b:
        return Qt::Key_Escape;
    case '\r':
        return Qt::Key_Return;
    case '\b':
        return Qt::Key_Backspace;
    case '\t':
        return Qt::Key_Tab;
    default:
        // Qt's key codes for letters are the upper-case characters, so 'a' maps to Qt::Key_A.
        return character.toUpper().unicode();
    }
}

QWidget* KeyboardTarget(QWidget* window) {
    return window->focusWidget() != nullptr ? window->focusWidget() : window;
}

void SendKey(QWidget* window, int qtKey, const QString& text) {
    const QPointer<QWidget> stillOpen(window);
    QKeyEvent press(QEvent::KeyPress, qtKey, Qt::NoModifier, text);
    // The press is sent synchronously to the focused control, or to the window when nothing has
    // focus.
    QCoreApplication::sendEvent(KeyboardTarget(window), &press);
    // The press may have closed the window or deleted the control.
    if (stillOpen != nullptr) {
        QKeyEvent release(QEvent::KeyRelease, qtKey, Qt::NoModifier, text);
        // The target is looked up again because focus may have moved during the press.
        QCoreApplication::sendEvent(KeyboardTarget(stillOpen), &release);
    }
}

} // namespace

void OnNextModal(std::function<void(QWidget* activeModal)> action, int timeoutMs) {
    auto entry = std::make_shared<PendingAction>();
    entry->action = std::move(action);
    entry->before = QApplication::activeModalWidget();
    entry->deadline.setRemainingTime(timeoutMs);
    pending.push_back(entry);
    QTimer::singleShot(0, [entry] { Poll(entry); });
}

int PendingModalActions() {
    return static_cast<int>(pending.size());
}

void CancelModalActions() {
    pending.clear();
}

void PressKey(QWidget* window, int qtKey, const QString& text) {
    SendKey(window, qtKey, text.isNull() ? TextOfKey(qtKey) : text);
}

void TypeText(QWidget* window, const QString& text) {
    const QPointer<QWidget> stillOpen(window);
    for (const QChar character : text) {
        // Typing stops as soon as a key has closed the window.
        if (stillOpen == nullptr)
            return;
        SendKey(stillOpen, KeyOfCharacter(character), QString(character));
    }
}

void ClickWidget(QWidget* widget) {
    const QPointF centre = QRectF(widget->rect()).center();
    const QPointF global = widget->mapToGlobal(centre);
    // The position is the widget's centre in its own coordinates, and both events go straight to
    // the widget rather than to whatever lies under that point.
    QMouseEvent press(QEvent::MouseButtonPress, centre, global, Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &press);
    const QPointer<QWidget> still(widget);
    if (still != nullptr) {
        QMouseEvent release(QEvent::MouseButtonRelease, centre, global, Qt::LeftButton, Qt::NoButton,
                            Qt::NoModifier);
        QCoreApplication::sendEvent(widget, &release);
    }
}
