/*
 * Two ways of making one exchange with the printer, and the counters a benchmark compares.
 * CountingPort sits between the program's session and its serial port, counting every port call
 * and the bytes moved, and ProgramClient copies that byte count after each exchange. MinimalClient
 * opens the device itself, writes one request frame and reads until the length byte says the reply
 * is whole. Both feed the shared Bytes, Exchanges and Failures counters of LinkClient.
 */
#include "bench/Clients.h"

#include "support/FrameEncoder.h"

#include <fcntl.h>
#include <stdexcept>
#include <termios.h>
#include <unistd.h>

namespace bench {

void CountingPort::ClearBuffer(bool input, bool output) {
    ++Operations;
    port_.ClearBuffer(input, output);
}

int CountingPort::Write(const void* buffer, int count) {
    // Bytes adds what the wrapped port reports as written, not the count asked for, so a short
    // write counts only what went out.
    ++Operations;
    const int n = port_.Write(buffer, count);
    Bytes += n;
    return n;
}

int CountingPort::Read(void* buffer, int count) {
    ++Operations;
    const int n = port_.Read(buffer, count);
    Bytes += n;
    return n;
}

int CountingPort::ReadPart(void* buffer, int count, long long untilMs) {
    ++Operations;
    const int n = port_.ReadPart(buffer, count, untilMs);
    Bytes += n;
    return n;
}

ProgramClient::ProgramClient(const std::string& device) {
    port_.Port = device;
}

std::string ProgramClient::Exchange(int command, const std::string& data) {
    FPCommand00& record = session_.Record();
    record.SendCommand(command, data);
    ++Exchanges;
    // Copied rather than added, so Bytes also holds the bytes of operations run through Printer()
    // between exchanges.
    Bytes = counting_.Bytes;
    // Result codes from DisplayNotConnected upward still count as success and return the reply
    // data.
    if (record.ResultCode() != FpResult::Ok && record.ResultCode() < FpResult::DisplayNotConnected) {
        ++Failures;
        return {};
    }
    return record.ReplyData();
}

MinimalClient::MinimalClient(const std::string& device) {
    fd_ = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    termios tio{};
    if (fd_ < 0 || ::tcgetattr(fd_, &tio) != 0)
        throw std::runtime_error("cannot open " + device);
    ::cfmakeraw(&tio);
    // VMIN 1 with VTIME 0: each read blocks until at least one byte arrives, with no time-out.
    tio.c_cc[VMIN] = 1;
    tio.c_cc[VTIME] = 0;
    ::tcsetattr(fd_, TCSANOW, &tio);
}

MinimalClient::~MinimalClient() {
    if (fd_ >= 0)
        ::close(fd_);
}

// No purge, no time-outs, no checks beyond the frame's length: the least any client can do.
std::string MinimalClient::Exchange(int command, const std::string& data) {
    // The sequence runs from 0x20 to 0x7F and wraps; it starts at 0x1F, so the first frame carries
    // 0x20, and after 0x7F comes 0x20 again.
    sequence_ = sequence_ >= 0x7F ? 0x20 : sequence_ + 1;
    std::uint8_t frame[256];
    if (data.size() + RequestFrameOverhead > sizeof frame)
        throw std::runtime_error("request data too long");
    const int n = PutRequestFrame(frame, sequence_, command, data);
    if (::write(fd_, frame, static_cast<size_t>(n)) != n)
        throw std::runtime_error("write failed");

    unsigned char reply[256];
    int got = 0;
    int whole = 2; // SOH and LEN, then LEN - 28 more
    while (got < whole) {
        const ssize_t r = ::read(fd_, reply + got, sizeof reply - static_cast<size_t>(got));
        if (r <= 0)
            throw std::runtime_error("read failed");
        got += static_cast<int>(r);
        // Once the length byte is in, the target is recomputed: a LEN of 58 gives 58 - 28 + 2 = 32
        // bytes in all.
        if (got >= 2)
            whole = reply[1] - 28 + 2;
    }
    ++Exchanges;
    Bytes += n + got;
    if (reply[0] != 0x01 || whole < 17) {
        ++Failures;
        return {};
    }
    // The reply data starts after the first 4 bytes and is whole - 17 long: with whole 32, 15 data
    // bytes from offset 4.
    return std::string(reinterpret_cast<const char*>(reply) + 4, static_cast<size_t>(whole - 17));
}

} // namespace bench
