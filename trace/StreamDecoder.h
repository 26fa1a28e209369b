#pragma once

#include "trace/TraceAttempt.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace trace {

// Makes attempts of the bytes that cross a line both ways, as a relay between a program and the
// printer sees them: each request frame from the host opens an attempt, the printer's bytes
// until the next one belong to it. A reply that passes its checks gives the result the program
// would derive from it (0, or 97 to 100 from the status bits); a reply cut short when the next
// request comes (or the decoding ends) gives the program's 5 or 7, a LEN below 0x20 its 6.
// Silence stays unknown: what the host makes of it the decoder cannot know.
//
// Unlike the program, which reads a reply by its LEN, the decoder resynchronises: a frame whose
// LEN cannot be ends after its LEN, one where a SOH comes in place of SEQ, CMD or a byte of its
// tail ends at that SOH, one whole by its LEN with wrong fixed bytes at the next SOH inside it;
// decoding starts again there, and the bytes skipped count as stray. Bytes from either side that belong to no
// attempt (before the first request, or after an attempt ended) count as stray on the next one. What it holds
// stays bounded whatever either side sends: a frame's worth of bytes a side, counts of NAK, SYN and stray
// bytes, and an attempt's first PieceBudget bytes of pieces.
class StreamDecoder {
public:
    static constexpr std::size_t PieceBudget = 4096;

    std::function<void(const Attempt&)> OnAttempt;

    void ToPrinter(const std::uint8_t* bytes, int count, long long us);
    void FromPrinter(const std::uint8_t* bytes, int count, long long us);
    // Emits the attempt still open.
    void Finish(long long us);

private:
    void Open(const std::string& request, long long us);
    void Close(long long us);
    void Emit(long long us);
    void Keep(Direction way, const std::uint8_t* bytes, int count, long long us);
    void TakeReplies(long long us);
    void Stray(std::size_t count);

    std::string toPrinter_;
    std::string fromPrinter_;
    bool open_ = false;
    bool brokenReply_ = false; // a reply frame broke in the attempt open
    Attempt current_;
    std::size_t keptBytes_ = 0;
    int pendingStrays_ = 0; // seen while no attempt was open
    int lastSequence_ = -1, lastCommand_ = -1, index_ = 0;
};

} // namespace trace
