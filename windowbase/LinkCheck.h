#pragma once

class TComPort;

// The link check, entry 1 of the main menu and of the test menu: asks the printer for its clock
// and display state and shows them; after a failed exchange the error text instead.
void CheckPrinterLink();

// Where a link check that reached the printer keeps the port's settings for the next start: the
// main window's port when the program started on the remembered settings (no --port, no --demo),
// otherwise none, and nothing is stored.
extern const TComPort* RememberedPort;
