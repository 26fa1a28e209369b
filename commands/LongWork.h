#pragma once

#include "ui/TForm.h"

#include <QElapsedTimer>
#include <QString>

class QLabel;
class QProgressBar;
class QPushButton;

// The progress window of long work: what is being done, the step under way, the time spent,
// an estimate of the time left and a button to stop. Esc and the close box do what the button
// does. Stopping is a request: the work honours it once the exchange under way is over.
class TFormProgress : public TForm {
    Q_OBJECT
public:
    explicit TFormProgress(const QString& title, QWidget* parent = nullptr);

    // done of total steps (total 0: not known in advance), times in milliseconds; left < 0: no estimate.
    void ShowStep(const QString& step, int done, int total, qint64 spentMs, qint64 leftMs);
    bool CancelRequested() const { return cancelRequested_; }

    QLabel* LabelTitle;
    QLabel* LabelStep;
    QProgressBar* Bar;
    QLabel* LabelSpent;
    QLabel* LabelLeft;
    QPushButton* ButtonCancel;

    void RequestCancel();

protected:
    void FormKeyDown(int& key, Qt::KeyboardModifiers modifiers) override;
    void closeEvent(QCloseEvent* event) override;

private:
    bool cancelRequested_ = false;
};

// "m:ss", or "h:mm:ss" from an hour up.
QString DurationText(qint64 ms);

// One piece of long work with the printer, from the first exchange to the last: while it lives
// the progress window is up and modal, and it is the only window that takes keys and clicks,
// also while an exchange waits. The work calls Step before each exchange.
class LongWork {
public:
    // total: the number of steps, 0 when it is not known in advance.
    LongWork(const QString& title, int total);
    ~LongWork();
    LongWork(const LongWork&) = delete;
    LongWork& operator=(const LongWork&) = delete;

    // Shows the step about to run, with done steps finished, and handles the events that have
    // come. False once stopping has been asked for: the work then sends nothing more.
    bool Step(const QString& step, int done);
    bool Cancelled() const;

    // The window, for tests and pictures; nullptr when no long work runs.
    static TFormProgress* Window();

private:
    void HandleEvents();

    TFormProgress form_;
    int total_;
    QElapsedTimer spent_;
    QElapsedTimer sinceEvents_;
    QWidget* previousInput_;
};
