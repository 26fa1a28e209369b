#pragma once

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
};
