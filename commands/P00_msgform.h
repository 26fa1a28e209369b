#pragma once

#include "ui/NamedMutex.h"
#include "ui/TForm.h"

#include <QRect>
#include <QSize>
#include <string>
#include <utility>

class QGroupBox;
class QLabel;
class QPushButton;

// Where the message window puts its parts around a text whose natural size is given.
struct MsgLayout {
    QRect Label;  // inside the group
    QRect Group;  // inside the window
    QRect Button; // inside the window
    QSize Window;
};
MsgLayout LayOutMessage(QSize textSize);

// The modal message window: one text and an OK button. It comes to the front even when the
// program is in the background, and holds a system mutex while it is shown: "DuzivaDez" in the
// program. The mutex is seen machine-wide, so a test process gives its windows a name of its own
// and never meets a running program or another test.
class TFormMsg : public TForm {
    Q_OBJECT
public:
    explicit TFormMsg(QWidget* parent = nullptr);
    ~TFormMsg() override;

    void ShowMsg(const QString& text);
    // The same window as a question that OK answers yes; Esc or the close box answer no.
    bool ShowPrompt(const QString& text);
    const std::string& MutexName() const { return mutexName_; }
    // Takes effect from the next showing.
    void SetMutexName(std::string name) { mutexName_ = std::move(name); }

    QGroupBox* GroupBox1;
    QLabel* LabelMsg;
    QPushButton* Button1;

protected:
    void FormShow() override;
    void FormClose() override;
    void FormKeyDown(int& key, Qt::KeyboardModifiers modifiers) override;

private:
    void Button1Click();
    NamedMutex mutex_;
    bool escapeAnswers_ = false;
    std::string mutexName_ = "DuzivaDez";
};

extern TFormMsg* FormMsg;
