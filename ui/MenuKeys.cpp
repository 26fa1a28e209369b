/*
 * Maps one key of a numbered menu to closing the menu or running an entry.
 */
#include "ui/MenuKeys.h"

#include "ui/TForm.h"

void PressMenuKey(TForm& menu, char key, const MenuEntries& entries) {
    if (key == 27 || key == '0') {
        menu.Close();
        return;
    }
    if (key < '1' || key > '9')
        return;
    if (const auto& entry = entries[key - '1'])
        entry();
}
