#include "link/P00_fpsend.h"

#include "base/Exception.h"
#include "link/P00_fpcommand.h"
#include "link/SerialPort.h"

#include <cstring>

SerialPort* PrinterPort = nullptr;
int FrameSequence = 31;
std::uint8_t FrameBuffer[256];
TFieldBuffer FieldBuffer;
int FieldSequence = 0;

namespace {

constexpr std::uint8_t SOH = 0x01;
constexpr std::uint8_t ETX = 0x03;
constexpr std::uint8_t EOT = 0x04;
constexpr std::uint8_t ENQ = 0x05;
constexpr std::uint8_t NAK = 0x15;
constexpr std::uint8_t SYN = 0x16;

// Bytes after the reply's LEN that are not data: SEQ, CMD, 04, six status, 05, four BCC, ETX.
constexpr int ReplyOverhead = 15;

void PutChecksum(std::uint8_t* out, unsigned sum) {
    out[0] = static_cast<std::uint8_t>(0x30 + ((sum >> 12) & 0xF));
    out[1] = static_cast<std::uint8_t>(0x30 + ((sum >> 8) & 0xF));
    out[2] = static_cast<std::uint8_t>(0x30 + ((sum >> 4) & 0xF));
    out[3] = static_cast<std::uint8_t>(0x30 + (sum & 0xF));
}

} // namespace

unsigned RequestChecksum(std::uint8_t len, std::uint8_t seq, std::uint8_t cmd, const char* data,
                         int dataLength) {
    unsigned sum = len + seq + cmd + ENQ;
    for (int i = 0; i < dataLength; ++i)
        sum += static_cast<unsigned char>(data[i]);
    return sum;
}

int FormatRequestFrame(std::uint8_t* out, std::uint8_t seq, std::uint8_t cmd, const char* data,
                       int dataLength, unsigned checksum) {
    const auto len = static_cast<std::uint8_t>(dataLength + 0x24);
    out[0] = SOH;
    out[1] = len;
    out[2] = seq;
    out[3] = cmd;
    std::memcpy(out + 4, data, static_cast<size_t>(dataLength));
    out[4 + dataLength] = ENQ;
    PutChecksum(out + 5 + dataLength, checksum);
    out[9 + dataLength] = ETX;
    return dataLength + 10;
}

void FPCommand00::TransferFrame() {
    length_ = 0;
    replyLength_ = 0;
    replyData_[0] = 0;
    checksum_ = 0;
    replyCommand_ = static_cast<std::uint8_t>(command_);
    status_ = {};
    // The reply data was just emptied: a split made of an earlier reply must not be served
    // again, even when the next sequence byte happens to match it.
    FieldSequence = -1;

    if (command_ < 32 || command_ > 127) {
        result_ = FpResult::CommandOutOfRange;
        return;
    }
    if (++FrameSequence > 127 || FrameSequence < 32)
        FrameSequence = 32;
    sequence_ = static_cast<std::uint8_t>(FrameSequence);

    const int len = dataLength_ + 36;
    length_ = static_cast<std::uint8_t>(len);
    if (len < 36 || len > 240) {
        result_ = FpResult::DataTooLong;
        return;
    }
    // The request's own bytes, kept apart from the record's sequence, reply command and checksum,
    // which a reply that fails its checks overwrites: every attempt sends the identical frame.
    const auto seq = static_cast<std::uint8_t>(FrameSequence);
    const auto cmd = static_cast<std::uint8_t>(command_);
    const unsigned requestSum = RequestChecksum(length_, seq, cmd, data_, dataLength_);
    checksum_ = static_cast<int>(requestSum);
    result_ = FpResult::Ok;

    int nakCount = 0;
    int signsOfLife = 0;
    for (int attempt = 0; attempt < Attempts; ++attempt) {
        const int frameLength = FormatRequestFrame(FrameBuffer, seq, cmd, data_, dataLength_, requestSum);
        switch (RunAttempt(frameLength, nakCount, signsOfLife)) {
        case Attempt::Done:
        case Attempt::Abort:
            return;
        case Attempt::Retry:
            break;
        }
    }
    if (result_ == FpResult::Ok)
        result_ = FpResult::Inconsistent;
}

FPCommand00::Attempt FPCommand00::RunAttempt(int frameLength, int& nakCount, int& signsOfLife) {
    // Bytes still waiting belong to an earlier exchange or attempt (a late reply, noise): taken
    // for this reply they would fail its checks and cost an attempt. The purge is one system
    // call of the four an exchange makes; a client that skips it saves a microsecond.
    PrinterPort->ClearBuffer(true, true);

    // A short write means the line is held (XOFF, CTS); the frame goes again from its first
    // byte, a bounded number of times, and then the printer counts as not answering.
    int writes = 0;
    while (PrinterPort->Write(FrameBuffer, frameLength) < frameLength) {
        if (++writes == WritesPerAttempt) {
            result_ = FpResult::NoAnswer;
            return Attempt::Retry;
        }
    }

    std::uint8_t first = 0;
    switch (WaitForReplyStart(first, signsOfLife)) {
    case Wait::Started:
        break;
    case Wait::Silent:
        result_ = FpResult::NoAnswer;
        return Attempt::Retry;
    case Wait::Stray:
        // Stray bytes and no reply: the printer was not heard, as on a silent line.
        result_ = FpResult::NoAnswer;
        return Attempt::Retry;
    }
    if (first == NAK) {
        if (++nakCount < Attempts)
            return Attempt::Retry;
        result_ = FpResult::TooManyNaks;
        return Attempt::Abort;
    }

    if (!ReadLength()) {
        result_ = FpResult::NoLength;
        return Attempt::Retry;
    }
    if (length_ < 0x20) {
        result_ = FpResult::BadLength;
        return Attempt::Abort;
    }
    const int rest = length_ - 28;
    if (!ReadRest(rest)) {
        result_ = FpResult::ReplyIncomplete;
        return Attempt::Retry;
    }
    if (!AcceptReply(rest))
        return Attempt::Retry;
    result_ = FpResult::Ok;
    return Attempt::Done;
}

// Waits for SOH or NAK, one byte per read, until seven reads in a row bring nothing. Other
// bytes are skipped and start that count again, as the tail of an earlier reply does that
// arrives after a retry; but once stray bytes have come, the wait ends when it has lasted as
// long as a silent one (seven empty reads), so a line that keeps babbling cannot hold it.
// Either way the printer has not answered.
// SYN is the printer's sign of life: it sends SYN while a long command (a report, a daily
// closing) keeps it busy, so SYN starts the wait afresh, up to the exchange's allowance;
// beyond that it counts as a stray byte.
FPCommand00::Wait FPCommand00::WaitForReplyStart(std::uint8_t& byte, int& signsOfLife) {
    const long long silentWaitMs = EmptyReadsPerWait * PrinterPort->SilentReadMs(1);
    long long start = PrinterPort->NowMs();
    bool stray = false;
    for (int empty = 0; empty < EmptyReadsPerWait;) {
        if (PrinterPort->Read(&byte, 1) != 1) {
            ++empty;
        } else if (byte == SOH || byte == NAK) {
            return Wait::Started;
        } else if (byte == SYN && signsOfLife < MaxSignsOfLife) {
            ++signsOfLife;
            empty = 0;
            stray = false;
            start = PrinterPort->NowMs();
        } else {
            stray = true;
            empty = 0;
        }
        if (stray && PrinterPort->NowMs() - start >= silentWaitMs)
            break;
    }
    return stray ? Wait::Stray : Wait::Silent;
}

// The LEN byte is read as the first byte is: one byte a read, until seven reads in a row
// bring nothing. Any byte is taken for it.
bool FPCommand00::ReadLength() {
    for (int empty = 0; empty < EmptyReadsPerWait; ++empty)
        if (PrinterPort->Read(&length_, 1) == 1)
            return true;
    return false;
}

// The rest of the reply comes in up to six reads, each asking for every byte still missing
// and ending at a pause of more than the read interval; if they have not brought it all, a
// seventh read is made and its bytes are dropped (the next attempt purges the line anyway).
// A slow link delivers a reply in pieces, and each read waits for the next piece as long as a
// one-byte read; the whole rest may take twice its wire time and as long as seven such reads.
// Without these bounds a reply that claims 227 bytes and stops would hold the line for the
// total time-outs of the bytes still missing, minutes in all.
bool FPCommand00::ReadRest(int rest) {
    const long long untilMs = PrinterPort->NowMs() + 2 * PrinterPort->WireMs(rest) +
                              EmptyReadsPerWait * PrinterPort->SilentReadMs(1);
    int got = 0;
    for (int read = 0; read < RestReads && got < rest; ++read)
        got += PrinterPort->ReadPart(FrameBuffer + got, rest - got, untilMs);
    if (got == rest)
        return true;
    PrinterPort->ReadPart(FrameBuffer + got, rest - got, untilMs);
    return false;
}

bool FPCommand00::AcceptReply(int rest) {
    const std::uint8_t* r = FrameBuffer;
    sequence_ = r[0];
    if (sequence_ != FrameSequence)
        return false;
    replyCommand_ = r[1];
    if (replyCommand_ != command_)
        return false;
    if (rest < ReplyOverhead || r[rest - 1] != ETX || r[rest - 6] != ENQ || r[rest - 13] != EOT)
        return false;
    unsigned sum = length_;
    for (int i = 0; i <= rest - 6; ++i)
        sum += r[i];
    unsigned received = 0;
    for (int i = rest - 5; i <= rest - 2; ++i)
        received = (received << 4) | (r[i] & 0xF);
    checksum_ = static_cast<int>(received);
    if (received != (sum & 0xFFFF))
        return false;

    const int dataLength = rest - ReplyOverhead;
    std::memcpy(replyData_, r + 2, static_cast<size_t>(dataLength));
    replyData_[dataLength] = 0;
    replyLength_ = static_cast<int>(std::strlen(replyData_));
    for (int b = 0; b < 6; ++b) {
        status_.Bytes[b] = r[rest - 12 + b] & 0x3F;
        for (int bit = 0; bit < 6; ++bit)
            status_.Bits[b][bit] = (status_.Bytes[b] >> bit) & 1;
    }
    return true;
}
