#pragma once

#include "ui/Dialogs.h"

#include <QDialog>

class QEventLoop;
class QKeyEvent;

// The base of every window: shown modally with ShowModal, closed with Close or by setting ModalResult,
// and with keyboard preview: the form sees every key before the control that has the focus.
//
// The virtual handlers run inside Application::Guard, so they may throw. Unlike a plain QDialog, Esc
// and Enter do nothing by themselves: a form that Esc closes says so with SetEscapeCloses, and any
// other use of either key is the form's own, in FormKeyPress.
class TForm : public QDialog {
    Q_OBJECT

public:
    explicit TForm(QWidget* parent = nullptr);
    ~TForm() override;

    // Shows the form and waits until it closes; returns its ModalResult (mrCancel when it was closed
    // without one, or when the program has been asked to end). Once the program has been asked to end
    // it returns mrCancel at once, without showing anything.
    int ShowModal();

    int ModalResult() const { return modalResult_; }
    // A value other than mrNone closes a shown form with that result.
    void SetModalResult(int result);
    // Closes the form with mrCancel, or with the result already set.
    void Close();

    // Whether Esc closes the form (with mrCancel), before any handler sees the key. Off by default.
    void SetEscapeCloses(bool closes) { escapeCloses_ = closes; }

    void SetFixedClientSize(int width, int height);
    // Whether each showing puts the form in the middle of the screen (the default).
    void SetCenterOnScreen(bool center) { centerOnScreen_ = center; }
    void CenterOnScreen();
    // Raises the form over the other windows and gives it the keyboard.
    void BringToFront();
    // The control that has the keyboard within the form, whether or not the form is the active window.
    QWidget* ActiveControl() const { return focusWidget(); }

    void done(int result) override;
    void setVisible(bool visible) override;

protected:
    // Before the form appears, on every showing.
    virtual void FormShow() {}
    // Whenever the form becomes the active window: firstActivation is true once per showing, on
    // opening, and false when it becomes active again (after a box over it has closed).
    virtual void FormActivate(bool /*firstActivation*/) {}
    // When the form closes, however it closes.
    virtual void FormClose() {}
    // Every key, before the focused control: qtKey is a Qt::Key; setting it to 0 consumes the key.
    virtual void FormKeyDown(int& /*qtKey*/, Qt::KeyboardModifiers /*modifiers*/) {}
    // Every key that types a character, after FormKeyDown: Esc 27, Enter 13, Backspace 8, otherwise the
    // Latin-1 character typed. Setting key to 0 consumes it; another character is passed on instead.
    virtual void FormKeyPress(char& /*key*/) {}

    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void Activated();
    void Watch(QObject* object);
    bool PreviewKey(QObject* receiver, QKeyEvent* event);
    void Forward(QObject* receiver, QKeyEvent* event);

    int modalResult_ = mrNone;
    bool centerOnScreen_ = true;
    bool escapeCloses_ = false;
    bool showing_ = false;     // from the show event until FormClose
    bool inShowEvent_ = false; // a close asked for meanwhile waits until the form is up
    bool firstActivation_ = false;
    bool inActivate_ = false;
    QEventLoop* loop_ = nullptr;
    const QKeyEvent* forwarding_ = nullptr;
};
