#include "link/TComPort.h"

#include "ScriptedPort.h"
#include "base/Exception.h"
#include "link/LineSpeed.h"
#include "link/LinkSession.h"
#include "sim/PtyPrinter.h"

#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

long long MsSince(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// The other end of the line: a pseudo-terminal master.
class PtyLine : public ::testing::Test {
protected:
    void SetUp() override {
        master = ::posix_openpt(O_RDWR | O_NOCTTY);
        ASSERT_GE(master, 0);
        ASSERT_EQ(::grantpt(master), 0);
        ASSERT_EQ(::unlockpt(master), 0);
        port.Port = ::ptsname(master);
    }
    void TearDown() override {
        port.Close();
        if (master >= 0)
            ::close(master);
    }
    int master = -1;
    TComPort port;
};

TEST_F(PtyLine, OneByteReadOnASilentLineReturnsNothingAfterAbout200ms) {
    port.Open();
    unsigned char b;
    auto start = Clock::now();
    EXPECT_EQ(port.Read(&b, 1), 0);
    const auto ms = MsSince(start);
    EXPECT_GE(ms, 195);
    EXPECT_LT(ms, 400);
}

TEST_F(PtyLine, BytesAlreadyWaitingReturnAtOnce) {
    port.Open();
    ASSERT_EQ(::write(master, "ABCDEFGHIJKLMNOPQRST", 20), 20);
    ::usleep(20000);
    char buf[32] = {};
    auto start = Clock::now();
    EXPECT_EQ(port.Read(buf, 20), 20);
    EXPECT_LT(MsSince(start), 20);
    EXPECT_EQ(std::string(buf), "ABCDEFGHIJKLMNOPQRST");
}

TEST_F(PtyLine, APartialReadEndsOnTheIntervalTimeout) {
    port.Open();
    ASSERT_EQ(::write(master, "ABC", 3), 3);
    char buf[32];
    auto start = Clock::now();
    EXPECT_EQ(port.Read(buf, 20), 3);
    const auto ms = MsSince(start);
    EXPECT_GE(ms, 95);
    EXPECT_LT(ms, 300); // far below the 2100 ms total time-out
}

long long NowPlusMs(const TComPort& port, long long ms) {
    return port.NowMs() + ms;
}

TEST_F(PtyLine, APartOfAReplyIsWaitedForNoLongerThanAOneByteRead) {
    port.Open();
    char buf[227];
    auto start = Clock::now();
    EXPECT_EQ(port.ReadPart(buf, 227, NowPlusMs(port, 10000)), 0);
    auto ms = MsSince(start);
    EXPECT_GE(ms, 195);
    EXPECT_LT(ms, 400); // far below the 22.8 s total time-out of a plain read
    // A piece that comes within that wait is taken, and the read ends one gap after it.
    std::thread piece([this] {
        ::usleep(150000);
        if (::write(master, "ABC", 3) != 3)
            std::abort();
    });
    start = Clock::now();
    EXPECT_EQ(port.ReadPart(buf, 227, NowPlusMs(port, 10000)), 3);
    ms = MsSince(start);
    piece.join();
    EXPECT_GE(ms, 245);
    EXPECT_LT(ms, 450);
}

TEST_F(PtyLine, APartOfAReplyEndsAtItsLimitHoweverTheBytesTrickle) {
    port.Open();
    // One byte every 50 ms, inside the gap but far slower than 19200 bit/s.
    std::thread trickle([this] {
        for (int i = 0; i < 20; ++i) {
            ::usleep(50000);
            if (::write(master, "x", 1) != 1)
                return;
        }
    });
    char buf[227];
    const auto start = Clock::now();
    const int got = port.ReadPart(buf, 227, NowPlusMs(port, 400));
    const auto ms = MsSince(start);
    trickle.join();
    EXPECT_GE(ms, 395);
    EXPECT_LT(ms, 550);
    EXPECT_GE(got, 6);
    EXPECT_LE(got, 9);
}

TEST_F(PtyLine, TheWireTimeFollowsTheRateAndTheFrameOfAByte) {
    port.BaudRate = 19200;
    EXPECT_EQ(port.WireMs(227), 119); // ten bits a byte
    port.BaudRate = 9600;
    port.Parity = TParityBits::prEven;
    port.StopBits = TStopBits::sbTwoStopBits;
    EXPECT_EQ(port.WireMs(96), 120); // twelve bits a byte
}

TEST_F(PtyLine, BytesBeyondAReadAreKeptForTheNextAndDroppedByAPurge) {
    port.Open();
    ASSERT_EQ(::write(master, "\x01\x2Brest", 6), 6);
    ::usleep(20000);
    char buf[8] = {};
    EXPECT_EQ(port.Read(buf, 1), 1);
    EXPECT_EQ(port.Read(buf + 1, 1), 1);
    EXPECT_EQ(port.ReadPart(buf + 2, 4, NowPlusMs(port, 1000)), 4);
    EXPECT_EQ(std::string(buf, 6), "\x01\x2Brest");

    ASSERT_EQ(::write(master, "stale", 5), 5);
    ::usleep(20000);
    EXPECT_EQ(port.Read(buf, 1), 1);
    port.ClearBuffer(true, true);
    EXPECT_EQ(port.ReadPart(buf, 4, NowPlusMs(port, 1000)), 0);
}

TEST_F(PtyLine, WritesReachTheOtherSideUnchanged) {
    port.Open();
    const std::string frame("\x01\x24\x20\x3E\x00\x11\x13\xFF\x03", 9);
    EXPECT_EQ(port.Write(frame.data(), 9), 9);
    char buf[16];
    ::usleep(20000);
    EXPECT_EQ(::read(master, buf, sizeof buf), 9);
    EXPECT_EQ(std::string(buf, 9), frame);
}

TEST_F(PtyLine, OpenAndCloseAreIdempotentAndASecondPortCannotOpenTheDevice) {
    port.Open();
    port.Open();
    EXPECT_TRUE(port.Connected());
    TComPort second;
    second.Port = port.Port;
    try {
        second.Open();
        FAIL() << "second open succeeded";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(),
                  "Unable to open com port (win error code: 16)\n" + port.Port + ": Device or resource busy");
    }
    EXPECT_FALSE(second.Connected());
    port.Close();
    port.Close();
    EXPECT_FALSE(port.Connected());
    second.Open(); // free again once the first port closed it
    EXPECT_TRUE(second.Connected());
}

// A slow link end to end: the printer's reply comes over the pseudo-terminal in three pieces
// 150 ms apart, as a serial device server delivers it, and the exchange takes it.
TEST_F(PtyLine, AReplyInPiecesOnASlowLinkIsTaken) {
    port.Open();
    std::thread printer([this] {
        char request[16];
        if (::read(master, request, sizeof request) < 10)
            return;
        const std::string reply = ReplyFrame(request[2], request[3], "13-12-26 10:00:00");
        for (const auto& piece : {reply.substr(0, 3), reply.substr(3, 9), reply.substr(12)}) {
            if (::write(master, piece.data(), piece.size()) != static_cast<ssize_t>(piece.size()))
                return;
            ::usleep(150000);
        }
    });
    LinkSession session(&port);
    FPCommand00& record = session.Record();
    const auto start = Clock::now();
    record.SendCommand(62, "");
    const auto ms = MsSince(start);
    printer.join();
    EXPECT_EQ(record.ResultCode(), 0);
    EXPECT_EQ(record.ReplyData(), "13-12-26 10:00:00");
    EXPECT_GE(ms, 290);
    EXPECT_LT(ms, 600);
}

// The printer at the other end of the pseudo-terminal: answers the next request with a good
// reply, or gives up after a few seconds.
std::thread AnswerOneRequest(int master) {
    return std::thread([master] {
        pollfd p{master, POLLIN, 0};
        char request[256];
        if (::poll(&p, 1, 5000) != 1 || ::read(master, request, sizeof request) < 10)
            return;
        const std::string reply = ReplyFrame(request[2], request[3], "13-12-26 10:00:00");
        if (::write(master, reply.data(), reply.size()) != static_cast<ssize_t>(reply.size()))
            return;
    });
}

// The printer's XOFF: with XON/XOFF on, the kernel takes it off the line and stops output.
void SendXoff(int master) {
    ASSERT_EQ(::write(master, "\x13", 1), 1);
    ::usleep(50000); // the line discipline takes input in a worker of its own
}

bool Arrives(int master, int ms) {
    pollfd p{master, POLLIN, 0};
    return ::poll(&p, 1, ms) == 1;
}

class AttemptCount : public LinkObserver {
public:
    void AttemptStarted(int, long long) override { ++Attempts; }
    int Attempts = 0;
};

// One XOFF holds the request of one exchange for one write time-out (0.4 s with these time-outs:
// 20 ms a byte and 200 ms), without a second attempt; the held request never reaches the printer,
// and the next exchange on the same open port goes through. The rate stays what it was.
TEST_F(PtyLine, OneXoffHoldsOneExchangeOnly) {
    port.Timeouts.WriteTotalMultiplier = 20;
    port.Timeouts.WriteTotalConstant = 200;
    port.BaudRate = 0;
    port.CustomBaudRate = 250000;
    port.Open();
    LinkSession session(&port);
    AttemptCount attempts;
    session.AddObserver(&attempts);
    FPCommand00& record = session.Record();

    SendXoff(master);
    const auto start = Clock::now();
    EXPECT_EQ(record.SendCommand(62, "").ResultCode(), FpResult::NoAnswer);
    EXPECT_GE(MsSince(start), 20 * 10 + 200);
    EXPECT_TRUE(record.WriteHeld());
    EXPECT_EQ(attempts.Attempts, 1);
    EXPECT_FALSE(Arrives(master, 100));
    EXPECT_EQ(CurrentLineSpeed(master), 250000);

    std::thread printer = AnswerOneRequest(master);
    EXPECT_EQ(record.SendCommand(62, "").ResultCode(), 0);
    printer.join();
    EXPECT_FALSE(record.WriteHeld());
    EXPECT_EQ(record.ReplyData(), "13-12-26 10:00:00");
}

// Output stopped by an XOFF stays stopped for as long as the line is open anywhere: a
// pseudo-terminal's master (the simulator, the relay) keeps it so between two runs. A port
// closed after an XOFF leaves the line writable for whoever comes next, and a port opened on a
// line an earlier program left stopped reaches the printer.
TEST_F(PtyLine, AnXoffOutlivesNeitherTheCloseNorTheOpen) {
    const auto plainOpen = [this] {
        const int fd = ::open(port.Port.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        termios tio{};
        ::tcgetattr(fd, &tio);
        ::cfmakeraw(&tio);
        tio.c_iflag |= IXON;
        ::tcsetattr(fd, TCSANOW, &tio);
        return fd;
    };

    port.Open();
    SendXoff(master);
    port.Close();
    int fd = plainOpen();
    ASSERT_GE(fd, 0);
    EXPECT_EQ(::write(fd, "x", 1), 1);
    char drained[8];
    EXPECT_TRUE(Arrives(master, 1000) && ::read(master, drained, sizeof drained) == 1);

    // An earlier program whose last exchange met an XOFF; the fault it leaves is real.
    SendXoff(master);
    ::close(fd);
    fd = plainOpen();
    EXPECT_EQ(::write(fd, "x", 1), -1);
    EXPECT_EQ(errno, EAGAIN);
    ::close(fd);

    LinkSession session(&port);
    std::thread printer = AnswerOneRequest(master);
    EXPECT_EQ(session.Record().SendCommand(62, "").ResultCode(), 0);
    printer.join();
}

// The other side hanging up (an adapter pulled out) makes whatever the port does next fail at
// once, never a busy loop, and closes the port, so that the next command opens the line again.
struct HangUpCase {
    const char* name;
    std::function<void(TComPort&)> use;
    const char* text;
};

void PrintTo(const HangUpCase& c, std::ostream* os) {
    *os << c.name;
}

class AfterAHangUp : public PtyLine, public ::testing::WithParamInterface<HangUpCase> {};

TEST_P(AfterAHangUp, TheNextPortOperationFailsAtOnceAndClosesThePort) {
    port.Open();
    ::close(master);
    master = -1;
    const auto start = Clock::now();
    try {
        GetParam().use(port);
        FAIL() << "the port went on after the hang-up";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), std::string(GetParam().text) + " (win error code: 5)\n" + port.Port +
                                   ": Input/output error");
    }
    EXPECT_LT(MsSince(start), 100);
    EXPECT_FALSE(port.Connected());
}

INSTANTIATE_TEST_SUITE_P(Operations, AfterAHangUp,
                         ::testing::Values(HangUpCase{"Read",
                                                      [](TComPort& p) {
                                                          unsigned char b;
                                                          p.Read(&b, 1);
                                                      },
                                                      "ReadFile function failed"},
                                           HangUpCase{"Purge", [](TComPort& p) { p.ClearBuffer(true, true); },
                                                      "PurgeComm function failed"},
                                           HangUpCase{"Write", [](TComPort& p) { p.Write("x", 1); },
                                                      "WriteFile function failed"}),
                         [](const auto& info) { return std::string(info.param.name); });

// The port's read time-outs set how long an exchange waits for a printer that does not answer,
// silent or babbling: with a fifth of them it waits a fifth of the 5.6 s.
struct ShortWaitCase {
    const char* name;
    std::function<void(sim::Faults&)> fault;
};

void PrintTo(const ShortWaitCase& c, std::ostream* os) {
    *os << c.name;
}

// The exchange record over this port, with the simulated printer at the other end.
class OverTheSimulator : public ::testing::Test {
protected:
    void SetUp() override { port.Port = printer.DevicePath(); }
    sim::PtyPrinter printer;
    TComPort port;
    LinkSession session{&port};
    FPCommand00& record = session.Record();
};

// A printer whose adapter is pulled out between two commands: the next one fails on the port,
// which the record keeps apart from the printer's answers, and so does the one after it, which
// cannot open the device; once the adapter is back, the next command opens it and gets through.
TEST_F(OverTheSimulator, APortThatFailsIsKeptInTheRecordAndTheNextCommandOpensTheDeviceAgain) {
    ASSERT_EQ(record.SendCommand(62, "").ResultCode(), 0);
    EXPECT_EQ(record.PortFailure(), "");
    printer.HangUp();
    const std::string device = port.Port;
    const auto failure = [this] {
        try {
            record.SendCommand(62, "");
        } catch (const Exception& e) {
            return e.Message();
        }
        return std::string("no failure");
    };
    EXPECT_EQ(failure(), "PurgeComm function failed (win error code: 5)\n" + device + ": Input/output error");
    EXPECT_EQ(record.PortFailure(),
              "PurgeComm function failed (win error code: 5)\n" + device + ": Input/output error");
    EXPECT_FALSE(port.Connected());
    EXPECT_EQ(failure().rfind("Unable to open com port (win error code: ", 0), 0u);
    EXPECT_EQ(record.PortFailure().rfind("Unable to open com port (win error code: ", 0), 0u);

    printer.PlugIn();
    port.Port = printer.DevicePath();
    EXPECT_EQ(record.SendCommand(62, "").ResultCode(), 0);
    EXPECT_EQ(record.PortFailure(), "");
    EXPECT_TRUE(port.Connected());
}

class ShortenedTimeOuts : public OverTheSimulator, public ::testing::WithParamInterface<ShortWaitCase> {
protected:
    void SetUp() override {
        OverTheSimulator::SetUp();
        port.Timeouts = {20, 20, 20, 20, 200};
    }
};

TEST_P(ShortenedTimeOuts, ShortenTheWaitForAPrinterThatDoesNotAnswer) {
    EXPECT_EQ(port.SilentReadMs(1), 40);
    ASSERT_EQ(record.SendCommand(62, "").ResultCode(), 0);
    GetParam().fault(printer.faults());
    const auto start = Clock::now();
    EXPECT_EQ(record.SendCommand(62, "").ResultCode(), FpResult::NoAnswer);
    const auto ms = MsSince(start);
    // Four attempts of seven empty reads of 40 ms, or of stray bytes for as long (timed on whole
    // milliseconds, so a few may go to rounding).
    EXPECT_GE(ms, 4 * 7 * 40 - 8);
    EXPECT_LT(ms, 2000);
    EXPECT_EQ(printer.Counters().Ignored, FPCommand00::Attempts);
}

INSTANTIATE_TEST_SUITE_P(Printer, ShortenedTimeOuts,
                         ::testing::Values(ShortWaitCase{"Silent", [](sim::Faults& f) { f.SilentAfter(0); }},
                                           ShortWaitCase{"Babbling",
                                                         [](sim::Faults& f) { f.BabbleAfter(0); }}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TComPort, AMissingDeviceCannotBeOpened) {
    TComPort port;
    port.Port = "/dev/danovik-no-such-port";
    try {
        port.Open();
        FAIL() << "opened a missing device";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "Unable to open com port (win error code: 2)\n"
                               "/dev/danovik-no-such-port: No such file or directory");
    }
    EXPECT_FALSE(port.Connected());
}

TEST(TComPort, AFileThatIsNoTerminalIsRefusedAndClosed) {
    TComPort port;
    port.Port = "/dev/null";
    try {
        port.Open();
        FAIL() << "opened /dev/null as a serial port";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "SetCommState function failed (win error code: 25)\n"
                               "/dev/null: Inappropriate ioctl for device");
    }
    EXPECT_FALSE(port.Connected());
}

TEST(TComPort, PortNamesMapToDevices) {
    const std::pair<const char*, const char*> cases[] = {
        {"COM1", "/dev/ttyS0"},       {"COM12", "/dev/ttyS11"}, {"ttyUSB0", "/dev/ttyUSB0"},
        {"/dev/pts/7", "/dev/pts/7"}, {"COMX", "/dev/COMX"},    {"COM0", "/dev/COM0"},
    };
    for (auto [name, path] : cases)
        EXPECT_EQ(TComPort::DevicePath(name), path) << name;
}

// Every rate the setup offers reaches the driver, with or without a termios constant.
TEST_F(PtyLine, EveryOfferedRateIsSet) {
    for (int rate :
         {110, 300, 600, 1200, 2400, 4800, 9600, 14400, 19200, 38400, 56000, 57600, 115200, 128000, 256000}) {
        port.BaudRate = rate;
        port.Open();
        EXPECT_EQ(CurrentLineSpeed(master), rate);
        port.Close();
    }
    port.BaudRate = 0; // the custom rate
    port.CustomBaudRate = 250000;
    port.Open();
    EXPECT_EQ(CurrentLineSpeed(master), 250000);
}

TEST_F(PtyLine, TheLineSettingsAreRawWithSoftwareFlowControl) {
    port.Open();
    termios tio{};
    ASSERT_EQ(::tcgetattr(master, &tio), 0);
    EXPECT_EQ(::cfgetospeed(&tio), B19200);
    EXPECT_EQ(tio.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_FALSE(tio.c_cflag & (PARENB | CSTOPB | CRTSCTS));
    EXPECT_TRUE(tio.c_iflag & IXON);
    EXPECT_TRUE(tio.c_iflag & IXOFF);
    EXPECT_FALSE(tio.c_lflag & (ICANON | ECHO));
}

} // namespace
