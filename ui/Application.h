#pragma once

#include <QString>

#include <functional>

// The program-wide state every window shares: the request to end, and the one place where errors that
// no handler caught are shown.
namespace Application {

// Asks the program to end: every running modal loop returns at once and no new window or box opens.
void Terminate();
// The same, because of a failure: ReportEnd shows why, and the program ends with status 1.
void Terminate(const QString& why);
// When a failure has asked the program to end, puts why in place of its text, with more detail
// (the step of long work that the failure ended); otherwise does nothing.
void RestateEnd(const QString& why);
bool Terminated();

// Once the last window has closed: after a failure asked the program to end, writes why on
// standard error and shows it in an error box. Returns the program's exit status: 0, or 1 after
// such a failure, so that the end is never silent.
int ReportEnd();

// Forgets a request to end and why it was made, so that windows can open again.
void ClearEndRequest();

// Runs an action that Qt started (a key, a click, a show or an activation). An exception that escapes
// it is shown in an error box with an OK button (the message of an Exception, what() of any other
// std::exception, an empty text for anything else) and goes no further: the window stays open.
// True when the action ran to its end.
bool Guard(const std::function<void()>& action);

// Brings every minimized window of the program back to its normal state.
void Restore();

} // namespace Application
