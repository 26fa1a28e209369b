/*
 * Sends every message box and folder dialog through one replaceable Dialogs service: the free
 * functions ask CurrentDialogs, which returns the installed service, or the built-in
 * MessageBoxDialogs when none is set. The built-in service opens nothing once
 * Application::Terminated is true, and then returns the stop answer or an empty folder. Each box
 * is parented to the active modal widget, or else the active window, so it stacks above whatever
 * is already modal.
 */
#include "ui/Dialogs.h"

#include "ui/Application.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QPointer>

namespace {

QMessageBox::Icon IconOf(BoxKind kind) {
    switch (kind) {
    case BoxKind::Error:
        return QMessageBox::Critical;
    case BoxKind::Warning:
        return QMessageBox::Warning;
    case BoxKind::Information:
        return QMessageBox::Information;
    case BoxKind::Confirmation:
        return QMessageBox::Question;
    }
    // Reached only for a value outside the four kinds, since the switch returns for each of them.
    return QMessageBox::NoIcon;
}

// The program's own boxes. Esc or the close box answer Cancel where there is one; a box with OK alone
// can only be answered OK.
class MessageBoxDialogs : public Dialogs {
public:
    int Show(BoxKind kind, const QString& text, BoxButtons buttons) override {
        if (Application::Terminated())
            return StopAnswer(buttons);
        // QPointer becomes null if that window is destroyed while the box runs, so the
        // reactivation below never touches a deleted widget.
        const QPointer<QWidget> previous = QApplication::activeWindow();
        QWidget* parent = QApplication::activeModalWidget() != nullptr ? QApplication::activeModalWidget()
                                                                       : QApplication::activeWindow();
        // The button that goes on is created first: Yes for a question, Ok otherwise. With
        // BoxButtons::Ok it is the only button.
        const QMessageBox::StandardButton goOn =
            buttons == BoxButtons::YesNo ? QMessageBox::Yes : QMessageBox::Ok;
        QMessageBox box(IconOf(kind), QApplication::applicationName(), text, goOn, parent);
        if (buttons == BoxButtons::OkCancel) {
            box.addButton(QMessageBox::Cancel);
            box.setEscapeButton(QMessageBox::Cancel);
        } else if (buttons == BoxButtons::YesNo) {
            box.addButton(QMessageBox::No);
            box.setDefaultButton(QMessageBox::No);
            box.setEscapeButton(QMessageBox::No);
        }
        box.exec();
        // Anything other than a click on goOn, such as Esc answering Cancel or No, counts as the
        // stop answer.
        const bool ok = box.clickedButton() == box.button(goOn);
        // Give the activation back the way the desktop would, so the window underneath hears of it.
        if (previous != nullptr && previous->isVisible() && !Application::Terminated())
            previous->activateWindow();
        // A request to end that arrives while the box is open turns even a go-on click into the
        // stop answer.
        return ok && !Application::Terminated() ? GoOnAnswer(buttons) : StopAnswer(buttons);
    }

    QString ChooseFolder(const QString& title, const QString& start) override {
        if (Application::Terminated())
            return {};
        const QPointer<QWidget> previous = QApplication::activeWindow();
        QWidget* parent = QApplication::activeModalWidget() != nullptr ? QApplication::activeModalWidget()
                                                                       : QApplication::activeWindow();
        const QString folder = QFileDialog::getExistingDirectory(parent, title, start);
        if (previous != nullptr && previous->isVisible() && !Application::Terminated())
            previous->activateWindow();
        // A folder chosen just as the program was asked to end is discarded, the same as no
        // choice.
        return Application::Terminated() ? QString() : folder;
    }
};

MessageBoxDialogs& ProgramDialogs() {
    // Constructed on first use and kept for the rest of the program.
    static MessageBoxDialogs dialogs;
    return dialogs;
}

// Null selects the built-in service. SetDialogs stores the pointer here but does not take
// ownership of it.
Dialogs* current = nullptr;

} // namespace

int GoOnAnswer(BoxButtons buttons) {
    return buttons == BoxButtons::YesNo ? mrYes : mrOk;
}

int StopAnswer(BoxButtons buttons) {
    return buttons == BoxButtons::YesNo ? mrNo : mrCancel;
}

Dialogs& CurrentDialogs() {
    return current != nullptr ? *current : ProgramDialogs();
}

void SetDialogs(Dialogs* dialogs) {
    current = dialogs;
}

int MessageBox(BoxKind kind, const QString& text, BoxButtons buttons) {
    return CurrentDialogs().Show(kind, text, buttons);
}

QString ChooseFolder(const QString& title, const QString& start) {
    return CurrentDialogs().ChooseFolder(title, start);
}

bool AskYesNo(const QString& text) {
    // Esc and No both return mrNo, so only an explicit Yes gives true.
    return MessageBox(BoxKind::Confirmation, text, BoxButtons::YesNo) == mrYes;
}
