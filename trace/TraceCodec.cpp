/*
 * Turns attempts and clock offsets into length-prefixed little-endian records in a caller's fixed
 * buffer, and turns a message of such records back into attempts. An attempt is written in three
 * steps that must come in order: BeginAttempt writes a zero length and the head, EncodePiece
 * writes each piece, and FinishRecord patches the length with U32At. DecodeMessage walks the
 * message record by record, using each record's length. Each record is read by a Reader bounded to
 * it, on which any read past the end fails for good. Decoded attempts take their storage from
 * Decoded::Spare when it has any.
 */
#include "trace/TraceCodec.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace trace {

void RecordWriter::Put(const void* bytes, std::size_t count) {
    // Comparing against the room left cannot overflow, as size_ + count could. Each write goes in
    // whole or not at all, and the flag keeps later fields from landing after a missing one.
    if (overflowed_ || capacity_ - size_ < count) {
        overflowed_ = true;
        return;
    }
    // An empty text may come with no bytes at all (a null pointer), which memcpy may not take.
    if (count == 0)
        return;
    std::memcpy(buffer_ + size_, bytes, count);
    size_ += count;
}

void RecordWriter::U16(std::uint16_t v) {
    const std::uint8_t b[2] = {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8)};
    Put(b, 2);
}

void RecordWriter::U32(std::uint32_t v) {
    std::uint8_t b[4];
    for (int i = 0; i < 4; ++i)
        b[i] = static_cast<std::uint8_t>(v >> (8 * i));
    Put(b, 4);
}

void RecordWriter::I64(std::int64_t v) {
    std::uint8_t b[8];
    const auto u = static_cast<std::uint64_t>(v);
    for (int i = 0; i < 8; ++i)
        b[i] = static_cast<std::uint8_t>(u >> (8 * i));
    Put(b, 8);
}

void RecordWriter::Text(std::string_view text) {
    // The length prefix and the bytes agree: a text of 70000 bytes writes 0xFFFF, then its first
    // 65535 bytes.
    const std::size_t n = std::min<std::size_t>(text.size(), 0xFFFF);
    U16(static_cast<std::uint16_t>(n));
    Put(text.data(), n);
}

void RecordWriter::U32At(std::size_t at, std::uint32_t v) {
    // Writes nothing after an overflow, or at a position not yet written, so a record that did not
    // fit is not patched.
    if (overflowed_ || at + 4 > size_)
        return;
    for (int i = 0; i < 4; ++i)
        buffer_[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

std::size_t BeginAttempt(RecordWriter& out, const AttemptHead& h) {
    const std::size_t start = out.Size();
    // A placeholder that FinishRecord replaces. AttemptResultOffset counts from start: 4 + 1 + 8 +
    // 8, then four I32 fields, puts Result at byte 37.
    out.U32(0);
    out.U8(static_cast<std::uint8_t>(RecordKind::Attempt));
    out.I64(h.StartUs);
    out.I64(h.EndUs);
    for (int v : {h.Command, h.Sequence, h.Index, h.End, h.Result, h.LengthByte})
        out.I32(v);
    out.U8(h.HasReply ? 1 : 0);
    for (int b = 0; b < 6; ++b)
        out.U8(h.Status != nullptr ? h.Status[b] : 0);
    out.U8(h.PiecesCut ? 1 : 0);
    for (int v : {h.Naks, h.Syns, h.Strays})
        out.U16(static_cast<std::uint16_t>(std::clamp(v, 0, 0xFFFF)));
    for (int v : {h.CutPieces, h.CutBytes, h.CutSyns})
        out.U32(static_cast<std::uint32_t>(std::max(v, 0)));
    out.Text(h.Data);
    out.Text(h.ReplyData);
    out.Text(h.PortFailure);
    out.U16(static_cast<std::uint16_t>(std::clamp(h.Pieces, 0, 0xFFFF)));
    return start;
}

void EncodePiece(RecordWriter& out, Direction way, long long us, std::string_view bytes) {
    out.U8(static_cast<std::uint8_t>(way));
    out.I64(us);
    out.Text(bytes);
}

void FinishRecord(RecordWriter& out, std::size_t start) {
    out.U32At(start, static_cast<std::uint32_t>(out.Size() - start));
}

void EncodeAttempt(RecordWriter& out, const Attempt& a) {
    AttemptHead head;
    head.StartUs = a.StartUs;
    head.EndUs = a.EndUs;
    head.Command = a.Command;
    head.Sequence = a.Sequence;
    head.Index = a.Index;
    head.End = a.End;
    head.Result = a.Result;
    head.LengthByte = a.LengthByte;
    head.HasReply = a.HasReply;
    head.Status = a.Status;
    head.PiecesCut = a.PiecesCut;
    head.Naks = a.Naks;
    head.Syns = a.Syns;
    head.Strays = a.Strays;
    head.CutPieces = a.CutPieces;
    head.CutBytes = a.CutBytes;
    head.CutSyns = a.CutSyns;
    head.Data = a.Data;
    head.ReplyData = a.ReplyData;
    head.PortFailure = a.PortFailure;
    // The cap matches the u16 count BeginAttempt writes, so the record holds exactly the first
    // pieces it announces.
    const std::size_t pieces = std::min<std::size_t>(a.Pieces.size(), 0xFFFF);
    head.Pieces = static_cast<int>(pieces);
    const std::size_t start = BeginAttempt(out, head);
    for (std::size_t i = 0; i < pieces; ++i)
        EncodePiece(out, a.Pieces[i].Way, a.Pieces[i].Us, a.Pieces[i].Bytes);
    FinishRecord(out, start);
}

void EncodeClock(RecordWriter& out, long long wallOffsetUs) {
    // The length counts itself, the kind byte and the i64: 13.
    out.U32(4 + 1 + 8);
    out.U8(static_cast<std::uint8_t>(RecordKind::Clock));
    out.I64(wallOffsetUs);
}

namespace {

class Reader {
public:
    Reader(const std::uint8_t* p, std::size_t n) : p_(p), n_(n) {}
    bool Ok() const { return ok_; }
    // Returns 0 when too few bytes are left. Need keeps ok_ false from then on, so every later
    // read also yields zeros.
    std::uint64_t Unsigned(int bytes) {
        if (!Need(static_cast<std::size_t>(bytes)))
            return 0;
        std::uint64_t v = 0;
        for (int i = 0; i < bytes; ++i)
            v |= static_cast<std::uint64_t>(p_[at_ + static_cast<std::size_t>(i)]) << (8 * i);
        at_ += static_cast<std::size_t>(bytes);
        return v;
    }
    std::int32_t I32() { return static_cast<std::int32_t>(Unsigned(4)); }
    std::int64_t I64() { return static_cast<std::int64_t>(Unsigned(8)); }
    // Into text, whose storage serves again when it is large enough.
    void Text(std::string& text) {
        const auto n = static_cast<std::size_t>(Unsigned(2));
        // A length beyond the record leaves the text empty and the reader failed.
        if (!Need(n)) {
            text.clear();
            return;
        }
        text.resize(n);
        std::memcpy(text.data(), p_ + at_, n);
        at_ += n;
    }
    void Bytes(std::uint8_t* out, std::size_t n) {
        if (!Need(n))
            return;
        std::memcpy(out, p_ + at_, n);
        at_ += n;
    }
    std::size_t At() const { return at_; }
    std::size_t Left() const { return n_ - at_; }

private:
    bool Need(std::size_t n) {
        if (!ok_ || n_ - at_ < n)
            ok_ = false;
        return ok_;
    }
    const std::uint8_t* p_;
    std::size_t n_;
    std::size_t at_ = 0;
    bool ok_ = true;
};

bool DecodeAttempt(Reader& in, Attempt& a) {
    a.StartUs = in.I64();
    a.EndUs = in.I64();
    for (int* v : {&a.Command, &a.Sequence, &a.Index, &a.End, &a.Result, &a.LengthByte})
        *v = in.I32();
    a.HasReply = in.Unsigned(1) != 0;
    in.Bytes(a.Status, 6);
    a.PiecesCut = in.Unsigned(1) != 0;
    for (int* v : {&a.Naks, &a.Syns, &a.Strays})
        *v = static_cast<int>(in.Unsigned(2));
    for (int* v : {&a.CutPieces, &a.CutBytes, &a.CutSyns})
        *v = static_cast<int>(std::min<std::uint64_t>(in.Unsigned(4), INT32_MAX));
    in.Text(a.Data);
    in.Text(a.ReplyData);
    in.Text(a.PortFailure);
    // Every piece takes at least its eleven bytes of head, so a count the record cannot hold
    // makes no more pieces than the record could fill.
    const auto pieces = std::min(static_cast<std::size_t>(in.Unsigned(2)), in.Left() / 11);
    a.Pieces.resize(pieces);
    for (Piece& piece : a.Pieces) {
        // Any nonzero direction byte reads as FromPrinter.
        piece.Way = in.Unsigned(1) == 0 ? Direction::ToPrinter : Direction::FromPrinter;
        piece.Us = in.I64();
        in.Text(piece.Bytes);
    }
    return in.Ok();
}

} // namespace

bool DecodeMessage(const std::uint8_t* bytes, std::size_t count, Decoded& out) {
    std::size_t at = 0;
    while (at < count) {
        // Fewer than five bytes cannot hold a length and a kind.
        if (count - at < 5)
            return false;
        Reader head(bytes + at, count - at);
        const auto length = static_cast<std::size_t>(head.Unsigned(4));
        // The length includes its own four bytes. Anything past the message's end means the record
        // is cut.
        if (length < 5 || length > count - at)
            return false;
        // Bounding the reader to the record keeps a malformed record from reading into the next
        // one.
        Reader in(bytes + at + 4, length - 4);
        const auto kind = static_cast<RecordKind>(in.Unsigned(1));
        if (kind == RecordKind::Attempt) {
            if (out.Spare.empty()) {
                out.Attempts.emplace_back();
            } else {
                out.Attempts.push_back(std::move(out.Spare.back()));
                out.Spare.pop_back();
            }
            if (!DecodeAttempt(in, out.Attempts.back())) {
                // A failed attempt is dropped; the attempts decoded before it stay.
                out.Attempts.pop_back();
                return false;
            }
        } else if (kind == RecordKind::Clock) {
            const long long offset = in.I64();
            if (!in.Ok())
                return false; // a cut clock record keeps the clock named before it
            out.WallOffsetUs = offset;
            out.HasClock = true;
        } else {
            // An unknown kind ends the decoding, since what follows cannot be trusted to be
            // aligned.
            return false;
        }
        // Steps by the stated length, so bytes a record holds beyond what was read are skipped.
        at += length;
    }
    return true;
}

} // namespace trace
