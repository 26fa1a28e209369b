// Whatever the printer side of the line sends, a run of exchanges ends with a defined result,
// a reply that fits the record and fields that give the reply back.
//
// Input: the first sequence counter (one byte); then for each exchange its command (one byte)
// and data (a length byte and the bytes); and, whenever the host writes a frame, what arrives
// after it (a length byte and the bytes). The line is scripted on virtual time: silence and
// time-outs cost nothing.
#include "FuzzCheck.h"
#include "link/LinkSession.h"
#include "link/ScriptedPort.h"

#include <algorithm>

namespace {

constexpr int MaxExchanges = 8;

bool Defined(int code) {
    return (code >= 0 && code <= 8) || (code >= 97 && code <= 100);
}

// Mostly commands in range, sometimes values on and beyond both ends of it.
int CommandOf(std::uint8_t b) {
    return b < 0xF0 ? 32 + b % 96 : (b - 0xF0) * 37 - 200;
}

int NextSequence(int sequence) {
    return sequence + 1 > 127 || sequence + 1 < 32 ? 32 : sequence + 1;
}

void CheckStatus(const FPCommand00& record) {
    for (int b = 0; b < 6; ++b) {
        FUZZ_CHECK(record.StatusByte(b) >= 0 && record.StatusByte(b) <= 0x3F);
        for (int bit = 0; bit < 6; ++bit)
            FUZZ_CHECK(record.StatusBit(b, bit) == ((record.StatusByte(b) >> bit) & 1));
    }
    const auto bit = [&](int b, int i) { return record.StatusBit(b, i) == 1; };
    switch (record.ResultCode()) {
    case FpResult::Ok:
        FUZZ_CHECK(!bit(2, 0) && !bit(0, 5));
        break;
    case FpResult::NoJournalPaper:
        FUZZ_CHECK(bit(2, 0) && bit(2, 2));
        break;
    case FpResult::NoReceiptPaper:
        FUZZ_CHECK(bit(2, 0) && !bit(2, 2));
        break;
    case FpResult::DisplayNotConnected:
        FUZZ_CHECK(!bit(2, 0) && bit(0, 5) && bit(0, 3));
        break;
    case FpResult::GeneralError:
        FUZZ_CHECK(!bit(2, 0) && bit(0, 5) && !bit(0, 3));
        break;
    default:
        for (int b = 0; b < 6; ++b)
            FUZZ_CHECK(record.StatusByte(b) == 0);
    }
}

void CheckFields(FPCommand00& record) {
    const std::string reply = record.ReplyData();
    FUZZ_CHECK(reply.size() <= static_cast<std::size_t>(MaxReplyData));
    FUZZ_CHECK(record.ReplyField(-1).empty());
    FUZZ_CHECK(record.ReplyField(ReplyFieldCount).empty());
    // Past the 19th comma the last field keeps the rest of the text, commas and all.
    const int fields =
        std::min<int>(static_cast<int>(std::count(reply.begin(), reply.end(), ',')) + 1, ReplyFieldCount);
    std::string joined = record.ReplyField(0);
    for (int i = 1; i < fields; ++i)
        joined += "," + record.ReplyField(i);
    FUZZ_CHECK(joined == reply);
    for (int i = fields; i < ReplyFieldCount; ++i)
        FUZZ_CHECK(record.ReplyField(i).empty());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Input input(data, size);
    ScriptedPort port;
    port.Responder = [&](const std::string&, int) { return input.Take(input.Byte()); };
    LinkSession session(&port);
    session.FrameSequence = input.Byte();
    FPCommand00& record = session.Record();

    int sequence = session.FrameSequence;
    for (int exchange = 0; exchange < MaxExchanges && !input.Empty(); ++exchange) {
        const int command = CommandOf(input.Byte());
        std::string text = input.Take(input.Byte());
        text = text.substr(0, text.find('\0')); // a text ends at its first zero byte
        const std::size_t writesBefore = port.Writes.size();

        record.SendCommand(command, text);

        const int result = record.ResultCode();
        FUZZ_CHECK(Defined(result));
        const bool inRange = command >= 32 && command <= 127;
        FUZZ_CHECK((result == FpResult::CommandOutOfRange) == !inRange);
        if (inRange) {
            sequence = NextSequence(sequence);
            FUZZ_CHECK(session.FrameSequence == sequence);
            FUZZ_CHECK((result == FpResult::DataTooLong) == (text.size() > MaxRequestData));
        }
        // Every attempt sends the identical, correctly framed request; a refused one sends nothing.
        const bool sends = inRange && text.size() <= MaxRequestData;
        FUZZ_CHECK((port.Writes.size() > writesBefore) == sends);
        for (std::size_t w = writesBefore; w < port.Writes.size(); ++w)
            FUZZ_CHECK(port.Writes[w] == RequestFrame(sequence, command, text));
        FUZZ_CHECK(port.Writes.size() - writesBefore <= static_cast<std::size_t>(FPCommand00::Attempts));

        const bool replied = result == FpResult::Ok || result >= 97;
        if (replied) {
            FUZZ_CHECK(record.ReplySequence() == sequence);
            FUZZ_CHECK(record.ReplyCommand() == command);
        } else {
            FUZZ_CHECK(record.ReplyData().empty());
        }
        CheckStatus(record);
        CheckFields(record);
        FUZZ_CHECK(record.ErrorText().empty() == (result == FpResult::Ok));
    }
    return 0;
}
