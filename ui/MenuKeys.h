#pragma once

#include <array>
#include <functional>

class TForm;

// The entries of a numbered menu: entry n (1..9) at index n-1; an empty one does nothing.
using MenuEntries = std::array<std::function<void()>, 9>;

// How every numbered menu of the program answers a key, pressed or sent by a click on a panel:
// Esc and '0' close the menu, '1'..'9' run the entry of that number, anything else does nothing.
void PressMenuKey(TForm& menu, char key, const MenuEntries& entries);
