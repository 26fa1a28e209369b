/*
 * Installs itself as the current dialogs while it lives and restores the previous ones when
 * destroyed, so instances must end in the reverse order of their creation. Each box or folder
 * request is recorded along with whether the application had already been asked to end. Answers
 * come from queues, in the order they were queued.
 */
#include "support/RecordingDialogs.h"

#include "ui/Application.h"

RecordingDialogs::RecordingDialogs() : previous_(&CurrentDialogs()) {
    SetDialogs(this);
}

RecordingDialogs::~RecordingDialogs() {
    SetDialogs(previous_);
}

int RecordingDialogs::Show(BoxKind kind, const QString& text, BoxButtons buttons) {
    const bool suppressed = Application::Terminated();
    boxes_.push_back(Box{kind, text, buttons, suppressed});
    if (suppressed)
        return StopAnswer(buttons);
    if (answers_.empty())
        return GoOnAnswer(buttons);
    const int answer = answers_.front();
    answers_.pop_front();
    return answer;
}

void RecordingDialogs::QueueAnswer(int answer) {
    answers_.push_back(answer);
}

QString RecordingDialogs::ChooseFolder(const QString& title, const QString& start) {
    const bool suppressed = Application::Terminated();
    folders_.push_back(FolderRequest{title, start, suppressed});
    // Returns an empty string when suppressed or when no folder is queued, and the queue is then
    // left untouched.
    if (suppressed || folderAnswers_.empty())
        return {};
    const QString folder = folderAnswers_.front();
    folderAnswers_.pop_front();
    return folder;
}

void RecordingDialogs::QueueFolder(const QString& folder) {
    folderAnswers_.push_back(folder);
}
