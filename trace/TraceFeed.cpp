#include "trace/TraceFeed.h"

#include "link/P00_fpcommand.h"
#include "link/P00_fpsend.h"
#include "trace/TraceAttempt.h"
#include "trace/TraceCodec.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/socket.h>

namespace trace {

TraceFeed::TraceFeed(int fd, long long wallOffsetUs) : fd_(fd), wallOffsetUs_(wallOffsetUs) {}

void TraceFeed::ExchangeStarted(const FPCommand00& record, long long us) {
    record_ = &record;
    attempts_ = 0;
    exchangeStartUs_ = us;
    attemptOpen_ = false;
}

void TraceFeed::AttemptStarted(int attempt, long long us) {
    attemptOpen_ = true;
    ++attempts_;
    index_ = attempt;
    sequence_ = -1;
    startUs_ = us;
    naks_ = syns_ = strays_ = 0;
    headSize_ = tailSize_ = 0;
    headCount_ = tailCount_ = 0;
    cutPieces_ = cutBytes_ = cutSyns_ = 0;
}

namespace {

// An encoded piece: direction, time, the u16 length, the bytes.
constexpr std::size_t PieceHead = 1 + 8 + 2;

std::size_t PieceBytes(const std::uint8_t* piece) {
    return static_cast<std::size_t>(piece[9] | (piece[10] << 8));
}

int SynCount(Direction way, const std::uint8_t* bytes, std::size_t count) {
    if (way != Direction::FromPrinter)
        return 0;
    return static_cast<int>(std::count(bytes, bytes + count, frame::SYN));
}

} // namespace

void TraceFeed::AddPiece(Direction way, const std::uint8_t* bytes, int count, long long us) {
    const auto n = static_cast<std::size_t>(std::clamp(count, 0, 0xFFFF));
    const std::string_view text(reinterpret_cast<const char*>(bytes), n);
    // The first pieces fill the head; once one has not fitted, every later one goes to the tail,
    // so that the pieces stay in their order.
    if (tailSize_ == 0 && cutPieces_ == 0 && HeadCapacity - headSize_ >= PieceHead + n) {
        RecordWriter out(head_ + headSize_, HeadCapacity - headSize_);
        EncodePiece(out, way, us, text);
        headSize_ += out.Size();
        ++headCount_;
        return;
    }
    if (PieceHead + n > TailCapacity / 2) {
        ++cutPieces_;
        cutBytes_ += static_cast<int>(n);
        cutSyns_ += SynCount(way, bytes, n);
        return;
    }
    if (TailCapacity - tailSize_ < PieceHead + n)
        MakeTailRoom(PieceHead + n);
    RecordWriter out(tail_ + tailSize_, TailCapacity - tailSize_);
    EncodePiece(out, way, us, text);
    tailSize_ += out.Size();
    ++tailCount_;
}

// Half the tail at a time, so that a flood moves the tail once in many pieces, not once a piece.
void TraceFeed::MakeTailRoom(std::size_t count) {
    std::size_t from = 0;
    while (from < tailSize_ &&
           (tailSize_ - from > TailCapacity / 2 || TailCapacity - (tailSize_ - from) < count)) {
        const std::uint8_t* piece = tail_ + from;
        const std::size_t n = PieceBytes(piece);
        ++cutPieces_;
        cutBytes_ += static_cast<int>(n);
        cutSyns_ += SynCount(static_cast<Direction>(piece[0]), piece + PieceHead, n);
        --tailCount_;
        from += PieceHead + n;
    }
    std::memmove(tail_, tail_ + from, tailSize_ - from);
    tailSize_ -= from;
}

void TraceFeed::RequestWritten(const std::uint8_t* bytes, int count, long long us) {
    if (count > 2)
        sequence_ = bytes[2];
    AddPiece(Direction::ToPrinter, bytes, count, us);
}

void TraceFeed::BytesReceived(const std::uint8_t* bytes, int count, long long us) {
    AddPiece(Direction::FromPrinter, bytes, count, us);
}

void TraceFeed::NakReceived(long long) {
    ++naks_;
}

void TraceFeed::SynReceived(long long) {
    ++syns_;
}

void TraceFeed::StrayReceived(std::uint8_t, long long) {
    ++strays_;
}

// Writes the attempt under way as a record; the record of an exchange that sent nothing has
// no pieces and index -1.
void TraceFeed::Emit(int end, int result, long long endUs, const char* portFailure,
                     std::size_t portFailureLength) {
    const FPCommand00& r = *record_;
    const bool reply = end == static_cast<int>(AttemptEnd::Reply);
    // Room for the record, or the gathered ones go first.
    const std::size_t pieces = attemptOpen_ ? headSize_ + tailSize_ : 0;
    const std::size_t most = 128 + MaxRequestData + MaxReplyData + portFailureLength + pieces;
    if (Capacity - size_ < most)
        SendUpTo(lastPending_ ? lastRecordAt_ : size_);
    if (Capacity - size_ < most) {
        ++dropped_;
        return;
    }
    const std::size_t at = size_;
    RecordWriter out(buffer_ + at, Capacity - at);
    AttemptHead head;
    head.StartUs = attemptOpen_ ? startUs_ : exchangeStartUs_;
    head.EndUs = endUs;
    head.Command = r.Command();
    head.Sequence = attemptOpen_ ? sequence_ : -1;
    head.Index = attemptOpen_ ? index_ : -1;
    head.End = end;
    head.Result = result;
    head.LengthByte = r.LengthByte();
    head.HasReply = reply;
    std::uint8_t status[6] = {};
    if (reply)
        for (int b = 0; b < 6; ++b)
            status[b] = static_cast<std::uint8_t>(r.StatusByte(b));
    head.Status = status;
    head.PiecesCut = attemptOpen_ && cutPieces_ > 0;
    if (head.PiecesCut) {
        head.CutPieces = cutPieces_;
        head.CutBytes = cutBytes_;
        head.CutSyns = cutSyns_;
    }
    head.Naks = naks_;
    head.Syns = syns_;
    head.Strays = strays_;
    head.Data = r.DataView();
    if (reply)
        head.ReplyData = r.ReplyDataView();
    head.PortFailure = std::string_view(portFailure, portFailureLength);
    head.Pieces = attemptOpen_ ? headCount_ + tailCount_ : 0;
    BeginAttempt(out, head);
    // The pieces are gathered already encoded, as EncodePiece wrote them.
    if (attemptOpen_) {
        out.Put(head_, headSize_);
        out.Put(tail_, tailSize_);
    }
    FinishRecord(out, 0);
    lastRecordAt_ = at;
    lastResultAt_ = at + AttemptResultOffset;
    lastPending_ = true;
    size_ += out.Size();
    attemptOpen_ = false;
}

void TraceFeed::AttemptEnded(int, AttemptEnd end, int result, long long us) {
    // The attempt before this one is complete now; this one's result may still change when
    // its exchange ends (97 to 100, or 8), so it waits.
    if (lastPending_ && us - lastSentUs_ >= FlushEveryUs) {
        lastSentUs_ = us;
        SendUpTo(lastRecordAt_);
    }
    lastPending_ = false;
    Emit(static_cast<int>(end), result, us, nullptr, 0);
}

void TraceFeed::ExchangeEnded(const FPCommand00& record, long long us) {
    record_ = &record;
    const std::string& failure = record.PortFailure();
    if (attemptOpen_ || attempts_ == 0) {
        lastPending_ = false;
        Emit(UnknownEnd, failure.empty() ? record.ResultCode() : UnknownResult, us, failure.data(),
             failure.size());
    } else if (lastPending_) {
        RecordWriter patch(buffer_ + lastResultAt_, 4);
        patch.I32(record.ResultCode());
    }
    lastPending_ = false;
    record_ = nullptr;
    if (us - lastSentUs_ >= FlushEveryUs || size_ > Capacity / 2) {
        lastSentUs_ = us;
        Flush();
    }
}

// Sends the gathered records before end, each message led by the clock record; what the
// socket cannot take at once is dropped.
void TraceFeed::SendUpTo(std::size_t end) {
    if (end == 0)
        return;
    if (!closed_) {
        std::uint8_t clock[16];
        RecordWriter head(clock, sizeof clock);
        EncodeClock(head, wallOffsetUs_);
        iovec parts[2] = {{clock, head.Size()}, {buffer_, end}};
        msghdr message{};
        message.msg_iov = parts;
        message.msg_iovlen = 2;
        if (::sendmsg(fd_, &message, MSG_DONTWAIT | MSG_NOSIGNAL) < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK || errno == ENOBUFS || errno == EMSGSIZE)
                ++dropped_;
            else if (errno != EINTR)
                closed_ = true;
        }
    }
    std::memmove(buffer_, buffer_ + end, size_ - end);
    size_ -= end;
    lastRecordAt_ -= std::min(lastRecordAt_, end);
    lastResultAt_ = lastRecordAt_ + AttemptResultOffset;
}

} // namespace trace
