/*
 * Maps status byte and bit positions to the fixed names the status window shows, using two
 * constant tables of six bytes by six bits.
 */
#include "protocol/StatusBits.h"

namespace {

const char* const ByteNames[6] = {"0 - General",  "1 - General",      "2 - General",
                                  "3 - Switches", "4 - FiscalMemory", "5 - FiscalMem"};

// Each row is one status byte, bit 0 first; byte and bit indexes both count from 0.
const char* const BitNames[6][6] = {
    {"#SyntaxError", "#InvalidCmd", "DateTime Not Set", "Display Not Conn", "#PrintingMech", "GeneralError#"},
    {"MathOverflow", "#ExecDisable", "#EmergencyClr", "#3 NotUsed", "#RamDestroyed", "CoverOpen"},
    {"#NoPaper", "PaperNearEnd", "NoPaperJrnl", "FiscReceiptOpen", "PapNearEndJrnl", "NonFiscOpen"},
    {"1-AutoCut", "Jrnl 100% height", "TransparentDsp", "Baud Low", "4 NotUsed", "5 NotUsed"},
    {"*FMWriteError", "1 NotUsed", "NoFModule", "FMem <50", "*FMemFull", "FMemAll*"},
    {"*FMemRO", "FMemFrmt", "*2 NotUsed", "IsFiscalized", "TaxProgramm", "SerialProgramm"},
};

} // namespace

const char* StatusByteName(int byte) {
    // A byte outside 0 to 5 gives an empty name, never a null pointer, so callers can print the
    // result directly.
    return byte >= 0 && byte < 6 ? ByteNames[byte] : "";
}

const char* StatusBitName(int byte, int bit) {
    // Both indexes are checked: bit 6 or higher, or a bad byte, gives an empty string.
    return byte >= 0 && byte < 6 && bit >= 0 && bit < 6 ? BitNames[byte][bit] : "";
}
