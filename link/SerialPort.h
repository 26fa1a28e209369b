#pragma once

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
    virtual int Write(const void* buffer, int count) = 0;
    virtual int Read(void* buffer, int count) = 0;
    // Reads bytes that follow, without a pause, the ones just read: like Read, but the gap
    // allowed between two bytes also counts from the call, so a line that has stopped ends
    // the read after one gap instead of the whole total time-out. A port that cannot time
    // it so reads as Read does: slower to give up, never wrong.
    virtual int ReadFollowing(void* buffer, int count) { return Read(buffer, count); }
    // How long a read of count bytes waits on a line that brings nothing: its whole time-out,
    // 100 ms per byte and 100 ms unless the port's time-outs say otherwise.
    virtual long long SilentReadMs(int count) const { return 100LL * count + 100; }
    // Milliseconds on a clock that only moves forward, for limits that span several reads. A
    // port with time of its own (a test's virtual clock) answers with that.
    virtual long long NowMs() const {
        using namespace std::chrono;
        return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
    }
};
