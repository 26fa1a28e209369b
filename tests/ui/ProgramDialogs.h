#pragma once

#include "ui/Dialogs.h"

// The program's own message boxes while it lives, under a test fixture's recorder, so a test can
// press keys on a real box; the recorder comes back afterwards.
class ProgramDialogs {
public:
    ProgramDialogs() : previous_(&CurrentDialogs()) { SetDialogs(nullptr); }
    ~ProgramDialogs() { SetDialogs(previous_); }
    ProgramDialogs(const ProgramDialogs&) = delete;
    ProgramDialogs& operator=(const ProgramDialogs&) = delete;

private:
    Dialogs* previous_;
};
