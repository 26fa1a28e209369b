#include "trace/StreamDecoder.h"

#include "link/P00_fpcommand.h"
#include "link/P00_fpsend.h"

namespace trace {

void StreamDecoder::Emit(long long us) {
    if (!open_)
        return;
    current_.EndUs = us;
    open_ = false;
    if (OnAttempt)
        OnAttempt(current_);
}

void StreamDecoder::Finish(long long us) {
    Emit(us);
}

void StreamDecoder::ToPrinter(const std::uint8_t* bytes, int count, long long us) {
    toPrinter_.append(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(count));
    const std::size_t before = toPrinter_.size();
    TakeRequests(us);
    // Bytes that are not part of a whole request still crossed: they go with the attempt open.
    if (open_ && toPrinter_.size() == before)
        current_.Pieces.push_back(
            {Direction::ToPrinter, us,
             std::string(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(count))});
}

// A whole request frame in what the host sent opens an attempt; bytes before a SOH are dropped.
void StreamDecoder::TakeRequests(long long us) {
    for (;;) {
        const std::size_t soh = toPrinter_.find(static_cast<char>(frame::SOH));
        if (soh == std::string::npos) {
            toPrinter_.clear();
            return;
        }
        toPrinter_.erase(0, soh);
        if (toPrinter_.size() < 2)
            return;
        const int len = static_cast<std::uint8_t>(toPrinter_[1]);
        if (len < 0x24) {
            toPrinter_.erase(0, 1);
            continue;
        }
        const std::size_t length = static_cast<std::size_t>(len - 0x24 + 10);
        if (toPrinter_.size() < length)
            return;
        const std::string request = toPrinter_.substr(0, length);
        toPrinter_.erase(0, length);
        Emit(us);
        current_ = Attempt();
        open_ = true;
        fromPrinter_.clear();
        current_.StartUs = us;
        current_.Sequence = static_cast<std::uint8_t>(request[2]);
        current_.Command = static_cast<std::uint8_t>(request[3]);
        current_.Data = request.substr(4, length - 10);
        index_ = current_.Sequence == lastSequence_ && current_.Command == lastCommand_ ? index_ + 1 : 0;
        current_.Index = index_;
        lastSequence_ = current_.Sequence;
        lastCommand_ = current_.Command;
        current_.Pieces.push_back({Direction::ToPrinter, us, request});
    }
}

void StreamDecoder::FromPrinter(const std::uint8_t* bytes, int count, long long us) {
    if (!open_)
        return; // the printer speaks unasked: nothing to hang it on
    current_.Pieces.push_back(
        {Direction::FromPrinter, us,
         std::string(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(count))});
    fromPrinter_.append(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(count));
    TakeReply(us);
}

// Before a reply, NAK ends the attempt, SYN and any other byte are counted; a whole reply is
// checked as the program checks it.
void StreamDecoder::TakeReply(long long us) {
    while (open_ && !fromPrinter_.empty()) {
        const auto first = static_cast<std::uint8_t>(fromPrinter_[0]);
        if (first != frame::SOH) {
            fromPrinter_.erase(0, 1);
            if (first == frame::NAK) {
                ++current_.Naks;
                current_.End = static_cast<int>(AttemptEnd::Nak);
                Emit(us);
                return;
            }
            ++(first == frame::SYN ? current_.Syns : current_.Strays);
            continue;
        }
        if (fromPrinter_.size() < 2)
            return;
        const int len = static_cast<std::uint8_t>(fromPrinter_[1]);
        current_.LengthByte = len;
        if (len < 0x20) {
            current_.End = static_cast<int>(AttemptEnd::BadLength);
            current_.Result = FpResult::BadLength;
            Emit(us);
            return;
        }
        const std::size_t rest = static_cast<std::size_t>(len - 28);
        if (fromPrinter_.size() < 2 + rest)
            return;
        const std::string r = fromPrinter_.substr(2, rest);
        fromPrinter_.erase(0, 2 + rest);
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(r.data());
        unsigned received = 0;
        const bool good =
            CheckReplyRest(static_cast<std::uint8_t>(len), bytes, static_cast<int>(rest),
                           static_cast<std::uint8_t>(current_.Sequence),
                           static_cast<std::uint8_t>(current_.Command), received) == ReplyCheck::Good;
        if (!good) {
            current_.End = static_cast<int>(AttemptEnd::Rejected);
            Emit(us);
            return;
        }
        current_.HasReply = true;
        current_.ReplyData = r.substr(2, rest - static_cast<std::size_t>(ReplyOverhead));
        current_.ReplyData = current_.ReplyData.substr(0, current_.ReplyData.find('\0'));
        for (int b = 0; b < 6; ++b)
            current_.Status[b] = bytes[rest - 12 + static_cast<std::size_t>(b)] & 0x3F;
        current_.Result = StatusResult(current_.Status);
        current_.End = static_cast<int>(AttemptEnd::Reply);
        Emit(us);
    }
}

} // namespace trace
