/*
 * Installs a handler that appends each opened URL to urls_, and puts the replaced handler back on
 * destruction.
 */
#include "support/RecordingShellOpen.h"

#include <utility>

// The handler being replaced comes back from SetShellOpenHandler and is kept for the destructor.
RecordingShellOpen::RecordingShellOpen()
    : previous_(SetShellOpenHandler([this](const QString& url) { urls_.append(url); })) {}

RecordingShellOpen::~RecordingShellOpen() {
    SetShellOpenHandler(std::move(previous_));
}
