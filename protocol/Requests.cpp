/*
 * Builds the request data of the commands whose data varies. Each function returns a new string
 * joined from its inputs as given, so lengths and characters are bounded only by what the callers
 * pass in.
 */
#include "protocol/Requests.h"

#include <cstdio>

char TaxGroupLetter(int group) {
    static const char letters[TaxGroupCount] = {'\xC0', '\xC3', '\xC4', '\x80', '\xC5',
                                                '\xC6', '\xC8', '\xA3', '\xCA'};
    // Any number outside 0 to 8 gets the Latin 'E' instead of an index past the table.
    return group >= 0 && group < TaxGroupCount ? letters[group] : 'E';
}

std::string FiscalMemoryBlockAddress(int block) {
    char address[16];
    // The block number times 64, as five uppercase hex digits: block 3 gives "000C0", and the last
    // block, 2047, gives "1FFC0".
    std::snprintf(address, sizeof address, "%05X", block * FiscalMemoryBlockSize);
    return address;
}

namespace Request {

std::string HeaderLineRead(int line) {
    return "I" + std::to_string(line);
}

std::string HeaderLineWrite(int line, std::string_view text) {
    return std::to_string(line) + std::string(text);
}

std::string IbfmWrite(std::string_view prefix, std::string_view digits) {
    return "8," + std::string(prefix) + std::string(digits);
}

std::string_view IbfmWritten(std::string_view data) {
    // Drops the first two bytes, where IbfmWrite puts "8,"; data of two bytes or fewer holds no
    // number.
    return data.size() > 2 ? data.substr(2) : std::string_view();
}

std::string DateTimeWrite(TDateTime when) {
    return FormatDateTime("dd-mm-yy hh:nn:ss", when);
}

std::string TaxGroupsWrite(const bool (&enabled)[TaxGroupCount], const std::string (&rates)[TaxGroupCount]) {
    // With all nine groups enabled and each rate "20.00", the data is "02,111111111" followed by
    // nine ",20.00".
    std::string data = "02,";
    for (bool on : enabled)
        data += on ? '1' : '0';
    for (const std::string& rate : rates)
        data += "," + rate;
    return data;
}

std::string PeriodicReport(std::string_view from, std::string_view to) {
    return std::string(from) + "," + std::string(to);
}

std::string ArticleRead(int number) {
    return "R" + std::to_string(number);
}

std::string ArticleDelete(std::string_view number) {
    return "D" + std::string(number);
}

std::string ArticleProgram(char groupLetter, int number, std::string_view name) {
    // Article 12 named "Hleb" gives "P", the letter, then "12,1.00,Hleb".
    return "P" + std::string(1, groupLetter) + std::to_string(number) + ",1.00," + std::string(name);
}

std::string Sale(int number, bool reverse) {
    return (reverse ? "S-" : "S") + std::to_string(number);
}

std::string FiscalMemoryBlock(int block) {
    // Block 1 gives "00040,64".
    return FiscalMemoryBlockAddress(block) + "," + std::to_string(FiscalMemoryBlockSize);
}

} // namespace Request
