#include "trace/StreamDecoder.h"

#include "link/P00_fpcommand.h"
#include "link/P00_fpsend.h"

#include <climits>
#include <cstring>

namespace trace {

namespace {

// Counts saturate: a side that floods the line for hours must not wrap them.
void Add(int& counter, std::size_t count) {
    counter =
        count >= static_cast<std::size_t>(INT_MAX - counter) ? INT_MAX : counter + static_cast<int>(count);
}

// Where the next SOH lies at or after from, or n.
std::size_t NextSoh(const std::uint8_t* b, std::size_t from, std::size_t n) {
    if (from >= n)
        return n;
    const void* soh = std::memchr(b + from, frame::SOH, n - from);
    return soh ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(soh) - b) : n;
}

// What the bytes from a SOH hold: a whole frame of the right layout (Size its length), a
// broken one (Size the bytes to skip), or too few bytes to tell. A frame whose LEN cannot be
// ends after its LEN; one with a SOH where SEQ, CMD or a byte of its tail is due ends at that
// SOH; one whole by its LEN but with wrong fixed bytes ends at the next SOH inside it, or at its
// end. The skip never looks past the broken frame, so the bytes after it are read the same
// however the reads cut them. The checksum is the caller's to check.
struct Scan {
    enum { More, Frame, Broken } What;
    std::size_t Size;
};

Scan ScanFrame(const std::uint8_t* b, std::size_t n, bool reply) {
    if (n < 2)
        return {Scan::More, 0};
    const int len = b[1];
    const bool possible = reply ? len >= 0x2B : len >= 0x24 && len <= 0x24 + MaxRequestData;
    if (!possible)
        return {Scan::Broken, NextSoh(b, 1, 2)};
    const std::size_t size = static_cast<std::size_t>(reply ? len - 28 + 2 : len - 0x24 + 10);
    // SEQ, CMD and the tail are never SOH; a SOH there is the next frame's.
    const std::size_t tail = size - (reply ? 13 : 6);
    for (std::size_t p = 2; p < n && p < size; p = p == 3 ? tail : p + 1)
        if (b[p] == frame::SOH)
            return {Scan::Broken, p};
    if (n < size)
        return {Scan::More, 0};
    const bool layout =
        b[size - 1] == frame::ETX && b[size - 6] == frame::ENQ && (!reply || b[size - 13] == frame::EOT);
    return layout ? Scan{Scan::Frame, size} : Scan{Scan::Broken, NextSoh(b, 1, size)};
}

} // namespace

void StreamDecoder::Emit(long long us) {
    current_.EndUs = us;
    open_ = false;
    if (OnAttempt)
        OnAttempt(current_);
}

void StreamDecoder::Stray(std::size_t count) {
    Add(open_ ? current_.Strays : pendingStrays_, count);
}

void StreamDecoder::Keep(Direction way, const std::uint8_t* bytes, int count, long long us) {
    if (!open_)
        return;
    const auto n = static_cast<std::size_t>(count);
    if (keptBytes_ + n > PieceBudget) {
        current_.PiecesCut = true;
        return;
    }
    keptBytes_ += n;
    current_.Pieces.push_back({way, us, std::string(reinterpret_cast<const char*>(bytes), n)});
}

// The attempt open ends unanswered: by what the printer had begun to send, as the program
// would name it.
void StreamDecoder::Close(long long us) {
    if (!open_)
        return;
    if (!fromPrinter_.empty()) {
        const bool noLength = fromPrinter_.size() < 2;
        current_.End = static_cast<int>(noLength ? AttemptEnd::NoLength : AttemptEnd::Incomplete);
        current_.Result = noLength ? FpResult::NoLength : FpResult::ReplyIncomplete;
        if (!noLength)
            current_.LengthByte = static_cast<std::uint8_t>(fromPrinter_[1]);
    } else if (brokenReply_) {
        current_.End = static_cast<int>(AttemptEnd::Rejected);
    }
    fromPrinter_.clear();
    Emit(us);
}

void StreamDecoder::Finish(long long us) {
    Close(us);
}

void StreamDecoder::Open(const std::string& request, long long us) {
    Close(us);
    current_ = Attempt();
    open_ = true;
    brokenReply_ = false;
    keptBytes_ = 0;
    current_.StartUs = us;
    current_.Sequence = static_cast<std::uint8_t>(request[2]);
    current_.Command = static_cast<std::uint8_t>(request[3]);
    current_.Data = request.substr(4, request.size() - 10);
    index_ = current_.Sequence == lastSequence_ && current_.Command == lastCommand_ ? index_ + 1 : 0;
    current_.Index = index_;
    lastSequence_ = current_.Sequence;
    lastCommand_ = current_.Command;
    current_.Strays = pendingStrays_;
    pendingStrays_ = 0;
    Keep(Direction::ToPrinter, reinterpret_cast<const std::uint8_t*>(request.data()),
         static_cast<int>(request.size()), us);
}

// A request of the right layout opens an attempt, whatever its checksum: the printer judges it,
// and its NAK shows on the line. Anything else the host sends is stray.
void StreamDecoder::ToPrinter(const std::uint8_t* bytes, int count, long long us) {
    toPrinter_.append(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(count));
    bool opened = false;
    std::size_t at = 0;
    while (at < toPrinter_.size()) {
        const auto* b = reinterpret_cast<const std::uint8_t*>(toPrinter_.data());
        const std::size_t n = toPrinter_.size();
        if (b[at] != frame::SOH) {
            const std::size_t soh = NextSoh(b, at, n);
            Stray(soh - at);
            at = soh;
            continue;
        }
        const Scan scan = ScanFrame(b + at, n - at, false);
        if (scan.What == Scan::More)
            break;
        if (scan.What == Scan::Broken) {
            Stray(scan.Size);
        } else {
            Open(toPrinter_.substr(at, scan.Size), us);
            opened = true;
        }
        at += scan.Size;
    }
    toPrinter_.erase(0, at);
    // Bytes that are not part of a whole request still crossed: they go with the attempt open.
    if (!opened)
        Keep(Direction::ToPrinter, bytes, count, us);
}

void StreamDecoder::FromPrinter(const std::uint8_t* bytes, int count, long long us) {
    if (!open_) {
        Stray(static_cast<std::size_t>(count)); // the printer speaks unasked
        return;
    }
    Keep(Direction::FromPrinter, bytes, count, us);
    fromPrinter_.append(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(count));
    TakeReplies(us);
}

// Before a reply, NAK ends the attempt, SYN and any other byte are counted; a whole reply is
// checked as the program checks it, and ends the attempt; so does a LEN below 0x20, on which
// the program gives up at once.
void StreamDecoder::TakeReplies(long long us) {
    const auto* b = reinterpret_cast<const std::uint8_t*>(fromPrinter_.data());
    const std::size_t n = fromPrinter_.size();
    std::size_t at = 0;
    while (open_ && at < n) {
        const std::uint8_t first = b[at];
        if (first != frame::SOH) {
            ++at;
            if (first == frame::NAK) {
                Add(current_.Naks, 1);
                current_.End = static_cast<int>(AttemptEnd::Nak);
                Emit(us);
            } else {
                Add(first == frame::SYN ? current_.Syns : current_.Strays, 1);
            }
            continue;
        }
        if (n - at < 2)
            break;
        const std::uint8_t len = b[at + 1];
        current_.LengthByte = len;
        if (len < 0x20) {
            at += 2;
            current_.End = static_cast<int>(AttemptEnd::BadLength);
            current_.Result = FpResult::BadLength;
            Emit(us);
            break;
        }
        const Scan scan = ScanFrame(b + at, n - at, true);
        if (scan.What == Scan::More)
            break;
        if (scan.What == Scan::Broken) {
            Add(current_.Strays, scan.Size);
            brokenReply_ = true;
            at += scan.Size;
            continue;
        }
        const std::uint8_t* r = b + at + 2;
        const int rest = static_cast<int>(scan.Size) - 2;
        at += scan.Size;
        unsigned received = 0;
        if (CheckReplyRest(len, r, rest, static_cast<std::uint8_t>(current_.Sequence),
                           static_cast<std::uint8_t>(current_.Command), received) != ReplyCheck::Good) {
            current_.End = static_cast<int>(AttemptEnd::Rejected);
            Emit(us);
            break;
        }
        current_.HasReply = true;
        current_.ReplyData.assign(reinterpret_cast<const char*>(r + 2),
                                  static_cast<std::size_t>(rest - ReplyOverhead));
        current_.ReplyData.resize(std::strlen(current_.ReplyData.c_str()));
        for (int s = 0; s < 6; ++s)
            current_.Status[s] = r[rest - 12 + s] & 0x3F;
        current_.Result = StatusResult(current_.Status);
        current_.End = static_cast<int>(AttemptEnd::Reply);
        Emit(us);
    }
    // What follows the attempt's end is no part of it.
    if (!open_) {
        Stray(n - at);
        fromPrinter_.clear();
    } else {
        fromPrinter_.erase(0, at);
    }
}

} // namespace trace
