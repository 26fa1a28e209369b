#include "link/LinkSession.h"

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
    Log& log = record_.GetLog();
    log.FileName = fileName;
    if (log.Enabled())
        AddObserver(&log);
    else
        RemoveObserver(&log);
}

long long LinkSession::Now() const {
    return port_->NowUs();
}

void LinkSession::ExchangeStarted() {
    Tell([this](LinkObserver& o, long long us) { o.ExchangeStarted(record_, us); });
}

void LinkSession::ExchangeEnded() {
    Tell([this](LinkObserver& o, long long us) { o.ExchangeEnded(record_, us); });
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

LinkSession::Attempt LinkSession::EndAttempt(int attempt, AttemptEnd end, Attempt next) {
    Tell([&](LinkObserver& o, long long us) { o.AttemptEnded(attempt, end, record_.result_, us); });
    return next;
}

void LinkSession::TransferFrame() {
    FPCommand00& r = record_;
    r.length_ = 0;
    r.replyLength_ = 0;
    r.replyData_[0] = 0;
    r.checksum_ = 0;
    r.replyCommand_ = static_cast<std::uint8_t>(r.command_);
    r.status_ = {};
    r.writeHeld_ = false;
    // The reply data was just emptied: a split made of an earlier reply must not be served
    // again, even when the next sequence byte happens to match it.
    FieldSequence = -1;

    if (r.command_ < 32 || r.command_ > 127) {
        r.result_ = FpResult::CommandOutOfRange;
        return;
    }
    if (++FrameSequence > 127 || FrameSequence < 32)
        FrameSequence = 32;
    r.sequence_ = static_cast<std::uint8_t>(FrameSequence);

    const int len = r.dataLength_ + 36;
    r.length_ = static_cast<std::uint8_t>(len);
    if (len < 36 || len > 240) {
        r.result_ = FpResult::DataTooLong;
        return;
    }
    // The request is formatted once: every attempt sends the identical frame, whatever a reply
    // that fails its checks leaves in the record's sequence, reply command and checksum.
    const auto seq = static_cast<std::uint8_t>(FrameSequence);
    const auto cmd = static_cast<std::uint8_t>(r.command_);
    const unsigned requestSum = RequestChecksum(r.length_, seq, cmd, r.data_, r.dataLength_);
    r.checksum_ = static_cast<int>(requestSum);
    frameLength_ = FormatRequestFrame(FrameBuffer, seq, cmd, r.data_, r.dataLength_, requestSum);
    r.result_ = FpResult::Ok;

    int nakCount = 0;
    int signsOfLife = 0;
    for (int attempt = 0; attempt < AttemptsPerExchange; ++attempt) {
        switch (RunAttempt(attempt, nakCount, signsOfLife)) {
        case Attempt::Done:
        case Attempt::Abort:
            return;
        case Attempt::Retry:
            break;
        }
    }
    if (r.result_ == FpResult::Ok)
        r.result_ = FpResult::Inconsistent;
}

LinkSession::Attempt LinkSession::RunAttempt(int attempt, int& nakCount, int& signsOfLife) {
    FPCommand00& r = record_;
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
        r.writeHeld_ = true;
        r.result_ = FpResult::NoAnswer;
        return EndAttempt(attempt, AttemptEnd::WriteHeld, Attempt::Abort);
    }

    std::uint8_t first = 0;
    switch (WaitForReplyStart(first, signsOfLife)) {
    case Wait::Started:
        break;
    case Wait::Silent:
        r.result_ = FpResult::NoAnswer;
        return EndAttempt(attempt, AttemptEnd::Silent, Attempt::Retry);
    case Wait::Stray:
        // Stray bytes and no reply: the printer was not heard, as on a silent line.
        r.result_ = FpResult::NoAnswer;
        return EndAttempt(attempt, AttemptEnd::Stray, Attempt::Retry);
    }
    if (first == frame::NAK) {
        Tell([&](LinkObserver& o, long long us) { o.NakReceived(us); });
        if (++nakCount < AttemptsPerExchange)
            return EndAttempt(attempt, AttemptEnd::Nak, Attempt::Retry);
        r.result_ = FpResult::TooManyNaks;
        return EndAttempt(attempt, AttemptEnd::Nak, Attempt::Abort);
    }

    if (!ReadLength()) {
        r.result_ = FpResult::NoLength;
        return EndAttempt(attempt, AttemptEnd::NoLength, Attempt::Retry);
    }
    if (r.length_ < 0x20) {
        r.result_ = FpResult::BadLength;
        return EndAttempt(attempt, AttemptEnd::BadLength, Attempt::Abort);
    }
    const int rest = r.length_ - 28;
    if (!ReadRest(rest)) {
        r.result_ = FpResult::ReplyIncomplete;
        return EndAttempt(attempt, AttemptEnd::Incomplete, Attempt::Retry);
    }
    if (!AcceptReply(rest))
        return EndAttempt(attempt, AttemptEnd::Rejected, Attempt::Retry);
    r.result_ = FpResult::Ok;
    return EndAttempt(attempt, AttemptEnd::Reply, Attempt::Done);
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
bool LinkSession::ReadLength() {
    for (int empty = 0; empty < FPCommand00::EmptyReadsPerWait; ++empty)
        if (Read(&record_.length_, 1) == 1)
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

bool LinkSession::AcceptReply(int rest) {
    FPCommand00& rec = record_;
    const std::uint8_t* r = replyBuffer_;
    // The record keeps what the reply said as far as the checks went.
    unsigned received = 0;
    const ReplyCheck check = CheckReplyRest(rec.length_, r, rest, static_cast<std::uint8_t>(FrameSequence),
                                            static_cast<std::uint8_t>(rec.command_), received);
    rec.sequence_ = r[0];
    if (check == ReplyCheck::BadSequence)
        return false;
    rec.replyCommand_ = r[1];
    if (check == ReplyCheck::BadCommand || check == ReplyCheck::BadLayout)
        return false;
    rec.checksum_ = static_cast<int>(received);
    if (check != ReplyCheck::Good)
        return false;

    const int dataLength = rest - ReplyOverhead;
    std::memcpy(rec.replyData_, r + 2, static_cast<size_t>(dataLength));
    rec.replyData_[dataLength] = 0;
    rec.replyLength_ = static_cast<int>(std::strlen(rec.replyData_));
    for (int b = 0; b < 6; ++b) {
        rec.status_.Bytes[b] = r[rest - 12 + b] & 0x3F;
        for (int bit = 0; bit < 6; ++bit)
            rec.status_.Bits[b][bit] = (rec.status_.Bytes[b] >> bit) & 1;
    }
    return true;
}
