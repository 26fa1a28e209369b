#pragma once

#include <poll.h>

// Waiting on the serial line. A port waits in slices of at most SliceMs and runs the wait hook
// between them, so that a program with windows keeps them painted and answering while one
// exchange waits for a slow or silent printer. The hook is a plain function: the link layer
// knows no toolkit, and the hook must never start an exchange of its own.
namespace LineWait {

using Hook = void (*)();

constexpr int SliceMs = 50;

// Installs the hook (nullptr: none). The program installs one at start; tools and tests need none.
void SetHook(Hook hook);
Hook CurrentHook();

// poll() on one descriptor for up to timeoutMs, the hook run after every slice that ended
// without an event. Returns what poll() returned for the last slice (EINTR is retried).
int Poll(pollfd& fd, int timeoutMs);

} // namespace LineWait
