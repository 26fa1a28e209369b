#pragma once

// The names of the six status bytes and their 36 bits, as the status window shows them. A name
// that begins or ends with '#' or '*' marks a bit the printer reports as an error.
const char* StatusByteName(int byte);
const char* StatusBitName(int byte, int bit);
