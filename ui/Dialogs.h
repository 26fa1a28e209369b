#pragma once

#include <QString>

// Answers of a modal window or box.
constexpr int mrNone = 0;
constexpr int mrOk = 1;
constexpr int mrCancel = 2;
constexpr int mrYes = 6;
constexpr int mrNo = 7;

enum class BoxKind { Error, Warning, Information, Confirmation };
// YesNo asks before something that cannot be undone: No is the default button and Esc answers No.
enum class BoxButtons { Ok, OkCancel, YesNo };

// The answer that goes on (mrOk, or mrYes for a question) and the one that stops (mrCancel, mrNo).
int GoOnAnswer(BoxButtons buttons);
int StopAnswer(BoxButtons buttons);

// Every message box and file dialog of the program goes through one replaceable service, so tests
// can read and answer them without a screen.
class Dialogs {
public:
    virtual ~Dialogs() = default;
    // Shows a modal box and returns mrOk or mrCancel, or mrYes or mrNo for a question.
    virtual int Show(BoxKind kind, const QString& text, BoxButtons buttons) = 0;
    // Asks for a folder, starting in start; the folder's full path, or empty when none was chosen.
    virtual QString ChooseFolder(const QString& title, const QString& start) = 0;
};

Dialogs& CurrentDialogs();
// Installs a service; nullptr brings back the program's own message boxes.
void SetDialogs(Dialogs* dialogs);

int MessageBox(BoxKind kind, const QString& text, BoxButtons buttons);
// A question box with Yes and No; true only for Yes.
bool AskYesNo(const QString& text);
// The folder dialog of the current service.
QString ChooseFolder(const QString& title, const QString& start);
