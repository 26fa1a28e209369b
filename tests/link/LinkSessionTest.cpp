#include "CountingNew.h"
#include "ScriptedPort.h"

#include "base/Exception.h"
#include "link/LinkSession.h"
#include "link/TComPort.h"
#include "sim/PtyPrinter.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

std::string EndName(AttemptEnd end) {
    switch (end) {
    case AttemptEnd::Reply:
        return "reply";
    case AttemptEnd::Rejected:
        return "rejected";
    case AttemptEnd::Nak:
        return "nak";
    case AttemptEnd::Silent:
        return "silent";
    case AttemptEnd::Stray:
        return "stray";
    case AttemptEnd::WriteHeld:
        return "write held";
    case AttemptEnd::NoLength:
        return "no length";
    case AttemptEnd::BadLength:
        return "bad length";
    case AttemptEnd::Incomplete:
        return "incomplete";
    }
    return "?";
}

// Writes down what it is told, one line an event, with the time in milliseconds.
class RecordingObserver : public LinkObserver {
public:
    std::vector<std::string> Events;

    void ExchangeStarted(const FPCommand00& r, long long us) override {
        Add(us, "exchange " + std::to_string(r.Command()) + " \"" + r.Data() + "\"");
    }
    void AttemptStarted(int attempt, long long us) override { Add(us, "attempt " + std::to_string(attempt)); }
    void RequestWritten(const std::uint8_t* bytes, int count, long long us) override {
        Add(us, "wrote " + std::to_string(count) + " seq " + std::to_string(bytes[2]));
    }
    void BytesReceived(const std::uint8_t*, int count, long long us) override {
        Add(us, "read " + std::to_string(count));
    }
    void NakReceived(long long us) override { Add(us, "NAK"); }
    void SynReceived(long long us) override { Add(us, "SYN"); }
    void StrayReceived(std::uint8_t byte, long long us) override { Add(us, "stray " + std::to_string(byte)); }
    void AttemptEnded(int attempt, AttemptEnd end, int result, long long us) override {
        Add(us, "attempt " + std::to_string(attempt) + " ended: " + EndName(end) + ", result " +
                    std::to_string(result));
    }
    void ExchangeEnded(const FPCommand00& r, long long us) override {
        Add(us, "exchange ended: result " + std::to_string(r.ResultCode()) + " \"" + r.ReplyData() + "\"");
    }

private:
    void Add(long long us, const std::string& what) {
        Events.push_back(std::to_string(us / 1000) + (us % 1000 ? "." + std::to_string(us % 1000) : "") +
                         " " + what);
    }
};

const std::string Clock = "13-12-26 10:00:00";

// NAK in the first attempt; SYN, a stray byte and a reply two bytes short in the second; a good
// reply in the third. Times are the port's virtual milliseconds.
TEST(LinkObserver, IsToldOfEveryAttemptAndEveryPieceOfTheLineWithItsTime) {
    ScriptedPort port;
    port.PieceResponder = [](const ScriptedPort::Bytes& f, int write) {
        const std::string reply = ReplyFrame(FrameSeq(f), FrameCmd(f), Clock);
        switch (write) {
        case 0:
            return std::vector<ScriptedPort::Piece>{{5, "\x15"}};
        case 1:
            return std::vector<ScriptedPort::Piece>{
                {0, "\x16"}, {20, std::string(1, '\0')}, {40, reply.substr(0, reply.size() - 2)}};
        default:
            return std::vector<ScriptedPort::Piece>{{3, reply}};
        }
    };
    LinkSession session(&port);
    RecordingObserver observer;
    session.AddObserver(&observer);
    session.Record().SendCommand(62, "");

    EXPECT_EQ(session.Record().ResultCode(), FpResult::Ok);
    // The reply of 34 bytes (17 of data) has 32 after SOH and LEN; the short one 30. A read of
    // the rest that has bytes ends one gap (100 ms) after its last; the five reads after it and
    // the seventh wait 200 ms each for a first byte.
    const std::vector<std::string> expected = {
        "0 exchange 62 \"\"",
        "0 attempt 0",
        "0 wrote 10 seq 32",
        "5 read 1",
        "5 NAK",
        "5 attempt 0 ended: nak, result 0",
        "5 attempt 1",
        "5 wrote 10 seq 32",
        "5 read 1",
        "5 SYN",
        "25 read 1",
        "25 stray 0",
        "45 read 1",
        "45 read 1",
        "145 read 30",
        "1345 attempt 1 ended: incomplete, result 7",
        "1345 attempt 2",
        "1345 wrote 10 seq 32",
        "1348 read 1",
        "1348 read 1",
        "1348 read 32",
        "1348 attempt 2 ended: reply, result 0",
        "1348 exchange ended: result 0 \"" + Clock + "\"",
    };
    EXPECT_EQ(observer.Events, expected);
}

TEST(LinkObserver, HearsTheEndOfAnExchangeWhosePortFailed) {
    // A port that cannot be opened: the exchange ends before anything is sent.
    TComPort port;
    port.Port = "/dev/danovik-no-such-port";
    LinkSession session(&port);
    RecordingObserver observer;
    session.AddObserver(&observer);
    EXPECT_THROW(session.Record().SendCommand(62, ""), Exception);
    ASSERT_EQ(observer.Events.size(), 2u);
    EXPECT_NE(observer.Events[0].find("exchange 62"), std::string::npos);
    EXPECT_NE(observer.Events[1].find("exchange ended"), std::string::npos);
    EXPECT_FALSE(session.Record().PortFailure().empty());
}

// A port that answers every request with a clean reply from a buffer of its own, counting what
// the exchange asks of it and allocating nothing.
class CountingEchoPort : public SerialPort {
public:
    int Clears = 0, Writes = 0, Reads = 0;
    mutable int ClockReads = 0;

    void Open() override {}
    bool Connected() const override { return true; }
    void Close() override {}
    void ClearBuffer(bool, bool) override { ++Clears; }
    int Write(const void* buffer, int count) override {
        ++Writes;
        const auto* f = static_cast<const std::uint8_t*>(buffer);
        const std::uint8_t status[6] = {0x80, 0x80, 0x80, 0x80, 0x80, 0x80};
        length_ = PutReplyFrame(reply_, f[2], f[3], "13-12-26 10:00:00", status);
        position_ = 0;
        return count;
    }
    int Read(void* buffer, int count) override {
        ++Reads;
        const int n = std::min(count, length_ - position_);
        std::copy(reply_ + position_, reply_ + position_ + n, static_cast<std::uint8_t*>(buffer));
        position_ += n;
        return n;
    }
    long long NowUs() const override {
        ++ClockReads;
        return 0;
    }

private:
    std::uint8_t reply_[64];
    int length_ = 0, position_ = 0;
};

class QuietObserver : public LinkObserver {
public:
    int Calls = 0;
    void BytesReceived(const std::uint8_t*, int, long long) override { ++Calls; }
};

TEST(LinkObserver, NoneRegisteredCostsNoPortCallNoClockReadAndNoAllocation) {
    CountingEchoPort port;
    LinkSession session(&port);
    FPCommand00& record = session.Record();
    record.SendCommand(62, ""); // the first exchange, which may set things up

    const auto exchange = [&] {
        port = CountingEchoPort();
        CountingNew::Start();
        record.SendCommand(62, "");
        const long allocations = CountingNew::Stop();
        EXPECT_EQ(record.ResultCode(), FpResult::Ok);
        return allocations;
    };
    EXPECT_EQ(exchange(), 0);
    const int clockReads = port.ClockReads;
    EXPECT_EQ(port.Clears, 1);
    EXPECT_EQ(port.Writes, 1);
    EXPECT_EQ(port.Reads, 3); // SOH, LEN, the rest

    // The same exchange watched: the same port operations, and the clock read for the observer.
    QuietObserver observer;
    session.AddObserver(&observer);
    EXPECT_EQ(exchange(), 0);
    EXPECT_EQ(observer.Calls, 3);
    EXPECT_EQ(port.Clears, 1);
    EXPECT_EQ(port.Writes, 1);
    EXPECT_EQ(port.Reads, 3);
    EXPECT_GT(port.ClockReads, clockReads);

    session.RemoveObserver(&observer);
    exchange();
    EXPECT_EQ(port.ClockReads, clockReads);
    EXPECT_EQ(observer.Calls, 3);
}

// Two printers, each on a session of its own: each session counts its own sequence numbers
// from 0x20, whatever the other sends, and the program's session is not touched.
TEST(LinkSession, TwoSessionsOnTwoPrintersKeepSequencesOfTheirOwn) {
    sim::PtyPrinter first, second;
    TComPort firstPort, secondPort;
    firstPort.Port = first.DevicePath();
    secondPort.Port = second.DevicePath();
    LinkSession a(&firstPort), b(&secondPort);
    const int programSequence = ProgramLink().FrameSequence;

    for (LinkSession* session : {&a, &a, &b, &a, &b})
        ASSERT_EQ(session->Record().SendCommand(62, "").ResultCode(), FpResult::Ok);

    const auto sequences = [](const sim::PtyPrinter& printer) {
        std::vector<int> seen;
        for (const sim::Request& r : printer.Requests())
            seen.push_back(r.Sequence);
        return seen;
    };
    EXPECT_EQ(sequences(first), (std::vector<int>{0x20, 0x21, 0x22}));
    EXPECT_EQ(sequences(second), (std::vector<int>{0x20, 0x21}));
    EXPECT_EQ(a.Record().ReplySequence(), 0x22);
    EXPECT_EQ(b.Record().ReplySequence(), 0x21);
    EXPECT_EQ(ProgramLink().FrameSequence, programSequence);
    EXPECT_EQ(PrinterPort, nullptr);
}

} // namespace
