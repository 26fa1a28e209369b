#pragma once
// One direction of the serial line. With a baud rate set, every byte takes ten bit times
// (start, eight data bits, stop) and a byte is available only once it has crossed the wire;
// without one, bytes are available at once.

#include <chrono>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

namespace sim {

class WireLine {
public:
    using TimePoint = std::chrono::steady_clock::time_point;

    void SetBaudRate(int baud);
    void Push(std::string_view bytes, TimePoint now);
    // Bytes that were taken but could not be delivered go back to the front, due at once.
    void PutBack(std::string_view bytes, TimePoint now);
    std::string TakeDue(TimePoint now);
    std::optional<TimePoint> NextDue() const;
    bool Empty() const { return bytes_.empty(); }

private:
    struct TimedByte {
        TimePoint Due;
        char Byte;
    };
    std::deque<TimedByte> bytes_;
    std::chrono::nanoseconds byteTime_{0};
    TimePoint lineFreeAt_{};
};

} // namespace sim
