/*
 * Shows a modal progress window for long printer work and lets the user ask it to stop. A LongWork
 * owns a TFormProgress. Its constructor makes that form the only input window and shows it. Each
 * Step updates the labels and bar, and handles pending events once EventIntervalMs have passed
 * since the last time. Its destructor restores the previous input window and hides the form. The
 * button, Esc and the close box all call RequestCancel, which only sets a flag that Step and
 * Cancelled report; the work decides when to stop.
 */
#include "commands/LongWork.h"

#include "ui/Application.h"
#include "ui/Buttons.h"
#include "ui/EventPump.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The form of the LongWork now alive, set by its constructor and cleared by its destructor; Window
// returns it.
TFormProgress* current = nullptr;

// Events are handled at least this often between exchanges; the line wait does it within one.
constexpr qint64 EventIntervalMs = 40;

} // namespace

TFormProgress::TFormProgress(const QString& title, QWidget* parent) : TForm(parent) {
    setWindowTitle(title);
    LabelTitle = new QLabel(title, this);
    QFont bold = LabelTitle->font();
    bold.setBold(true);
    LabelTitle->setFont(bold);
    LabelStep = new QLabel(this);
    LabelStep->setObjectName("LabelStep");
    // Wide enough for every step text, so the window keeps its size while the steps change.
    LabelStep->setMinimumWidth(320);
    Bar = new QProgressBar(this);
    Bar->setTextVisible(true);
    LabelSpent = new QLabel(this);
    LabelSpent->setObjectName("LabelSpent");
    LabelLeft = new QLabel(this);
    LabelLeft->setObjectName("LabelLeft");
    ButtonCancel = MakeButton(this, "Prekini", "ButtonCancel", [this] { RequestCancel(); });

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 14, 16, 14);
    layout->setSpacing(8);
    for (QWidget* part :
         {static_cast<QWidget*>(LabelTitle), static_cast<QWidget*>(LabelStep), static_cast<QWidget*>(Bar),
          static_cast<QWidget*>(LabelSpent), static_cast<QWidget*>(LabelLeft)})
        layout->addWidget(part);
    layout->addWidget(ButtonCancel, 0, Qt::AlignHCenter);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    // Starts with an empty step, a zero range and no estimate, so the time-left label reads
    // unknown until the first Step.
    ShowStep(QString(), 0, 0, 0, -1);
}

void TFormProgress::ShowStep(const QString& step, int done, int total, qint64 spentMs, qint64 leftMs) {
    LabelStep->setText(step);
    // A bar without a known end just moves.
    Bar->setRange(0, total);
    Bar->setValue(total > 0 ? done : 0);
    LabelSpent->setText("Proteklo vreme: " + DurationText(spentMs));
    LabelLeft->setText("Preostalo vreme: " +
                       (leftMs < 0 ? QString("nepoznato") : "oko " + DurationText(leftMs)));
    // Once stopping is asked for, the stop notice replaces the estimate on every later update, so
    // a following Step cannot hide it.
    if (cancelRequested_)
        LabelLeft->setText("Prekid posle tekuce komande...");
}

void TFormProgress::RequestCancel() {
    cancelRequested_ = true;
    ButtonCancel->setEnabled(false);
    LabelLeft->setText("Prekid posle tekuce komande...");
}

void TFormProgress::FormKeyDown(int& key, Qt::KeyboardModifiers) {
    if (key == Qt::Key_Escape) {
        // Zeroing the key consumes it so it goes no further.
        key = 0;
        RequestCancel();
    }
}

void TFormProgress::closeEvent(QCloseEvent* event) {
    // The window goes when the work is over; closing it asks the work to stop.
    event->ignore();
    RequestCancel();
}

QString DurationText(qint64 ms) {
    // Whole seconds, remainder dropped: 3725000 ms gives 1:02:05, 65000 ms gives 1:05 and 999 ms
    // gives 0:00.
    const qint64 seconds = ms / 1000;
    const auto two = [](qint64 v) { return QString::number(v).rightJustified(2, '0'); };
    if (seconds >= 3600)
        return QString::number(seconds / 3600) + ":" + two(seconds / 60 % 60) + ":" + two(seconds % 60);
    return QString::number(seconds / 60) + ":" + two(seconds % 60);
}

// The parent is the active modal widget when there is one, so the progress window opens over an
// open dialog; otherwise it is the active window, or none.
LongWork::LongWork(const QString& title, int total)
    : form_(title, QApplication::activeModalWidget() != nullptr ? QApplication::activeModalWidget()
                                                                : QApplication::activeWindow()),
      total_(total), previousInput_(EventPump::InputWindow()) {
    form_.setWindowFlag(Qt::Dialog);
    form_.setWindowModality(Qt::ApplicationModal);
    current = &form_;
    // previousInput_ already holds the old input window from the initializer list, so the
    // destructor can put it back.
    EventPump::SetInputWindow(&form_);
    spent_.start();
    sinceEvents_.start();
    // While the application is ending the window is not shown, but events are still handled.
    if (!Application::Terminated()) {
        form_.show();
        form_.BringToFront();
    }
    // Handles events once so the window is painted before the first exchange.
    EventPump::DuringWait();
}

LongWork::~LongWork() {
    EventPump::SetInputWindow(previousInput_);
    current = nullptr;
    QWidget* parent = form_.parentWidget();
    form_.hide();
    // Gives the window the progress window was opened over its activation back, unless it is
    // hidden or the application is ending.
    if (parent != nullptr && parent->isVisible() && !Application::Terminated())
        parent->activateWindow();
}

bool LongWork::Step(const QString& step, int done) {
    const qint64 spent = spent_.elapsed();
    // Time left is the time per done step times the steps still to do: 6000 ms spent with 4 of 10
    // done gives 6000*6/4 = 9000 ms. With no total or nothing done yet it is -1, shown as unknown.
    const qint64 left = total_ > 0 && done > 0 ? spent * (total_ - done) / done : -1;
    form_.ShowStep(step, done, total_, spent, left);
    if (sinceEvents_.elapsed() >= EventIntervalMs)
        HandleEvents();
    return !Cancelled();
}

bool LongWork::Cancelled() const {
    return form_.CancelRequested();
}

TFormProgress* LongWork::Window() {
    return current;
}

void LongWork::HandleEvents() {
    EventPump::DuringWait();
    sinceEvents_.restart();
}
