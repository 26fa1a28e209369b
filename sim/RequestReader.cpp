/*
 * Splits the host's byte stream into request frames: Push takes one byte at a time and says when a
 * frame is whole or broken, while Deadline and Expire let the caller end a frame whose bytes
 * stopped coming.
 */
#include "sim/RequestReader.h"

#include "sim/Frame.h"

namespace sim {

RequestReader::Event RequestReader::Push(char byte, TimePoint now) {
    const auto b = static_cast<unsigned char>(byte);
    if (!inFrame_) {
        if (b != frame::Soh)
            return Event::None;
        frame_.assign(1, byte);
        expected_ = 0;
        inFrame_ = true;
        lastByte_ = now;
        return Event::None;
    }
    frame_ += byte;
    lastByte_ = now;
    if (frame_.size() == 2) {
        if (b < frame::RequestLenBase) {
            inFrame_ = false;
            return Event::Broken;
        }
        // The LEN byte fixes the total length, and the 2 counts the SOH and LEN already held, so a
        // LEN of LenToRest plus 5 makes a 7-byte frame.
        expected_ = b - frame::LenToRest + 2;
    }
    if (frame_.size() < 2 || frame_.size() < expected_)
        return Event::None;
    inFrame_ = false;
    return Event::Frame;
}

RequestReader::Event RequestReader::Expire(TimePoint now) {
    // Every pushed byte moves lastByte_, so only a silence of a full ByteGap inside a frame breaks
    // it.
    if (!inFrame_ || now - lastByte_ < ByteGap)
        return Event::None;
    inFrame_ = false;
    return Event::Broken;
}

std::optional<RequestReader::TimePoint> RequestReader::Deadline() const {
    if (!inFrame_)
        return std::nullopt;
    return lastByte_ + ByteGap;
}

} // namespace sim
