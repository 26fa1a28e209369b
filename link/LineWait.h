#pragma once

#include <poll.h>

// Waiting on the serial line. With a wait hook a port waits in slices of at most SliceMs and runs
// the hook between them, so that a program with windows keeps them painted and answering while
// one exchange waits for a slow or silent printer; without one it waits in one poll(), since
// nothing would run between slices. The hook is a plain function: the link layer knows no
// toolkit, and the hook must never start an exchange of its own. A session holds its hook
// (LinkSession::SetWaitHook) and hands it to its port for each exchange.
namespace LineWait {

using Hook = void (*)();

constexpr int SliceMs = 50;

// poll() on one descriptor for up to timeoutMs: with a hook, in slices, the hook run after every
// slice that ended without an event; without one (nullptr), in one call. Returns what poll()
// returned for the last slice (EINTR is retried).
int Poll(pollfd& fd, int timeoutMs, Hook hook);

} // namespace LineWait
