#pragma once
// The two clients the benchmark compares on the same line: the program's own exchange
// (FPCommand00 over TComPort), and a minimal client that does only what the line needs: one
// write of the request, then reads until the reply frame is whole. Both count the bytes that
// cross the line, so a run knows its wire time.

#include "link/LinkSession.h"
#include "link/TComPort.h"
#include "operations/PrinterCommands.h"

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
    long long NowUs() const override { return port_.NowUs(); }
    long long Operations = 0;
    long long Bytes = 0;

private:
    SerialPort& port_;
};

// What the benchmark decides for the program's whole operations: no prompt, no message, and a
// limit on their steps, so that a smoke run of the dump reads a few blocks.
class BenchHost : public OperationHost {
public:
    int StepLimit = -1; // none
    void BeginWork(const std::string&, int) override {}
    bool Step(const std::string&, int done) override { return StepLimit < 0 || done < StepLimit; }
    void EndWork() override {}
    bool PaperOut() override { return false; }
    void ShowFailure(const std::string&) override {}
    void PrinterLost(const std::string&) override {}
    bool Ending() const override { return false; }
    void RestateEnd(const std::string&) override {}
};

class ProgramClient : public LinkClient {
public:
    explicit ProgramClient(const std::string& device);
    std::string Exchange(int command, const std::string& data) override;
    long long PortOperations() const { return counting_.Operations; }
    // The program's catalogue and operations over this client's session.
    PrinterCommands& Printer() { return printer_; }
    BenchHost Host;
    // Bytes both ways so far, those of the operations run through Printer() included.
    long long LineBytes() const { return counting_.Bytes; }

private:
    TComPort port_;
    CountingPort counting_{port_};
    LinkSession session_{&counting_};
    PrinterCommands printer_{session_, Host};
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
