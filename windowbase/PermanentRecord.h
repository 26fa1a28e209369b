#pragma once

// The questions asked before an action that writes a permanent record into the fiscal memory.
// No is the default and Esc answers No: a stray key press must not make such a record.

// Before the daily closing (Z report), from the fiscalization menu and the reports menu.
bool ConfirmDailyClosing();
// Before the fiscalization.
bool ConfirmFiscalization();
