#pragma once

class QWidget;

// The events the program handles while it waits for the printer. An exchange runs on the window
// thread; the line waits in short slices and calls DuringWait between them (the program installs
// it as the line-wait hook), so windows repaint and move while a slow or silent printer is waited
// for. Nothing handled here may start a second exchange: keys and clicks reach only the input
// window (the progress window of long work, which only records a request to cancel) and wait
// until the exchange is over when there is none, and a close that the desktop asks for meanwhile
// is refused. Long work calls it between its exchanges too. A wait that lasts shows the wait
// cursor (ui/WaitCursor).
namespace EventPump {

void DuringWait();

// True while DuringWait is handling events.
bool Waiting();

// The one window that takes keys and clicks during a wait; nullptr: none.
void SetInputWindow(QWidget* window);
QWidget* InputWindow();

} // namespace EventPump
