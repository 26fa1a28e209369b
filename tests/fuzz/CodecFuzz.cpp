// The monitor's side of the feed over any message: decoding never reads past the message, and
// whatever it decoded, encoded again, decodes to the same attempts and clock.
#include "FuzzCheck.h"
#include "trace/TraceCodec.h"

#include <vector>

namespace {

bool Same(const trace::Attempt& a, const trace::Attempt& b) {
    if (a.Pieces.size() != b.Pieces.size())
        return false;
    for (std::size_t i = 0; i < a.Pieces.size(); ++i)
        if (a.Pieces[i].Way != b.Pieces[i].Way || a.Pieces[i].Us != b.Pieces[i].Us ||
            a.Pieces[i].Bytes != b.Pieces[i].Bytes)
            return false;
    for (int s = 0; s < 6; ++s)
        if (a.Status[s] != b.Status[s])
            return false;
    return a.StartUs == b.StartUs && a.EndUs == b.EndUs && a.Command == b.Command && a.Data == b.Data &&
           a.Sequence == b.Sequence && a.Index == b.Index && a.End == b.End && a.Result == b.Result &&
           a.LengthByte == b.LengthByte && a.HasReply == b.HasReply && a.ReplyData == b.ReplyData &&
           a.Naks == b.Naks && a.Syns == b.Syns && a.Strays == b.Strays && a.PortFailure == b.PortFailure &&
           a.PiecesCut == b.PiecesCut;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // A copy of exactly the input's size, so that a read past its end is caught by the sanitizer.
    const std::vector<std::uint8_t> message(data, data + size);
    trace::Decoded decoded;
    const bool whole = trace::DecodeMessage(message.data(), message.size(), decoded);

    // Each record re-encoded takes no more room than it took in the message.
    std::vector<std::uint8_t> again(size + 16);
    trace::RecordWriter out(again.data(), again.size());
    for (const trace::Attempt& a : decoded.Attempts)
        trace::EncodeAttempt(out, a);
    if (decoded.HasClock)
        trace::EncodeClock(out, decoded.WallOffsetUs);
    FUZZ_CHECK(!out.Overflowed());
    FUZZ_CHECK(whole || out.Size() < size);

    trace::Decoded redecoded;
    FUZZ_CHECK(trace::DecodeMessage(again.data(), out.Size(), redecoded));
    FUZZ_CHECK(redecoded.Attempts.size() == decoded.Attempts.size());
    for (std::size_t i = 0; i < decoded.Attempts.size(); ++i)
        FUZZ_CHECK(Same(decoded.Attempts[i], redecoded.Attempts[i]));
    FUZZ_CHECK(redecoded.HasClock == decoded.HasClock);
    if (decoded.HasClock)
        FUZZ_CHECK(redecoded.WallOffsetUs == decoded.WallOffsetUs);
    return 0;
}
