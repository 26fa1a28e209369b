#pragma once

#include "link/LineWait.h"

#include <chrono>

// What the frame transfer needs of a serial line. Reads and writes block until they are
// complete or their time-outs expire, and return the number of bytes actually moved; a
// time-out is not an error. Failures of the operating system raise Exception.
class SerialPort {
public:
    virtual ~SerialPort() = default;
    virtual void Open() = 0;
    virtual bool Connected() const = 0;
    virtual void Close() = 0;
    virtual void ClearBuffer(bool input, bool output) = 0;
    // A write is complete when its bytes have gone onto the line, not when the driver has taken
    // them: fewer than count means the line held the rest until the write's time-out (the
    // printer's XOFF, or a line that takes no bytes).
    virtual int Write(const void* buffer, int count) = 0;
    // Drops what a held write left queued, so that it cannot reach the printer later as a
    // command nobody waits for, and lets output flow again as the printer's XON would.
    virtual void ReleaseHeldOutput() {}
    virtual int Read(void* buffer, int count) = 0;
    // Reads part of a reply that has begun: like Read (the whole time-out, or a gap of more
    // than the read interval after a byte), but a read that has had no byte yet waits no
    // longer than a one-byte read, and none goes on past untilMs on NowMs's clock. A slow link
    // (a device server, a Bluetooth adapter) delivers a reply in pieces with pauses between
    // them; these two bounds keep a line that trickles or stops from holding the read for
    // the total time-out of every byte still missing. The base reads as Read does.
    virtual int ReadPart(void* buffer, int count, long long untilMs) {
        (void)untilMs;
        return Read(buffer, count);
    }
    // Milliseconds that count bytes take on the wire at the port's rate; 0 when not known.
    virtual long long WireMs(int count) const {
        (void)count;
        return 0;
    }
    // How long a read of count bytes waits on a line that brings nothing: its whole time-out,
    // 100 ms per byte and 100 ms unless the port's time-outs say otherwise.
    virtual long long SilentReadMs(int count) const { return 100LL * count + 100; }
    // Microseconds on a clock that only moves forward, for limits that span several reads and
    // for the times observers are told. A port with time of its own (a test's virtual clock)
    // answers with that.
    virtual long long NowUs() const {
        using namespace std::chrono;
        return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
    }
    long long NowMs() const { return NowUs() / 1000; }

    // What the port's waits run between their slices (LineWait::Poll); nullptr waits in one
    // poll. The session whose exchange is under way hands its own hook over for the exchange.
    void SetWaitHook(LineWait::Hook hook) { waitHook_ = hook; }
    LineWait::Hook WaitHook() const { return waitHook_; }

private:
    LineWait::Hook waitHook_ = nullptr;
};
