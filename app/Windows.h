#pragma once

#include <vector>

class TForm;

// Creates every window of the program once, main window first, and sets its global.
void CreateWindows();
// Destroys them, last created first, and clears the globals.
void DestroyWindows();
// The windows created, in the order of creation.
std::vector<TForm*> CreatedWindows();
