#pragma once
// The two clients the benchmark compares on the same line: the program's own exchange
// (FPCommand00 over TComPort), and a minimal client that does only what the line needs: one
// write of the request, then reads until the reply frame is whole. Both count the bytes that
// cross the line, so a run knows its wire time.

#include "link/P00_fpcommand.h"
#include "link/TComPort.h"

#include <string>

namespace bench {

class LinkClient {
public:
    virtual ~LinkClient() = default;
    // One exchange; returns the reply data, empty when it failed (Failures counts those).
    virtual std::string Exchange(int command, const std::string& data) = 0;
    long long Bytes = 0; // both ways
    long long Exchanges = 0;
    long long Failures = 0;
};

// The port operations the exchange makes, and the bytes they move.
class CountingPort : public SerialPort {
public:
    explicit CountingPort(SerialPort& port) : port_(port) {}
    void Open() override { port_.Open(); }
    bool Connected() const override { return port_.Connected(); }
    void Close() override { port_.Close(); }
    void ClearBuffer(bool input, bool output) override;
    int Write(const void* buffer, int count) override;
    int Read(void* buffer, int count) override;
    int ReadPart(void* buffer, int count, long long untilMs) override;
    long long WireMs(int count) const override { return port_.WireMs(count); }
    long long SilentReadMs(int count) const override { return port_.SilentReadMs(count); }
    long long NowMs() const override { return port_.NowMs(); }
    long long Operations = 0;
    long long Bytes = 0;

private:
    SerialPort& port_;
};

class ProgramClient : public LinkClient {
public:
    explicit ProgramClient(const std::string& device);
    ~ProgramClient() override;
    std::string Exchange(int command, const std::string& data) override;
    long long PortOperations() const { return counting_.Operations; }

private:
    TComPort port_;
    CountingPort counting_{port_};
    FPCommand00 record_;
};

class MinimalClient : public LinkClient {
public:
    explicit MinimalClient(const std::string& device);
    ~MinimalClient() override;
    std::string Exchange(int command, const std::string& data) override;

private:
    int fd_ = -1;
    int sequence_ = 0x1F;
};

} // namespace bench
