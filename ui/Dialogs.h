#pragma once

#include <QString>

// Answers of a modal window or box.
constexpr int mrNone = 0;
constexpr int mrOk = 1;
constexpr int mrCancel = 2;

enum class BoxKind { Error, Warning, Information, Confirmation };
enum class BoxButtons { Ok, OkCancel };

// Every message box of the program goes through one replaceable service, so tests can read and answer
// the boxes without a screen.
class Dialogs {
public:
    virtual ~Dialogs() = default;
    // Shows a modal box and returns mrOk or mrCancel.
    virtual int Show(BoxKind kind, const QString& text, BoxButtons buttons) = 0;
};

Dialogs& CurrentDialogs();
// Installs a service; nullptr brings back the program's own message boxes.
void SetDialogs(Dialogs* dialogs);

int MessageBox(BoxKind kind, const QString& text, BoxButtons buttons);
