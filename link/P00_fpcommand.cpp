/*
 * Keeps one session's exchange record. SendCommand stores the command and up to 255 bytes of its
 * data, then hands the record and its outcome to the LinkSession, which fills the outcome. The
 * accessors, LogLine, ReplyField and ErrorText only read that outcome afterwards. ReplyField
 * caches a comma split, which SendCommand drops before each exchange.
 */
#include "link/P00_fpcommand.h"

#include "link/LinkSession.h"

#include <cstdio>
#include <cstring>

// Codes 5 and 7 share one text; a template without %d ignores the extra argument that ErrorText
// passes.
const char* FpResultTemplate(int code) {
    switch (code) {
    case 1:
        return "Zadata komanda (%d) je van opsega!";
    case 2:
        return "Zadato previse podataka!";
    case 3:
        return "Stampac se ne javlja - proverite stampac i kabl!";
    case 4:
        return "Stampac javlja greske u komunikaciji - proverite kabl!";
    case 5:
        return "Stampac je prestao da se javlja - proverite stampac i kabl!";
    case 6:
        return "Stampac je vratio duzinu %d - van opsega!";
    case 7:
        return "Stampac je prestao da se javlja - proverite stampac i kabl!";
    case 8:
        return "Stampac vraca nekonzistentne podatke!";
    case 97:
        return "Povezite Display za kupca sa Stampacem!";
    case 98:
        return "Nema JOURNAL papira!";
    case 99:
        return "Nema BON papira!";
    case 100:
        return "Greska 100!";
    default:
        return "Nepoznata greska (%d)!";
    }
}

FPCommand00::FPCommand00(LinkSession& session) : session_(session) {
    Clear();
}

// Resets the request only; the outcome of the last exchange and any cached field split stay as
// they were.
void FPCommand00::Clear() {
    command_ = 0;
    dataLength_ = 0;
    data_[0] = 0;
}

FPCommand00& FPCommand00::SendCommand(int command, std::string_view data) {
    // Checked before the request is taken in: a refused call must leave the request of the
    // exchange under way as its observers and its log line see it.
    session_.RefuseWhileBusy();
    command_ = command;
    // The data is a text: a zero byte ends it.
    const size_t end = data.find('\0');
    if (end != std::string_view::npos)
        data = data.substr(0, end);
    // dataLength_ keeps the whole length while at most 255 bytes are copied: 300 bytes give
    // DataLength() 300 and a Data() of 255 bytes.
    dataLength_ = static_cast<int>(data.size());
    std::memcpy(data_, data.data(), static_cast<size_t>(KeptDataLength()));
    data_[KeptDataLength()] = 0;
    // The reply is about to change: a split made of the last one must not be served again.
    fieldsSplit_ = false;
    session_.Exchange(*this, outcome_);
    return *this;
}

int StatusResult(const std::uint8_t* s) {
    const auto bit = [s](int byte, int i) { return (s[byte] >> i) & 1; };
    // Paper is checked first, so a reply that is out of paper and also refuses reports the paper;
    // bit 2 of byte 2 picks journal over receipt.
    if (bit(2, 0))
        return bit(2, 2) ? FpResult::NoJournalPaper : FpResult::NoReceiptPaper;
    // Bit 5 of byte 0 marks a refusal; bit 3 of the same byte names the unplugged display as its
    // cause.
    if (bit(0, 5))
        return bit(0, 3) ? FpResult::DisplayNotConnected : FpResult::GeneralError;
    return FpResult::Ok;
}

std::string FPCommand00::LogLine() const {
    std::string line = "; ";
    char hex[4];
    for (std::uint8_t b : outcome_.Status.Bytes) {
        std::snprintf(hex, sizeof hex, "%02X", b);
        line += hex;
    }
    line += " ; S=" + std::to_string(command_) + " \"" + Data() + "\"; R=" + std::to_string(ReplyCommand()) +
            " \"" + ReplyData() + "\"; e=" + std::to_string(ResultCode()) +
            "; s=" + std::to_string(ReplySequence()) + "; l=" + std::to_string(LengthByte());
    if (outcome_.WriteHeld)
        line += "; " + std::string(WriteHeldText);
    return line;
}

std::string FPCommand00::ReplyField(int index) {
    if (index < 0 || index >= ReplyFieldCount)
        return {};
    if (!fieldsSplit_) {
        const int end = outcome_.ReplyLength;
        // The reply is copied with the byte after it, and the commas are cut in the copy, so
        // outcome_.ReplyData stays whole for ReplyData and LogLine.
        std::memcpy(fields_.Text, outcome_.ReplyData, static_cast<size_t>(end) + 1);
        int started = 1;
        fields_.Start[0] = 0;
        // Only the first 19 commas split: once started reaches 20 the loop stops, so later commas
        // stay inside field 19. Example: "a,b,,c" gives starts 0, 2, 4 and 5.
        for (int i = 0; i < end && started < ReplyFieldCount; ++i) {
            if (fields_.Text[i] == ',') {
                fields_.Text[i] = 0;
                fields_.Start[started++] = i + 1;
            }
        }
        // Fields that the reply lacks start at the end of the text.
        for (int f = started; f < ReplyFieldCount; ++f)
            fields_.Start[f] = end;
        fieldsSplit_ = true;
    }
    return fields_.Text + fields_.Start[index];
}

int FPCommand00::StatusByte(int index) const {
    return index >= 0 && index < 6 ? outcome_.Status.Bytes[index] : 0;
}

int FPCommand00::StatusBit(int byte, int bit) const {
    return byte >= 0 && byte < 6 && bit >= 0 && bit < 6 ? outcome_.Status.Bits[byte][bit] : 0;
}

std::string FPCommand00::ErrorText() {
    errorText_.clear();
    const int result = outcome_.Result;
    if (result == FpResult::Ok)
        return errorText_;
    char text[160];
    // Only codes 6 and 1 fill their %d with something other than the code: the length byte and the
    // command number.
    if (result == FpResult::BadLength)
        std::snprintf(text, sizeof text, FpResultTemplate(result), outcome_.LengthByte);
    else if (result == FpResult::CommandOutOfRange)
        std::snprintf(text, sizeof text, FpResultTemplate(result), command_);
    else
        std::snprintf(text, sizeof text, FpResultTemplate(result), result);
    errorText_ = text;
    // The status line lists the six bytes as twelve hex digits.
    errorText_ += "\n\nStatus: ";
    for (std::uint8_t b : outcome_.Status.Bytes) {
        std::snprintf(text, sizeof text, "%02X", b);
        errorText_ += text;
    }
    return errorText_;
}
