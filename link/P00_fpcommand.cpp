#include "link/P00_fpcommand.h"

#include "base/Exception.h"
#include "link/LinkSession.h"
#include "link/SerialPort.h"

#include <cstdio>
#include <cstring>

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

void FPCommand00::Clear() {
    command_ = 0;
    dataLength_ = 0;
    data_[0] = 0;
}

FPCommand00& FPCommand00::SendCommand(int command, std::string_view data) {
    // Windows are kept painted while an exchange waits, so an event handler could try to send
    // meanwhile; the session's buffers and sequence count serve one exchange, so that one is refused.
    if (busy_)
        throw Exception("An exchange with the printer is already under way.");
    busy_ = true;
    struct Idle {
        bool& busy;
        ~Idle() { busy = false; }
    } idle{busy_};
    command_ = command;
    // The data is a text: a zero byte ends it.
    const size_t end = data.find('\0');
    if (end != std::string_view::npos)
        data = data.substr(0, end);
    dataLength_ = static_cast<int>(data.size());
    std::memcpy(data_, data.data(), static_cast<size_t>(KeptDataLength()));
    data_[KeptDataLength()] = 0;

    SerialPort* port = session_.Port();
    if (!port)
        throw Exception("No serial port is assigned to the printer link.");
    portFailure_.clear();
    session_.ExchangeStarted();
    try {
        if (!port->Connected())
            port->Open();
        session_.TransferFrame();
    } catch (const Exception& e) {
        // Kept, so that a caller that catches every failure of a command can tell a port that
        // has gone from a command the printer refused.
        portFailure_ = e.Message();
        session_.ExchangeEnded();
        throw;
    }
    if (result_ == FpResult::Ok)
        DeriveStatusResult();
    session_.ExchangeEnded();
    return *this;
}

int StatusResult(const std::uint8_t* s) {
    const auto bit = [s](int byte, int i) { return (s[byte] >> i) & 1; };
    if (bit(2, 0))
        return bit(2, 2) ? FpResult::NoJournalPaper : FpResult::NoReceiptPaper;
    if (bit(0, 5))
        return bit(0, 3) ? FpResult::DisplayNotConnected : FpResult::GeneralError;
    return FpResult::Ok;
}

void FPCommand00::DeriveStatusResult() {
    result_ = StatusResult(status_.Bytes);
}

std::string FPCommand00::LogLine() const {
    std::string line = "; ";
    char hex[4];
    for (std::uint8_t b : status_.Bytes) {
        std::snprintf(hex, sizeof hex, "%02X", b);
        line += hex;
    }
    line += " ; S=" + std::to_string(command_) + " \"" + Data() + "\"; R=" + std::to_string(replyCommand_) +
            " \"" + ReplyData() + "\"; e=" + std::to_string(result_) + "; s=" + std::to_string(sequence_) +
            "; l=" + std::to_string(length_);
    if (writeHeld_)
        line += "; " + std::string(WriteHeldText);
    return line;
}

std::string FPCommand00::ReplyField(int index) {
    if (index < 0 || index >= ReplyFieldCount)
        return {};
    TFieldBuffer& fields = session_.FieldBuffer;
    if (sequence_ != session_.FieldSequence) {
        std::memcpy(fields.Text, replyData_, static_cast<size_t>(replyLength_) + 1);
        const int end = replyLength_;
        int started = 1;
        fields.Start[0] = 0;
        for (int i = 0; i < end && started < ReplyFieldCount; ++i) {
            if (fields.Text[i] == ',') {
                fields.Text[i] = 0;
                fields.Start[started++] = i + 1;
            }
        }
        for (int f = started; f < ReplyFieldCount; ++f)
            fields.Start[f] = end;
        session_.FieldSequence = sequence_;
    }
    return fields.Text + fields.Start[index];
}

int FPCommand00::StatusByte(int index) const {
    return index >= 0 && index < 6 ? status_.Bytes[index] : 0;
}

int FPCommand00::StatusBit(int byte, int bit) const {
    return byte >= 0 && byte < 6 && bit >= 0 && bit < 6 ? status_.Bits[byte][bit] : 0;
}

std::string FPCommand00::ErrorText() {
    errorText_.clear();
    if (result_ == FpResult::Ok)
        return errorText_;
    char text[160];
    if (result_ == FpResult::BadLength)
        std::snprintf(text, sizeof text, FpResultTemplate(result_), length_);
    else if (result_ == FpResult::CommandOutOfRange)
        std::snprintf(text, sizeof text, FpResultTemplate(result_), command_);
    else
        std::snprintf(text, sizeof text, FpResultTemplate(result_), result_);
    errorText_ = text;
    errorText_ += "\n\nStatus: ";
    for (std::uint8_t b : status_.Bytes) {
        std::snprintf(text, sizeof text, "%02X", b);
        errorText_ += text;
    }
    return errorText_;
}
