#pragma once

#include "link/SerialPort.h"
#include "support/FrameEncoder.h"

#include <algorithm>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

// A serial port whose printer is a script: after each complete write the responder says
// which bytes arrive. Time is virtual: reads follow the port's time-outs (100 ms per asked
// byte plus 100 ms in all, 100 ms between two bytes) on ClockMs, so silent printers cost no
// real time. The responder's bytes arrive at once, or one every ByteGapMs after the write.
class ScriptedPort : public SerialPort {
public:
    using Bytes = std::string;
    // Called with the frame written and its index among all writes; returns the bytes that arrive.
    std::function<Bytes(const Bytes& frame, int writeIndex)> Responder;
    // When set, a write transmits only this many bytes; a short write lasts its whole time-out
    // (100 ms per byte and 1 s), as a held line makes it.
    std::function<int(int writeIndex, int count)> WriteLimit;
    long long ByteGapMs = 0;
    // A slow link: the reply arrives in pieces, each at its own time after the write. Used
    // when set, in place of Responder.
    struct Piece {
        long long AtMs;
        Bytes Data;
    };
    std::function<std::vector<Piece>(const Bytes& frame, int writeIndex)> PieceResponder;

    std::vector<Bytes> Writes;
    int Opens = 0, Clears = 0, Reads = 0, Releases = 0;
    long long ClockMs = 0;

    void Open() override {
        ++Opens;
        open_ = true;
    }
    bool Connected() const override { return open_; }
    void Close() override { open_ = false; }
    void ClearBuffer(bool input, bool) override {
        ++Clears;
        if (input)
            input_.clear();
    }
    void ReleaseHeldOutput() override { ++Releases; }
    int Write(const void* buffer, int count) override {
        int index = static_cast<int>(Writes.size());
        int sent = WriteLimit ? WriteLimit(index, count) : count;
        Writes.emplace_back(static_cast<const char*>(buffer), static_cast<size_t>(sent));
        if (sent < count) {
            ClockMs += 100LL * count + 1000;
            return sent;
        }
        if (PieceResponder) {
            for (const Piece& piece : PieceResponder(Writes.back(), index))
                for (char c : piece.Data)
                    input_.push_back({static_cast<std::uint8_t>(c), ClockMs + piece.AtMs});
        } else if (Responder) {
            long long due = ClockMs;
            for (char c : Responder(Writes.back(), index))
                input_.push_back({static_cast<std::uint8_t>(c), due += ByteGapMs});
        }
        return sent;
    }
    int Read(void* buffer, int count) override {
        const long long total = ClockMs + SilentReadMs(count);
        return TimedRead(buffer, count, total, total);
    }
    int ReadPart(void* buffer, int count, long long untilMs) override {
        const long long total = std::max(ClockMs, std::min(ClockMs + SilentReadMs(count), untilMs));
        return TimedRead(buffer, count, std::min(ClockMs + SilentReadMs(1), total), total);
    }
    long long NowUs() const override { return ClockMs * 1000; }

private:
    struct TimedByte {
        std::uint8_t Byte;
        long long DueMs;
    };

    // Until its first byte a read ends at firstByte; after it, at a gap of 100 ms or at total.
    int TimedRead(void* buffer, int count, long long firstByte, long long total) {
        ++Reads;
        auto* out = static_cast<std::uint8_t*>(buffer);
        long long lastByte = ClockMs;
        int got = 0;
        while (got < count) {
            const long long deadline = got > 0 ? std::min(total, lastByte + 100) : firstByte;
            if (input_.empty() || input_.front().DueMs > deadline) {
                ClockMs = std::max(ClockMs, deadline);
                break;
            }
            ClockMs = std::max(ClockMs, input_.front().DueMs);
            lastByte = ClockMs;
            out[got++] = input_.front().Byte;
            input_.pop_front();
        }
        return got;
    }

    bool open_ = false;
    std::deque<TimedByte> input_;
};
