#pragma once
// Collects request frames from the byte stream the host sends. Bytes before SOH are
// skipped; a frame with an impossible LEN, or one that stops arriving halfway, is reported
// as broken so the printer can answer it with NAK.

#include <chrono>
#include <optional>
#include <string>

namespace sim {

class RequestReader {
public:
    using TimePoint = std::chrono::steady_clock::time_point;
    enum class Event { None, Frame, Broken };

    // Longest pause between two bytes of one frame before it counts as broken.
    static constexpr std::chrono::milliseconds ByteGap{500};

    Event Push(char byte, TimePoint now);
    // Reports a frame that stopped arriving; call when Deadline() has passed.
    Event Expire(TimePoint now);
    std::optional<TimePoint> Deadline() const;
    // The last complete frame, SOH through ETX.
    const std::string& Frame() const { return frame_; }

private:
    std::string frame_;
    std::size_t expected_ = 0;
    bool inFrame_ = false;
    TimePoint lastByte_{};
};

} // namespace sim
