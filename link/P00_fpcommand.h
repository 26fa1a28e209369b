#pragma once

#include "link/P00_fpsend.h"

#include <cstdint>
#include <string>
#include <string_view>

// Result of one exchange.
namespace FpResult {
constexpr int Ok = 0;
constexpr int CommandOutOfRange = 1;
constexpr int DataTooLong = 2;
constexpr int NoAnswer = 3;
constexpr int TooManyNaks = 4;
constexpr int NoLength = 5;
constexpr int BadLength = 6;
constexpr int ReplyIncomplete = 7;
constexpr int Inconsistent = 8;
constexpr int DisplayNotConnected = 97;
constexpr int NoJournalPaper = 98;
constexpr int NoReceiptPaper = 99;
constexpr int GeneralError = 100;
} // namespace FpResult

// The result a good reply's six status bytes give: paper out (journal or receipt), a refusal
// (with the display unplugged or not), otherwise 0.
int StatusResult(const std::uint8_t* statusBytes);

// The message of a result code as a printf template: codes 1 and 6 take the command number
// and the length byte, an unknown code takes the code itself.
const char* FpResultTemplate(int code);

// What the log line and the monitor say of a request the line held: with XON/XOFF on, the
// kernel takes the printer's XOFF off the line, so no capture shows it.
constexpr const char* WriteHeldText = "slanje zadrzano: XOFF stampaca ili linija ne prima bajtove";

// The six status bytes of a reply, each reduced to its low six bits, and their 36 flags.
struct PrinterStatus {
    std::uint8_t Bytes[6];
    std::uint8_t Bits[6][6];
};

// What one exchange came to: its result and, as far as the reply's checks went, what the reply
// said. Before a reply has passed its checks the sequence, command and checksum are the request's.
struct ExchangeOutcome {
    int Result = 0;
    std::uint8_t Sequence = 0;
    std::uint8_t ReplyCommand = 0;
    std::uint8_t LengthByte = 0;
    int Checksum = 0;
    // The line held the request (result 3): the printer's XOFF, or a line that takes no bytes.
    bool WriteHeld = false;
    char ReplyData[MaxReplyData + 1] = {};
    int ReplyLength = 0;
    PrinterStatus Status = {};
    // The port error that ended the exchange; empty when the port did its part.
    std::string PortFailure;
};

class LinkSession;

// The exchange record of a session: the command and data of the last exchange, and what came of
// it. SendCommand hands the request and the record's outcome to the session, which sends the
// frame and fills the outcome; the record never shows anything, the outcome is the result code.
// Each LinkSession has one; the program's is ProgramLink().Record().
class FPCommand00 {
public:
    // Attempts per exchange, and the bounds that keep a misbehaving line from holding it forever.
    static constexpr int Attempts = 4;
    // Empty one-byte reads that end a wait for the reply; as long as they take (1.4 s with the
    // port's usual time-outs) is also the longest that stray bytes may keep one wait going.
    static constexpr int EmptyReadsPerWait = 7;
    // Reads that may bring the rest of a reply after its LEN byte.
    static constexpr int RestReads = 6;
    // SYN bytes that may keep one exchange waiting for a busy printer: about a minute at the
    // pace of a working printer (one every few tens of milliseconds).
    static constexpr int MaxSignsOfLife = 1024;

    explicit FPCommand00(LinkSession& session);
    FPCommand00(const FPCommand00&) = delete;
    FPCommand00& operator=(const FPCommand00&) = delete;

    // Runs one command: opens the port if needed, transfers the frame with its retries,
    // derives 97..100 from the status flags and logs a failed exchange. Serial port errors
    // leave as Exception, and so does a call made while an exchange is under way.
    FPCommand00& SendCommand(int command, std::string_view data);

    int ResultCode() const { return outcome_.Result; }
    std::string ReplyData() const { return std::string(outcome_.ReplyData, outcome_.ReplyLength); }
    // The same without a copy, valid until the next exchange: for observers, which must not
    // allocate on the exchange's path.
    std::string_view ReplyDataView() const {
        return {outcome_.ReplyData, static_cast<size_t>(outcome_.ReplyLength)};
    }
    std::string_view DataView() const { return {data_, static_cast<size_t>(KeptDataLength())}; }
    // The whole length of the data asked for, which may be more than the record keeps.
    int DataLength() const { return dataLength_; }
    // Field 0..19 of the reply data split at commas; any other index gives the empty text.
    std::string ReplyField(int index);
    int ReplySequence() const { return outcome_.Sequence; }
    int StatusByte(int index) const;
    int StatusBit(int byte, int bit) const;
    const PrinterStatus& Status() const { return outcome_.Status; }
    // Whether the last exchange ended because the line held its request (result 3): the
    // printer's XOFF, or a line that takes no bytes, not a printer that did not answer.
    bool WriteHeld() const { return outcome_.WriteHeld; }
    // The message for the current result code, with the status line; empty for 0.
    std::string ErrorText();
    // The message of the port error (the device could not be opened, or a purge, write or read
    // failed) that ended the last SendCommand; empty when the port did its part.
    const std::string& PortFailure() const { return outcome_.PortFailure; }
    void Clear();

    int Command() const { return command_; }
    std::string Data() const { return std::string(data_, KeptDataLength()); }
    int ReplyCommand() const { return outcome_.ReplyCommand; }
    int LengthByte() const { return outcome_.LengthByte; }
    int Checksum() const { return outcome_.Checksum; }
    // The exchange log's line for the last exchange: status, command, data, reply, result,
    // sequence and length byte, and what held the request when the line did.
    std::string LogLine() const;
    LinkSession& Session() const { return session_; }

private:
    int KeptDataLength() const { return dataLength_ < DataCapacity ? dataLength_ : DataCapacity; }

    LinkSession& session_;

    int command_ = 0;
    static constexpr int DataCapacity = 255;
    char data_[DataCapacity + 1] = {};
    int dataLength_ = 0; // the whole length asked for, even beyond what data_ keeps
    ExchangeOutcome outcome_;
    // The reply data split at commas, made by the first ReplyField after an exchange.
    TFieldBuffer fields_;
    bool fieldsSplit_ = false;
    std::string errorText_;
};
