#pragma once

#include "ui/ShellOpen.h"

#include <QStringList>

// Catches every ShellOpen while it lives, instead of starting a program; puts the previous handler back
// when it goes.
class RecordingShellOpen {
public:
    RecordingShellOpen();
    ~RecordingShellOpen();
    RecordingShellOpen(const RecordingShellOpen&) = delete;
    RecordingShellOpen& operator=(const RecordingShellOpen&) = delete;

    const QStringList& Urls() const { return urls_; }

private:
    QStringList urls_;
    ShellOpenHandler previous_;
};
