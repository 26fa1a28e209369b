#pragma once
// Attempts as bytes, for the way from the program to the monitor: a message holds whole
// records, each
//
//   u32 length   u8 kind   ...
//
// kind 1, an attempt: i64 start, i64 end (µs), i32 command, sequence, index, end, result,
// length byte, u8 has-reply, 6 status bytes, u8 pieces-cut, u16 NAKs, SYNs, strays, u32 the
// pieces left out, their bytes and the SYN among them, the request data, the reply data and the port's
// failure (u16 length and bytes each), u16 piece count and each piece (u8 direction, i64 µs, u16 length and
// bytes). kind 2, the clock: i64 the wall clock's offset to the trace's monotonic clock, in µs. Little-endian
// throughout.

#include "trace/TraceAttempt.h"

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace trace {

enum class RecordKind : std::uint8_t { Attempt = 1, Clock = 2 };

// Writes into a buffer of fixed size; once something does not fit, nothing more is written and
// Overflowed() says so. Allocates nothing.
class RecordWriter {
public:
    RecordWriter(std::uint8_t* buffer, std::size_t capacity) : buffer_(buffer), capacity_(capacity) {}
    void U8(std::uint8_t v) { Put(&v, 1); }
    void U16(std::uint16_t v);
    void U32(std::uint32_t v);
    void I32(std::int32_t v) { U32(static_cast<std::uint32_t>(v)); }
    void I64(std::int64_t v);
    // A text of at most 65535 bytes, cut there.
    void Text(std::string_view text);
    void Put(const void* bytes, std::size_t count);
    // Writes v at an earlier position (for a record's length once it is known).
    void U32At(std::size_t at, std::uint32_t v);
    std::size_t Size() const { return size_; }
    bool Overflowed() const { return overflowed_; }

private:
    std::uint8_t* buffer_;
    std::size_t capacity_;
    std::size_t size_ = 0;
    bool overflowed_ = false;
};

// An attempt record's fields before its pieces, as views: the feed fills it from the exchange
// under way without copying, EncodeAttempt from an Attempt, and both write it with
// BeginAttempt, so the format has one writer.
struct AttemptHead {
    long long StartUs = 0, EndUs = 0;
    int Command = 0, Sequence = -1, Index = -1, End = UnknownEnd, Result = UnknownResult, LengthByte = 0;
    bool HasReply = false;
    const std::uint8_t* Status = nullptr; // six bytes; nullptr for zeros
    bool PiecesCut = false;
    int Naks = 0, Syns = 0, Strays = 0;
    int CutPieces = 0, CutBytes = 0, CutSyns = 0;
    std::string_view Data, ReplyData, PortFailure;
    int Pieces = 0;
};
// Where an attempt record's result lies from the record's start: the feed writes an attempt
// before its exchange has ended and sets the exchange's result there afterwards.
constexpr std::size_t AttemptResultOffset = 4 + 1 + 8 + 8 + 4 * 4;

// An attempt record: BeginAttempt writes the head (and returns where the record starts), the
// head's number of pieces follow, each written by EncodePiece, and FinishRecord sets the
// record's length.
std::size_t BeginAttempt(RecordWriter& out, const AttemptHead& head);
void EncodePiece(RecordWriter& out, Direction way, long long us, std::string_view bytes);
void FinishRecord(RecordWriter& out, std::size_t start);

// Encodes one attempt, or the clock record, into the writer.
void EncodeAttempt(RecordWriter& out, const Attempt& attempt);
void EncodeClock(RecordWriter& out, long long wallOffsetUs);

// What a message held: the attempts in order, and the last clock offset it named.
struct Decoded {
    std::vector<Attempt> Attempts;
    // Attempts no longer wanted, whose strings and pieces the next attempts decoded are written
    // into, so that a reader that hands back what it lets go decodes without allocating.
    std::vector<Attempt> Spare;
    bool HasClock = false;
    long long WallOffsetUs = 0;
};
// Decodes every whole record of the message; a record that is cut or malformed ends the
// decoding there (false), keeping what came before.
bool DecodeMessage(const std::uint8_t* bytes, std::size_t count, Decoded& out);

} // namespace trace
