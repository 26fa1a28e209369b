#pragma once

#include "ui/Dialogs.h"

#include <deque>
#include <vector>

// A Dialogs service for tests: records every box and answers from a script. It installs itself while it
// lives and puts the previous service back when it goes.
class RecordingDialogs : public Dialogs {
public:
    struct Box {
        BoxKind kind;
        QString text;
        BoxButtons buttons;
        // True when the program had been asked to end, so the real service would have shown nothing.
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

    void QueueAnswer(int answer);
    const std::vector<Box>& Boxes() const { return boxes_; }
    void Clear() { boxes_.clear(); }

private:
    Dialogs* previous_;
    std::deque<int> answers_;
    std::vector<Box> boxes_;
};
