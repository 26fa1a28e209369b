#include "link/LinkSession.h"

#include "base/Exception.h"
#include "link/SerialPort.h"

#include <algorithm>
#include <cstring>

LinkSession::LinkSession(SerialPort* port) : port_(port) {}

LinkSession& ProgramLink() {
    static LinkSession session;
    return session;
}

SerialPort*& PrinterPort = ProgramLink().PortSlot();

void LinkSession::AddObserver(LinkObserver* observer) {
    if (observer && std::find(observers_.begin(), observers_.end(), observer) == observers_.end())
        observers_.push_back(observer);
}

void LinkSession::RemoveObserver(LinkObserver* observer) {
    observers_.erase(std::remove(observers_.begin(), observers_.end(), observer), observers_.end());
}

void LinkSession::SetLogFile(const std::string& fileName) {
    log_.FileName = fileName;
    if (log_.Enabled())
        AddObserver(&log_);
    else
        RemoveObserver(&log_);
}

long long LinkSession::Now() const {
    return port_->NowUs();
}

void LinkSession::RefuseWhileBusy() const {
    // Windows are kept painted while an exchange waits, so an event handler could try to send
    // meanwhile.
    if (busy_)
        throw Exception("An exchange with the printer is already under way.");
}

void LinkSession::Exchange(const FPCommand00& record, ExchangeOutcome& out) {
    RefuseWhileBusy();
    if (!port_)
        throw Exception("No serial port is assigned to the printer link.");
    // The port runs this session's hook for this exchange only, and keeps what it had otherwise.
    struct Scope {
        bool& busy;
        SerialPort& port;
        LineWait::Hook portHook;
        ~Scope() {
            busy = false;
            port.SetWaitHook(portHook);
        }
    } scope{busy_, *port_, port_->WaitHook()};
    busy_ = true;
    port_->SetWaitHook(waitHook_);
    out.PortFailure.clear();
    Tell([&](LinkObserver& o, long long us) { o.ExchangeStarted(record, us); });
    try {
        if (!port_->Connected())
            port_->Open();
        TransferFrame(record.Command(), record.DataView(), record.DataLength(), out);
    } catch (const Exception& e) {
        // Kept, so that a caller that catches every failure of a command can tell a port that
        // has gone from a command the printer refused.
        out.PortFailure = e.Message();
        Tell([&](LinkObserver& o, long long us) { o.ExchangeEnded(record, us); });
        throw;
    }
    if (out.Result == FpResult::Ok)
        out.Result = StatusResult(out.Status.Bytes);
    Tell([&](LinkObserver& o, long long us) { o.ExchangeEnded(record, us); });
}

int LinkSession::Read(std::uint8_t* bytes, int count) {
    const int got = port_->Read(bytes, count);
    if (got > 0)
        Tell([&](LinkObserver& o, long long us) { o.BytesReceived(bytes, got, us); });
    return got;
}

int LinkSession::ReadPart(std::uint8_t* bytes, int count, long long untilMs) {
    const int got = port_->ReadPart(bytes, count, untilMs);
    if (got > 0)
        Tell([&](LinkObserver& o, long long us) { o.BytesReceived(bytes, got, us); });
    return got;
}

LinkSession::Attempt LinkSession::EndAttempt(int attempt, AttemptEnd end, int result, Attempt next) {
    Tell([&](LinkObserver& o, long long us) { o.AttemptEnded(attempt, end, result, us); });
    return next;
}

// data is what the record keeps of the request's data, dataLength the whole length asked for:
// a request too long for a frame is refused by its length alone.
void LinkSession::TransferFrame(int command, std::string_view data, int dataLength, ExchangeOutcome& out) {
    out.LengthByte = 0;
    out.ReplyLength = 0;
    out.ReplyData[0] = 0;
    out.Checksum = 0;
    out.ReplyCommand = static_cast<std::uint8_t>(command);
    out.Status = {};
    out.WriteHeld = false;

    if (command < 32 || command > 127) {
        out.Result = FpResult::CommandOutOfRange;
        return;
    }
    if (++FrameSequence > 127 || FrameSequence < 32)
        FrameSequence = 32;
    out.Sequence = static_cast<std::uint8_t>(FrameSequence);

    const int len = dataLength + 36;
    out.LengthByte = static_cast<std::uint8_t>(len);
    if (len < 36 || len > 240) {
        out.Result = FpResult::DataTooLong;
        return;
    }
    // The request is formatted once: every attempt sends the identical frame, whatever a reply
    // that fails its checks leaves in the outcome's sequence, reply command and checksum.
    const auto seq = static_cast<std::uint8_t>(FrameSequence);
    const auto cmd = static_cast<std::uint8_t>(command);
    const unsigned requestSum = RequestChecksum(out.LengthByte, seq, cmd, data.data(), dataLength);
    out.Checksum = static_cast<int>(requestSum);
    frameLength_ = FormatRequestFrame(FrameBuffer, seq, cmd, data.data(), dataLength, requestSum);
    out.Result = FpResult::Ok;

    int nakCount = 0;
    int signsOfLife = 0;
    for (int attempt = 0; attempt < AttemptsPerExchange; ++attempt) {
        switch (RunAttempt(attempt, nakCount, signsOfLife, out)) {
        case Attempt::Done:
        case Attempt::Abort:
            return;
        case Attempt::Retry:
            break;
        }
    }
    if (out.Result == FpResult::Ok)
        out.Result = FpResult::Inconsistent;
}

LinkSession::Attempt LinkSession::RunAttempt(int attempt, int& nakCount, int& signsOfLife,
                                             ExchangeOutcome& r) {
    Tell([&](LinkObserver& o, long long us) { o.AttemptStarted(attempt, us); });
    // Bytes still waiting belong to an earlier exchange or attempt (a late reply, noise): taken
    // for this reply they would fail its checks and cost an attempt. The purge is one system
    // call of the five an exchange makes; a client that skips it saves a microsecond.
    port_->ClearBuffer(true, true);

    // A short write means the line held the frame for the whole write time-out (the printer's
    // XOFF, or a line that takes no bytes). Sending it again would wait as long again, so the
    // exchange ends; the held rest is dropped and output let go, so that the hold ends here.
    const int written = port_->Write(FrameBuffer, frameLength_);
    Tell([&](LinkObserver& o, long long us) { o.RequestWritten(FrameBuffer, std::max(written, 0), us); });
    if (written < frameLength_) {
        port_->ReleaseHeldOutput();
        r.WriteHeld = true;
        r.Result = FpResult::NoAnswer;
        return EndAttempt(attempt, AttemptEnd::WriteHeld, r.Result, Attempt::Abort);
    }

    std::uint8_t first = 0;
    switch (WaitForReplyStart(first, signsOfLife)) {
    case Wait::Started:
        break;
    case Wait::Silent:
        r.Result = FpResult::NoAnswer;
        return EndAttempt(attempt, AttemptEnd::Silent, r.Result, Attempt::Retry);
    case Wait::Stray:
        // Stray bytes and no reply: the printer was not heard, as on a silent line.
        r.Result = FpResult::NoAnswer;
        return EndAttempt(attempt, AttemptEnd::Stray, r.Result, Attempt::Retry);
    }
    if (first == frame::NAK) {
        Tell([&](LinkObserver& o, long long us) { o.NakReceived(us); });
        if (++nakCount < AttemptsPerExchange)
            return EndAttempt(attempt, AttemptEnd::Nak, r.Result, Attempt::Retry);
        r.Result = FpResult::TooManyNaks;
        return EndAttempt(attempt, AttemptEnd::Nak, r.Result, Attempt::Abort);
    }

    if (!ReadLength(r.LengthByte)) {
        r.Result = FpResult::NoLength;
        return EndAttempt(attempt, AttemptEnd::NoLength, r.Result, Attempt::Retry);
    }
    if (r.LengthByte < 0x20) {
        r.Result = FpResult::BadLength;
        return EndAttempt(attempt, AttemptEnd::BadLength, r.Result, Attempt::Abort);
    }
    const int rest = r.LengthByte - 28;
    if (!ReadRest(rest)) {
        r.Result = FpResult::ReplyIncomplete;
        return EndAttempt(attempt, AttemptEnd::Incomplete, r.Result, Attempt::Retry);
    }
    if (!AcceptReply(rest, r))
        return EndAttempt(attempt, AttemptEnd::Rejected, r.Result, Attempt::Retry);
    r.Result = FpResult::Ok;
    return EndAttempt(attempt, AttemptEnd::Reply, r.Result, Attempt::Done);
}

// Waits for SOH or NAK, one byte per read, until seven reads in a row bring nothing. Other
// bytes are skipped and start that count again, as the tail of an earlier reply does that
// arrives after a retry; but once stray bytes have come, the wait ends when it has lasted as
// long as a silent one (seven empty reads), so a line that keeps babbling cannot hold it.
// Either way the printer has not answered.
// SYN is the printer's sign of life: it sends SYN while a long command (a report, a daily
// closing) keeps it busy, so SYN starts the wait afresh, up to the exchange's allowance;
// beyond that it counts as a stray byte.
LinkSession::Wait LinkSession::WaitForReplyStart(std::uint8_t& byte, int& signsOfLife) {
    const long long silentWaitMs = FPCommand00::EmptyReadsPerWait * port_->SilentReadMs(1);
    long long start = port_->NowMs();
    bool stray = false;
    for (int empty = 0; empty < FPCommand00::EmptyReadsPerWait;) {
        if (Read(&byte, 1) != 1) {
            ++empty;
        } else if (byte == frame::SOH || byte == frame::NAK) {
            return Wait::Started;
        } else if (byte == frame::SYN && signsOfLife < FPCommand00::MaxSignsOfLife) {
            Tell([&](LinkObserver& o, long long us) { o.SynReceived(us); });
            ++signsOfLife;
            empty = 0;
            stray = false;
            start = port_->NowMs();
        } else {
            Tell([&](LinkObserver& o, long long us) { o.StrayReceived(byte, us); });
            stray = true;
            empty = 0;
        }
        if (stray && port_->NowMs() - start >= silentWaitMs)
            break;
    }
    return stray ? Wait::Stray : Wait::Silent;
}

// The LEN byte is read as the first byte is: one byte a read, until seven reads in a row
// bring nothing. Any byte is taken for it.
bool LinkSession::ReadLength(std::uint8_t& length) {
    for (int empty = 0; empty < FPCommand00::EmptyReadsPerWait; ++empty)
        if (Read(&length, 1) == 1)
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
bool LinkSession::ReadRest(int rest) {
    const long long untilMs =
        port_->NowMs() + 2 * port_->WireMs(rest) + FPCommand00::EmptyReadsPerWait * port_->SilentReadMs(1);
    int got = 0;
    for (int read = 0; read < FPCommand00::RestReads && got < rest; ++read)
        got += ReadPart(replyBuffer_ + got, rest - got, untilMs);
    if (got == rest)
        return true;
    ReadPart(replyBuffer_ + got, rest - got, untilMs);
    return false;
}

bool LinkSession::AcceptReply(int rest, ExchangeOutcome& out) {
    const std::uint8_t* r = replyBuffer_;
    // The outcome keeps what the reply said as far as the checks went.
    unsigned received = 0;
    const std::uint8_t requestCommand = FrameBuffer[3];
    const ReplyCheck check = CheckReplyRest(out.LengthByte, r, rest, static_cast<std::uint8_t>(FrameSequence),
                                            requestCommand, received);
    out.Sequence = r[0];
    if (check == ReplyCheck::BadSequence)
        return false;
    out.ReplyCommand = r[1];
    if (check == ReplyCheck::BadCommand || check == ReplyCheck::BadLayout)
        return false;
    out.Checksum = static_cast<int>(received);
    if (check != ReplyCheck::Good)
        return false;

    const int dataLength = rest - ReplyOverhead;
    std::memcpy(out.ReplyData, r + 2, static_cast<size_t>(dataLength));
    out.ReplyData[dataLength] = 0;
    out.ReplyLength = static_cast<int>(std::strlen(out.ReplyData));
    for (int b = 0; b < 6; ++b) {
        out.Status.Bytes[b] = r[rest - 12 + b] & 0x3F;
        for (int bit = 0; bit < 6; ++bit)
            out.Status.Bits[b][bit] = (out.Status.Bytes[b] >> bit) & 1;
    }
    return true;
}
