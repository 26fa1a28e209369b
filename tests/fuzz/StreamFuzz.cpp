// The relay's decoder over whatever crosses the line: it never fails, what it holds stays within
// its bounds, and what it makes of the bytes does not depend on how the reads cut them: the
// same bytes fed one at a time give the same attempts.
//
// Input: records of a control byte and up to 127 bytes: the control byte's high bit says the
// direction (set: from the printer), its low seven bits the count.
#include "FuzzCheck.h"
#include "link/LinkObserver.h"
#include "link/P00_fpcommand.h"
#include "trace/StreamDecoder.h"

#include <vector>

namespace {

struct Read {
    bool FromPrinter;
    std::string Bytes;
};

std::string Summary(const trace::Attempt& a) {
    std::string s = std::to_string(a.Sequence) + " " + std::to_string(a.Command) + " " +
                    std::to_string(a.Index) + " " + std::to_string(a.End) + " " + std::to_string(a.Result) +
                    " " + std::to_string(a.HasReply) + " " + std::to_string(a.Naks) + " " +
                    std::to_string(a.Syns) + " " + std::to_string(a.Strays) + " [" + a.Data + "] [" +
                    a.ReplyData + "] ";
    for (std::uint8_t b : a.Status)
        s += std::to_string(b) + ",";
    return s;
}

std::vector<std::string> Decode(const std::vector<Read>& reads, bool byteByByte) {
    trace::StreamDecoder decoder;
    std::vector<std::string> attempts;
    decoder.OnAttempt = [&attempts](const trace::Attempt& a) {
        std::size_t kept = 0;
        for (const auto& piece : a.Pieces)
            kept += piece.Bytes.size();
        FUZZ_CHECK(kept <= trace::StreamDecoder::PieceBudget);
        FUZZ_CHECK(a.Sequence >= 0 && a.Sequence <= 0xFF && a.Index >= 0);
        FUZZ_CHECK(a.Data.size() <= static_cast<std::size_t>(MaxRequestData));
        FUZZ_CHECK(a.ReplyData.size() <= static_cast<std::size_t>(MaxReplyData));
        // A reply is named only when it passed; a reply cut short is the program's 5 or 7.
        FUZZ_CHECK(a.HasReply == (a.End == static_cast<int>(AttemptEnd::Reply)));
        if (a.HasReply)
            FUZZ_CHECK(a.Result == 0 || (a.Result >= 97 && a.Result <= 100));
        if (a.End == static_cast<int>(AttemptEnd::Incomplete))
            FUZZ_CHECK(a.Result == FpResult::ReplyIncomplete);
        if (a.End == static_cast<int>(AttemptEnd::NoLength))
            FUZZ_CHECK(a.Result == FpResult::NoLength);
        if (a.End == static_cast<int>(AttemptEnd::BadLength))
            FUZZ_CHECK(a.Result == FpResult::BadLength && a.LengthByte < 0x20);
        attempts.push_back(Summary(a));
    };
    long long us = 0;
    for (const Read& read : reads) {
        const auto* b = reinterpret_cast<const std::uint8_t*>(read.Bytes.data());
        const int n = static_cast<int>(read.Bytes.size());
        for (int at = 0; at < n; at += byteByByte ? 1 : n) {
            const int count = byteByByte ? 1 : n;
            if (read.FromPrinter)
                decoder.FromPrinter(b + at, count, ++us);
            else
                decoder.ToPrinter(b + at, count, ++us);
        }
    }
    decoder.Finish(++us);
    return attempts;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Input input(data, size);
    std::vector<Read> reads;
    std::size_t total = 0;
    while (!input.Empty()) {
        const std::uint8_t control = input.Byte();
        Read read{(control & 0x80) != 0, input.Take(control & 0x7F)};
        total += read.Bytes.size();
        if (!read.Bytes.empty())
            reads.push_back(std::move(read));
    }
    const std::vector<std::string> whole = Decode(reads, false);
    FUZZ_CHECK(whole.size() <= total / 10 + 1);
    FUZZ_CHECK(Decode(reads, true) == whole);
    return 0;
}
