#pragma once

#include <QString>

#include <functional>

class QWidget;

// Test support for code that opens modal windows and boxes: lets a test act inside the next modal
// window's own event loop, and type into or click on it without a screen.

// Runs action once a modal window other than the one active now is up (and active, so it has had its
// opening activation), from inside that window's event loop. If none comes within timeoutMs, action
// runs with nullptr instead, so a test can fail rather than wait for ever.
void OnNextModal(std::function<void(QWidget* activeModal)> action, int timeoutMs = 5000);

// Actions registered but not run yet; a test's tear-down cancels them so none fires into the next test.
int PendingModalActions();
void CancelModalActions();

// Presses and releases a key on the widget that has the keyboard in window (the window itself when no
// control has it). text defaults to what the key types: Esc, Enter and Backspace included.
void PressKey(QWidget* window, int qtKey, const QString& text = QString());
// Types every character of text, each as a key press.
void TypeText(QWidget* window, const QString& text);
// A left-button click in the middle of the widget.
void ClickWidget(QWidget* widget);
