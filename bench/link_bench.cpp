// How fast one exchange is, measured against the time its bytes need on the wire.
//
// ratio_to_wire = real time per exchange / (bytes both ways x 10 bits / baud). At the line's own
// speed the ideal is 1.0: the host adds nothing of its own, in particular no time-out waiting for
// bytes that are already there.

#include "link/LinkSession.h"
#include "link/TComPort.h"
#include "operations/FiscalMemoryDump.h"
#include "protocol/Commands.h"
#include "protocol/Requests.h"
#include "sim/PtyPrinter.h"
#include "support/FrameEncoder.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <string>

namespace {

constexpr int Baud = 19200;

double WireMs(int bytes) {
    return bytes * 10.0 * 1000.0 / Baud;
}

using Clock = std::chrono::steady_clock;

void ReportAgainstWire(benchmark::State& state, Clock::time_point start, int bytes) {
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    const double perExchange = ms / static_cast<double>(state.iterations());
    state.counters["wire_ms"] = WireMs(bytes);
    state.counters["ms_per_exchange"] = perExchange;
    state.counters["ratio_to_wire"] = perExchange / WireMs(bytes);
}

// Request and reply lengths of one exchange as they went over the line.
int ExchangeBytes(FPCommand00& fp) {
    return static_cast<int>(fp.Data().size()) + 10 + static_cast<int>(fp.ReplyData().size()) + 17;
}

void Exchange(benchmark::State& state, int command, const std::string& data, bool wire) {
    sim::PtyPrinter printer;
    printer.SetBaudRate(wire ? Baud : 0);
    TComPort port;
    port.Port = printer.DevicePath();
    LinkSession session(&port);
    FPCommand00& fp = session.Record();
    int bytes = 0;
    const auto start = Clock::now();
    for (auto _ : state) {
        fp.SendCommand(command, data);
        if (fp.ResultCode() != 0)
            state.SkipWithError("exchange failed");
        bytes = ExchangeBytes(fp);
    }
    ReportAgainstWire(state, start, bytes);
}

void BM_ReadClock_Pty(benchmark::State& s) {
    Exchange(s, Cmd::ReadDateTime, "", false);
}
void BM_ReadClock_Wire19200(benchmark::State& s) {
    Exchange(s, Cmd::ReadDateTime, "", true);
}
void BM_FiscalMemoryBlock_Pty(benchmark::State& s) {
    Exchange(s, Cmd::ReadFiscalMemory, Request::FiscalMemoryBlock(64), false);
}
void BM_FiscalMemoryBlock_Wire19200(benchmark::State& s) {
    Exchange(s, Cmd::ReadFiscalMemory, Request::FiscalMemoryBlock(64), true);
}

// The framing alone, against a port that answers from memory at once.
class MemoryPort : public SerialPort {
public:
    void Open() override {}
    bool Connected() const override { return true; }
    void Close() override {}
    void ClearBuffer(bool, bool) override { pos_ = len_ = 0; }
    int Write(const void* buffer, int count) override {
        const auto* f = static_cast<const std::uint8_t*>(buffer);
        // A clean reply with 17 data bytes to the frame just written.
        const std::uint8_t status[6] = {0x80, 0x80, 0x80, 0x80, 0x80, 0x80};
        len_ = PutReplyFrame(reply_, f[2], f[3], "07-12-06 15:04:05", status);
        pos_ = 0;
        return count;
    }
    int Read(void* buffer, int count) override {
        int n = std::min(count, len_ - pos_);
        std::memcpy(buffer, reply_ + pos_, static_cast<size_t>(n));
        pos_ += n;
        return n;
    }

private:
    std::uint8_t reply_[256];
    int pos_ = 0, len_ = 0;
};

void BM_FramingOnly(benchmark::State& state) {
    MemoryPort port;
    LinkSession session(&port);
    FPCommand00& fp = session.Record();
    const auto start = Clock::now();
    for (auto _ : state) {
        fp.SendCommand(62, "");
        benchmark::DoNotOptimize(fp.ResultCode());
    }
    ReportAgainstWire(state, start, 10 + 17 + 17);
}

} // namespace

BENCHMARK(BM_FramingOnly);
BENCHMARK(BM_ReadClock_Pty)->UseRealTime();
BENCHMARK(BM_FiscalMemoryBlock_Pty)->UseRealTime();
BENCHMARK(BM_ReadClock_Wire19200)->UseRealTime()->Iterations(40);
BENCHMARK(BM_FiscalMemoryBlock_Wire19200)->UseRealTime()->Iterations(20);
BENCHMARK_MAIN();
