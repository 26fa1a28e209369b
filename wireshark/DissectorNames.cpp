#include "wireshark/DissectorNames.h"

#include "link/CommandTable.h"
#include "link/P00_fpcommand.h"
#include "link/StatusBits.h"

namespace dissector {

std::vector<Named> CommandNames() {
    // A command goes on the line as one byte, and the table names exactly those the program sends.
    std::vector<Named> commands;
    for (int number = 0; number < 256; ++number)
        if (const char* name = CommandName(number))
            commands.push_back({number, name});
    return commands;
}

std::string StatusByteName(int byte) {
    return ::StatusByteName(byte);
}

std::string StatusBitName(int byte, int bit) {
    return ::StatusBitName(byte, bit);
}

std::vector<Named> StatusResultTexts() {
    // The status results' templates take no value, so each is its text as it stands.
    std::vector<Named> results{{FpResult::Ok, "OK"}};
    for (int code : {FpResult::DisplayNotConnected, FpResult::NoJournalPaper, FpResult::NoReceiptPaper,
                     FpResult::GeneralError})
        results.push_back({code, FpResultTemplate(code)});
    return results;
}

int StatusResultOf(const StatusBytes& status) {
    return StatusResult(status.data());
}

} // namespace dissector
