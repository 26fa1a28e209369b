#pragma once

#include "ui/Dialogs.h"

#include <deque>
#include <vector>

// A Dialogs service for tests: records every box and folder dialog and answers from a script. It installs
// itself while it lives and puts the previous service back when it goes.
class RecordingDialogs : public Dialogs {
public:
    struct Box {
        BoxKind kind;
        QString text;
        BoxButtons buttons;
        // True when the program had been asked to end, so the real service would have shown nothing.
        bool suppressed;
    };

    struct FolderRequest {
        QString title;
        QString start;
        bool suppressed;
    };

    RecordingDialogs();
    ~RecordingDialogs() override;
    RecordingDialogs(const RecordingDialogs&) = delete;
    RecordingDialogs& operator=(const RecordingDialogs&) = delete;

    // Records the box and answers with the next scripted answer; when none is left, with the answer
    // that goes on (mrOk, mrYes for a question). A box shown after the request to end answers the one
    // that stops (mrCancel, mrNo) like the real service and leaves the script alone.
    int Show(BoxKind kind, const QString& text, BoxButtons buttons) override;

    // Records the request and answers with the next scripted folder; when none is left, with no
    // folder, as when the dialog is cancelled. After the request to end it answers no folder.
    QString ChooseFolder(const QString& title, const QString& start) override;

    void QueueAnswer(int answer);
    void QueueFolder(const QString& folder);
    const std::vector<Box>& Boxes() const { return boxes_; }
    const std::vector<FolderRequest>& FolderRequests() const { return folders_; }
    void Clear() {
        boxes_.clear();
        folders_.clear();
    }

private:
    Dialogs* previous_;
    std::deque<int> answers_;
    std::deque<QString> folderAnswers_;
    std::vector<Box> boxes_;
    std::vector<FolderRequest> folders_;
};
