/*
 * Lets the dissector tools reach the program's own command, status and result tables through one
 * small namespace; most functions just forward.
 */
#include "wireshark/DissectorNames.h"

#include <algorithm>

#include "link/P00_fpcommand.h"
#include "protocol/Commands.h"
#include "protocol/StatusBits.h"

namespace dissector {

std::vector<Named> CommandNames() {
    std::vector<Named> commands;
    for (const CommandInfo& command : AllCommands())
        commands.push_back({command.Number, command.Name});
    // Sorted so that the output is by number whatever order AllCommands gives.
    std::sort(commands.begin(), commands.end(),
              [](const Named& a, const Named& b) { return a.Number < b.Number; });
    return commands;
}

std::string StatusByteName(int byte) {
    // The global qualifier is needed, since the unqualified name would call this same function
    // again.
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
