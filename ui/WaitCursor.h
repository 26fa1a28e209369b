#pragma once

// The wait cursor over the program's windows while the printer is waited for. An exchange, and
// long work, run on the window thread: no event loop runs in them but the event pump's, which
// tells this unit of every pass. The cursor shows once such a wait has lasted ShowAfterMs, the
// busy form (an arrow with it) when a window still takes clicks (long work's Cancel). It goes
// as soon as an event loop other than the pump's runs: the exchange has returned to its window,
// or a box shows a failure, the paper prompt or the end of the program. So every road out of a
// wait, thrown failures included, takes the cursor back with it.
namespace WaitCursor {

constexpr int ShowAfterMs = 300;

// Called by the event pump after each of its passes.
void DuringWait(bool clicksTaken);

// Whether the cursor is shown now.
bool Shown();

} // namespace WaitCursor
