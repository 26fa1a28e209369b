#include "trace/TraceFeed.h"

#include "link/P00_fpcommand.h"
#include "trace/TraceAttempt.h"
#include "trace/TraceCodec.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/socket.h>

namespace trace {

namespace {

// Bytes of an attempt record before its result field: length, kind, two times, command,
// sequence, index, end.
constexpr std::size_t ResultOffset = 4 + 1 + 8 + 8 + 4 * 4;

} // namespace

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
    piecesSize_ = 0;
    pieceCount_ = 0;
    piecesCut_ = false;
}

void TraceFeed::AddPiece(std::uint8_t way, const std::uint8_t* bytes, int count, long long us) {
    RecordWriter out(pieces_ + piecesSize_, PieceCapacity - piecesSize_);
    out.U8(way);
    out.I64(us);
    out.U16(static_cast<std::uint16_t>(count));
    out.Put(bytes, static_cast<std::size_t>(count));
    if (out.Overflowed()) {
        piecesCut_ = true;
        return;
    }
    piecesSize_ += out.Size();
    ++pieceCount_;
}

void TraceFeed::RequestWritten(const std::uint8_t* bytes, int count, long long us) {
    if (count > 2)
        sequence_ = bytes[2];
    AddPiece(static_cast<std::uint8_t>(Direction::ToPrinter), bytes, count, us);
}

void TraceFeed::BytesReceived(const std::uint8_t* bytes, int count, long long us) {
    AddPiece(static_cast<std::uint8_t>(Direction::FromPrinter), bytes, count, us);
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
    const std::size_t most = 128 + MaxRequestData + MaxReplyData + portFailureLength + piecesSize_;
    if (Capacity - size_ < most)
        SendUpTo(lastPending_ ? lastRecordAt_ : size_);
    if (Capacity - size_ < most) {
        ++dropped_;
        return;
    }
    const std::size_t at = size_;
    RecordWriter out(buffer_ + at, Capacity - at);
    out.U32(0);
    out.U8(static_cast<std::uint8_t>(RecordKind::Attempt));
    out.I64(attemptOpen_ ? startUs_ : exchangeStartUs_);
    out.I64(endUs);
    for (int v : {r.Command(), attemptOpen_ ? sequence_ : -1, attemptOpen_ ? index_ : -1, end, result,
                  static_cast<int>(r.LengthByte())})
        out.I32(v);
    out.U8(reply ? 1 : 0);
    for (int b = 0; b < 6; ++b)
        out.U8(reply ? static_cast<std::uint8_t>(r.StatusByte(b)) : 0);
    out.U8(piecesCut_ ? 1 : 0);
    for (int v : {naks_, syns_, strays_})
        out.U16(static_cast<std::uint16_t>(v));
    out.Text(r.DataView());
    out.Text(reply ? r.ReplyDataView() : std::string_view());
    out.Text(std::string_view(portFailure, portFailureLength));
    out.U16(static_cast<std::uint16_t>(attemptOpen_ ? pieceCount_ : 0));
    if (attemptOpen_)
        out.Put(pieces_, piecesSize_);
    out.U32At(0, static_cast<std::uint32_t>(out.Size()));
    lastRecordAt_ = at;
    lastResultAt_ = at + ResultOffset;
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
    lastResultAt_ = lastRecordAt_ + ResultOffset;
}

} // namespace trace
