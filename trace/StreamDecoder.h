#pragma once

#include "trace/TraceAttempt.h"

#include <cstdint>
#include <functional>
#include <string>

namespace trace {

// Makes attempts of the bytes that cross a line both ways, as a relay between a program and the
// printer sees them: each request frame from the host opens an attempt, the printer's bytes
// until the next one belong to it. A reply that passes its checks gives the result the program
// would derive from it (0, or 97 to 100 from the status bits); NAK, SYN and stray bytes are
// counted; what the host makes of the rest the decoder cannot know, so that stays unknown.
class StreamDecoder {
public:
    std::function<void(const Attempt&)> OnAttempt;

    void ToPrinter(const std::uint8_t* bytes, int count, long long us);
    void FromPrinter(const std::uint8_t* bytes, int count, long long us);
    // Emits the attempt still open.
    void Finish(long long us);

private:
    void Emit(long long us);
    void TakeRequests(long long us);
    void TakeReply(long long us);

    std::string toPrinter_;
    std::string fromPrinter_;
    bool open_ = false;
    Attempt current_;
    int lastSequence_ = -1, lastCommand_ = -1, index_ = 0;
};

} // namespace trace
