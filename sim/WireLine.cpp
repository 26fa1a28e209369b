/*
 * Models one direction of the line as a queue of bytes, each stamped with when it finishes
 * crossing; TakeDue hands out what has arrived, and NextDue says when to wake.
 */
#include "sim/WireLine.h"

#include <algorithm>

namespace sim {

void WireLine::SetBaudRate(int baud) {
    using namespace std::chrono;
    byteTime_ =
        baud > 0 ? nanoseconds(10 * duration_cast<nanoseconds>(seconds(1)).count() / baud) : nanoseconds(0);
}

void WireLine::Push(std::string_view bytes, TimePoint now) {
    for (char byte : bytes) {
        // Each byte starts when both now and the line are free, so bytes pushed on a busy line
        // queue behind earlier ones, while an idle line banks no time.
        lineFreeAt_ = std::max(now, lineFreeAt_) + byteTime_;
        bytes_.push_back({lineFreeAt_, byte});
    }
}

void WireLine::PutBack(std::string_view bytes, TimePoint now) {
    for (auto it = bytes.rbegin(); it != bytes.rend(); ++it)
        bytes_.push_front({now, *it});
}

std::string WireLine::TakeDue(TimePoint now) {
    std::string due;
    while (!bytes_.empty() && bytes_.front().Due <= now) {
        due += bytes_.front().Byte;
        bytes_.pop_front();
    }
    return due;
}

std::optional<WireLine::TimePoint> WireLine::NextDue() const {
    if (bytes_.empty())
        return std::nullopt;
    return bytes_.front().Due;
}

} // namespace sim
