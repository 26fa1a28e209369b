#include "ScriptedPort.h"

#include "link/LinkSession.h"

#include <gtest/gtest.h>

namespace {

std::string Hex(const std::string& bytes) {
    std::string out;
    char buf[4];
    for (unsigned char c : bytes) {
        std::snprintf(buf, sizeof buf, "%02X ", c);
        out += buf;
    }
    if (!out.empty())
        out.pop_back();
    return out;
}

// Every exchange answers with a clean, empty reply to whatever was asked.
ScriptedPort::Bytes Echo(const ScriptedPort::Bytes& f, int) {
    return ReplyFrame(FrameSeq(f), FrameCmd(f));
}

class FrameTransfer : public ::testing::Test {
protected:
    void SetUp() override {
        session.FrameSequence = 31; // as after start-up
    }
    ScriptedPort port;
    LinkSession session{&port};
    FPCommand00& fp = session.Record();
};

TEST_F(FrameTransfer, RequestFramesMatchTheByteExamples) {
    port.Responder = Echo;
    fp.SendCommand(62, "");
    EXPECT_EQ(Hex(port.Writes.at(0)), "01 24 20 3E 05 30 30 38 37 03");
    EXPECT_EQ(fp.ResultCode(), 0);

    session.FrameSequence = 31;
    fp.SendCommand(33, "");
    // Nibbles above 9 become : ; < = > ? rather than hexadecimal letters.
    EXPECT_EQ(Hex(port.Writes.at(1)), "01 24 20 21 05 30 30 36 3A 03");
}

TEST_F(FrameTransfer, ReplyExampleToCommand45IsAccepted) {
    port.Responder = [](const ScriptedPort::Bytes&, int) {
        return std::string("\x01\x2B\x20\x2D\x04\x00\x00\x00\x00\x00\x00\x05\x30\x30\x38\x31\x03", 17);
    };
    fp.SendCommand(45, "");
    EXPECT_EQ(fp.ResultCode(), 0);
    EXPECT_EQ(fp.ReplyData(), "");
    EXPECT_EQ(fp.Checksum(), 0x81);
    EXPECT_EQ(fp.LengthByte(), 0x2B);
}

TEST_F(FrameTransfer, SequenceStartsAt0x20AndWrapsAfter0x7F) {
    port.Responder = Echo;
    fp.SendCommand(62, "");
    EXPECT_EQ(FrameSeq(port.Writes.back()), 0x20);
    session.FrameSequence = 0x7E;
    fp.SendCommand(62, "");
    EXPECT_EQ(FrameSeq(port.Writes.back()), 0x7F);
    fp.SendCommand(62, "");
    EXPECT_EQ(FrameSeq(port.Writes.back()), 0x20);
    EXPECT_EQ(fp.ReplySequence(), 0x20);
}

TEST_F(FrameTransfer, CommandOutOfRangeSendsNothingButOpensThePort) {
    for (int command : {31, 128, 200}) {
        fp.SendCommand(command, "");
        EXPECT_EQ(fp.ResultCode(), 1);
        EXPECT_EQ(session.FrameSequence, 31);
    }
    EXPECT_TRUE(port.Writes.empty());
    EXPECT_EQ(port.Opens, 1);
    EXPECT_EQ(fp.ErrorText(), "Zadata komanda (200) je van opsega!\n\nStatus: 000000000000");
}

TEST_F(FrameTransfer, DataOf204BytesFitsAnd205IsRefusedUsingUpASequence) {
    port.Responder = Echo;
    fp.SendCommand(100, std::string(204, 'x'));
    EXPECT_EQ(fp.ResultCode(), 0);
    EXPECT_EQ(static_cast<unsigned char>(port.Writes.at(0).at(1)), 0xF0);
    EXPECT_EQ(port.Writes.at(0).size(), 214u);

    fp.SendCommand(100, std::string(205, 'x'));
    EXPECT_EQ(fp.ResultCode(), 2);
    EXPECT_EQ(port.Writes.size(), 1u);
    fp.SendCommand(100, "");
    EXPECT_EQ(FrameSeq(port.Writes.back()), 0x22);
}

TEST_F(FrameTransfer, DataStopsAtAZeroByte) {
    port.Responder = Echo;
    fp.SendCommand(43, std::string("I0\0junk", 7));
    EXPECT_EQ(fp.Data(), "I0");
    EXPECT_EQ(port.Writes.at(0).size(), 12u);
}

TEST_F(FrameTransfer, NaksAreRetriedThreeTimesAndTheFourthEndsTheExchange) {
    port.Responder = [](const ScriptedPort::Bytes& f, int i) {
        return i < 3 ? std::string("\x15") : ReplyFrame(FrameSeq(f), FrameCmd(f), "ok");
    };
    fp.SendCommand(62, "");
    EXPECT_EQ(fp.ResultCode(), 0);
    EXPECT_EQ(fp.ReplyData(), "ok");
    ASSERT_EQ(port.Writes.size(), 4u);
    for (const auto& frame : port.Writes)
        EXPECT_EQ(frame, port.Writes.at(0)); // the same SEQ every attempt

    port.Writes.clear();
    port.Responder = [](const ScriptedPort::Bytes&, int) { return std::string("\x15"); };
    fp.SendCommand(62, "");
    EXPECT_EQ(fp.ResultCode(), 4);
    EXPECT_EQ(port.Writes.size(), 4u);
}

TEST_F(FrameTransfer, NoiseBeforeTheReplyIsSkipped) {
    port.Responder = [](const ScriptedPort::Bytes& f, int) {
        return std::string(40, '\x16') + "xyz" + ReplyFrame(FrameSeq(f), FrameCmd(f), "12");
    };
    fp.SendCommand(62, "");
    EXPECT_EQ(fp.ResultCode(), 0);
    EXPECT_EQ(fp.ReplyData(), "12");
}

TEST_F(FrameTransfer, EndlessNoiseIsBoundedAndReportedAsNoAnswer) {
    port.Responder = [](const ScriptedPort::Bytes&, int) { return std::string(5000, '\x16'); };
    fp.SendCommand(62, "");
    EXPECT_EQ(fp.ResultCode(), 3);
    EXPECT_EQ(port.Writes.size(), 4u);
    EXPECT_EQ(fp.ErrorText(), "Stampac se ne javlja - proverite stampac i kabl!\n\nStatus: 000000000000");
}

// Stray bytes in place of a reply are no answer, as silence is, whichever attempt meets them;
// replies that fail their checks leave the result alone.
TEST_F(FrameTransfer, StrayBytesInOneAttemptAndBadRepliesInTheOthersGiveResult3) {
    port.Responder = [](const ScriptedPort::Bytes& f, int i) {
        return i < 3 ? ReplyFrame(FrameSeq(f) + 1, FrameCmd(f)) : std::string(50, '\x7F');
    };
    fp.SendCommand(62, "");
    EXPECT_EQ(fp.ResultCode(), 3);
    EXPECT_EQ(port.Writes.size(), 4u);

    port.Writes.clear();
    port.Responder = [](const ScriptedPort::Bytes& f, int i) {
        return i == 0 ? std::string(50, '\x7F') : ReplyFrame(FrameSeq(f) + 1, FrameCmd(f));
    };
    fp.SendCommand(62, "");
    EXPECT_EQ(fp.ResultCode(), 3);
}

struct BadReplyCase {
    const char* name;
    std::function<std::string(int seq, int cmd)> reply;
};

void PrintTo(const BadReplyCase& c, std::ostream* os) {
    *os << c.name;
}

class BadReplies : public FrameTransfer, public ::testing::WithParamInterface<BadReplyCase> {};

TEST_P(BadReplies, InAllFourAttemptsGiveResult8) {
    port.Responder = [](const ScriptedPort::Bytes& f, int) {
        return GetParam().reply(FrameSeq(f), FrameCmd(f));
    };
    fp.SendCommand(62, "");
    EXPECT_EQ(fp.ResultCode(), 8);
    EXPECT_EQ(port.Writes.size(), 4u);
    EXPECT_EQ(fp.ReplyData(), "");
}

TEST_P(BadReplies, AreAnsweredWithTheIdenticalRequest) {
    port.Responder = [](const ScriptedPort::Bytes& f, int) {
        return GetParam().reply(FrameSeq(f), FrameCmd(f));
    };
    fp.SendCommand(43, "I0");
    ASSERT_EQ(port.Writes.size(), 4u);
    for (const auto& frame : port.Writes)
        EXPECT_EQ(Hex(frame), Hex(port.Writes.at(0)));
}

TEST_P(BadReplies, AfterOneSilentAttemptGiveResult3) {
    port.Responder = [](const ScriptedPort::Bytes& f, int i) {
        return i == 0 ? std::string() : GetParam().reply(FrameSeq(f), FrameCmd(f));
    };
    fp.SendCommand(62, "");
    EXPECT_EQ(fp.ResultCode(), 3);
}

const std::uint8_t Zero[6] = {};
INSTANTIATE_TEST_SUITE_P(
    Frame, BadReplies,
    ::testing::Values(
        BadReplyCase{"WrongSeq", [](int s, int c) { return ReplyFrame(s + 1, c, "a"); }},
        BadReplyCase{"WrongCmd", [](int s, int c) { return ReplyFrame(s, c + 1, "a"); }},
        BadReplyCase{"BadChecksum", [](int s, int c) { return ReplyFrame(s, c, "a", Zero, -1, 1); }},
        BadReplyCase{"NoEtx",
                     [](int s, int c) {
                         auto f = ReplyFrame(s, c, "a");
                         f.back() = 'x';
                         return f;
                     }},
        BadReplyCase{"LengthTooShortForTheFixedBytes",
                     [](int s, int c) { return std::string("\x01\x20") + char(s) + char(c) + "\x05\x03"; }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FrameTransfer, ASilentPrinterGivesResult3AfterFivePointSixSeconds) {
    fp.SendCommand(62, "");
    EXPECT_EQ(fp.ResultCode(), 3);
    EXPECT_EQ(port.Writes.size(), 4u);
    EXPECT_EQ(port.Clears, 4);
    EXPECT_EQ(port.ClockMs, 5600);
    EXPECT_EQ(fp.ErrorText(), "Stampac se ne javlja - proverite stampac i kabl!\n\nStatus: 000000000000");
}

// A session that makes fewer attempts (a probe) stops after them; NAKs count against the same
// bound, and the program's four stay the default.
struct AttemptCase {
    const char* name;
    int attempts; // 0: the default
    bool nak;     // the printer answers every frame with NAK, else says nothing
    int result;
    size_t frames;
    long long ms;
};

class AttemptsPerExchange : public FrameTransfer, public ::testing::WithParamInterface<AttemptCase> {};

TEST_P(AttemptsPerExchange, BoundTheFramesAndTheTime) {
    const AttemptCase& c = GetParam();
    if (c.attempts > 0)
        session.AttemptsPerExchange = c.attempts;
    if (c.nak)
        port.Responder = [](const ScriptedPort::Bytes&, int) { return std::string("\x15"); };
    fp.SendCommand(62, "");
    EXPECT_EQ(fp.ResultCode(), c.result);
    EXPECT_EQ(port.Writes.size(), c.frames);
    if (!c.nak)
        EXPECT_EQ(port.ClockMs, c.ms);
}

INSTANTIATE_TEST_SUITE_P(FrameTransfer, AttemptsPerExchange,
                         ::testing::Values(AttemptCase{"SilentDefault", 0, false, 3, 4, 5600},
                                           AttemptCase{"SilentOne", 1, false, 3, 1, 1400},
                                           AttemptCase{"SilentTwo", 2, false, 3, 2, 2800},
                                           AttemptCase{"NakDefault", 0, true, 4, 4, 0},
                                           AttemptCase{"NakOne", 1, true, 4, 1, 0},
                                           AttemptCase{"NakTwo", 2, true, 4, 2, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(FrameTransfer, AReplyCutShortIsWaitedForInSevenReadsOfTheRest) {
    port.Responder = [](const ScriptedPort::Bytes& f, int i) {
        return i == 0 ? ReplyFrame(FrameSeq(f), FrameCmd(f), "abc").substr(0, 9) : std::string();
    };
    fp.SendCommand(62, "");
    // SOH, LEN, a read of the rest that ends on the gap, five more that bring nothing and a
    // seventh; then three silent attempts.
    EXPECT_EQ(port.Reads, 2 + 7 + 3 * 7);
    EXPECT_EQ(port.ClockMs, 100 + 6 * 200 + 3 * 1400);
    EXPECT_EQ(fp.ResultCode(), 3);
}

// Lines that misbehave without end: each exchange still ends, within the time the
// table gives in virtual milliseconds.
struct HostileLineCase {
    const char* name;
    std::string bytes; // what the line brings after every request
    long long byteGapMs;
    int result;
    long long ms;
};

void PrintTo(const HostileLineCase& c, std::ostream* os) {
    *os << c.name;
}

class HostileLines : public FrameTransfer, public ::testing::WithParamInterface<HostileLineCase> {};

TEST_P(HostileLines, EndTheExchangeInBoundedTime) {
    const auto& line = GetParam();
    port.ByteGapMs = line.byteGapMs;
    port.Responder = [&line](const ScriptedPort::Bytes&, int) { return line.bytes; };
    fp.SendCommand(62, "");
    EXPECT_EQ(fp.ResultCode(), line.result);
    EXPECT_EQ(port.Writes.size(), 4u);
    EXPECT_EQ(port.ClockMs, line.ms);
    EXPECT_LT(port.ClockMs, 12000);
}

// A reply that stops after SOH waits out seven one-byte reads for LEN. One that announces 0xFF
// and stops after a short body or before it waits out the reads of its rest: each as long as a
// one-byte read once its last byte has come, 1.4 s in all (the wire time counts for nothing on
// this port).
const std::string Len255ShortBody = std::string("\x01\xFF\x20\x3E", 4) + "abcdef";
// Bytes that are neither SOH, NAK nor SYN end each attempt once it has lasted as long as a
// silent one: 1.4 s of empty reads after a burst, 16 bytes (1.44 s) at one every 90 ms.
const std::string StrayBytes(2000, '\x00');

INSTANTIATE_TEST_SUITE_P(
    Line, HostileLines,
    ::testing::Values(HostileLineCase{"Len255ThenAShortBody", Len255ShortBody, 0, 7, 4 * (100 + 6 * 200)},
                      HostileLineCase{"Len255ThenAShortBodyAtTheLinePace", Len255ShortBody, 1, 7,
                                      4 * (10 + 100 + 6 * 200)},
                      HostileLineCase{"Len255ThenNothing", "\x01\xFF", 0, 7, 4 * 1400},
                      HostileLineCase{"SohThenNothing", "\x01", 0, 5, 4 * 1400},
                      HostileLineCase{"AStrayByteEvery90ms", StrayBytes, 90, 3, 4 * 16 * 90},
                      HostileLineCase{"StrayBytesAtOnce", StrayBytes, 0, 3, 4 * 1400}),
    [](const auto& info) { return std::string(info.param.name); });

// Lines that are slow but not hostile, as a serial device server, a Bluetooth adapter or a USB
// adapter with a long latency timer makes them: the reply comes in pieces with pauses between
// them. Pieces within the patience of the reads are taken; only pauses beyond it fail.
struct SlowLineCase {
    const char* name;
    // After every request: SOH, then LEN at lenAtMs, then the rest in three pieces pieceGapMs apart
    // (SEQ; the next nine bytes; the rest); cut short by cutBytes at its end.
    long long lenAtMs;
    long long pieceGapMs;
    int cutBytes;
    int result;
    long long minMs, maxMs;
};

void PrintTo(const SlowLineCase& c, std::ostream* os) {
    *os << c.name;
}

class SlowLines : public FrameTransfer, public ::testing::WithParamInterface<SlowLineCase> {};

TEST_P(SlowLines, AreWaitedForWithinBounds) {
    const auto& line = GetParam();
    port.PieceResponder = [&line](const ScriptedPort::Bytes& f, int) {
        std::string reply = ReplyFrame(FrameSeq(f), FrameCmd(f), "13-12-26 10:00:00");
        reply.resize(reply.size() - static_cast<size_t>(line.cutBytes));
        const long long len = line.lenAtMs, gap = line.pieceGapMs;
        return std::vector<ScriptedPort::Piece>{{0, reply.substr(0, 1)},
                                                {len, reply.substr(1, 2)},
                                                {len + gap, reply.substr(3, 9)},
                                                {len + 2 * gap, reply.substr(12)}};
    };
    fp.SendCommand(62, "");
    EXPECT_EQ(fp.ResultCode(), line.result);
    if (line.result == FpResult::Ok)
        EXPECT_EQ(fp.ReplyData(), "13-12-26 10:00:00");
    EXPECT_GE(port.ClockMs, line.minMs);
    EXPECT_LE(port.ClockMs, line.maxMs);
}

INSTANTIATE_TEST_SUITE_P(
    Line, SlowLines,
    ::testing::Values(
        SlowLineCase{"PiecesEvery150ms", 0, 150, 0, FpResult::Ok, 300, 400},
        SlowLineCase{"PiecesEvery250ms", 0, 250, 0, FpResult::Ok, 500, 600},
        // The second piece comes in the fourth read, the third in the seventh.
        SlowLineCase{"PiecesEvery600ms", 0, 600, 0, FpResult::ReplyIncomplete, 4 * 1200, 4 * 1400},
        SlowLineCase{"LengthASecondAfterSoh", 1000, 0, 0, FpResult::Ok, 1000, 1100},
        SlowLineCase{"SohAndNothingMore", 100000, 0, 0, FpResult::NoLength, 5000, 6500},
        SlowLineCase{"ReplyCutShortEveryTime", 0, 0, 2, FpResult::ReplyIncomplete, 3000, 14000}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FrameTransfer, TheTailOfAnEarlierReplyBeforeTheReplyIsSkipped) {
    port.ByteGapMs = 1; // at the line's pace
    port.Responder = [](const ScriptedPort::Bytes& f, int) {
        return ReplyFrame(FrameSeq(f), FrameCmd(f), std::string(128, 'A')).substr(20) +
               ReplyFrame(FrameSeq(f), FrameCmd(f), "ok");
    };
    fp.SendCommand(116, "01000,64");
    EXPECT_EQ(fp.ResultCode(), 0);
    EXPECT_EQ(fp.ReplyData(), "ok");
    EXPECT_EQ(port.Writes.size(), 1u);
}

TEST_F(FrameTransfer, ABusyPrinterKeepsTheExchangeWaitingWithSyn) {
    // Busy for 30 s, a SYN every 60 ms, then the reply.
    port.ByteGapMs = 60;
    port.Responder = [](const ScriptedPort::Bytes& f, int) {
        return std::string(500, '\x16') + ReplyFrame(FrameSeq(f), FrameCmd(f), "done");
    };
    fp.SendCommand(69, "0");
    EXPECT_EQ(fp.ResultCode(), 0);
    EXPECT_EQ(fp.ReplyData(), "done");
    EXPECT_EQ(port.Writes.size(), 1u);
}

TEST_F(FrameTransfer, SynBeyondTheExchangesAllowanceCountsAsStray) {
    port.ByteGapMs = 60;
    port.Responder = [](const ScriptedPort::Bytes&, int) { return std::string(5000, '\x16'); };
    fp.SendCommand(69, "0");
    EXPECT_EQ(fp.ResultCode(), 3);
    EXPECT_EQ(port.Writes.size(), 4u);
    // The allowance in the first attempt, then in each attempt as many as take 1.4 s.
    EXPECT_EQ(port.ClockMs, (FPCommand00::MaxSignsOfLife + 4 * 24) * 60);
}

TEST_F(FrameTransfer, LengthBelow0x20EndsTheExchangeAtOnce) {
    port.Responder = [](const ScriptedPort::Bytes&, int) { return std::string("\x01\x1F"); };
    fp.SendCommand(62, "");
    EXPECT_EQ(fp.ResultCode(), 6);
    EXPECT_EQ(port.Writes.size(), 1u);
    EXPECT_EQ(fp.ErrorText(), "Stampac je vratio duzinu 31 - van opsega!\n\nStatus: 000000000000");
}

TEST_F(FrameTransfer, LengthOf0x2BCarriesNoDataAndNoFields) {
    port.Responder = Echo;
    fp.SendCommand(62, "");
    EXPECT_EQ(fp.ResultCode(), 0);
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(fp.ReplyField(i), "") << i;
}

struct StatusCase {
    std::uint8_t status[6];
    int result;
    const char* errorText;
};

void PrintTo(const StatusCase& c, std::ostream* os) {
    *os << "result " << c.result;
}

class StatusResults : public FrameTransfer, public ::testing::WithParamInterface<StatusCase> {};

TEST_P(StatusResults, DeriveTheResultAndKeepOnlySixBits) {
    port.Responder = [](const ScriptedPort::Bytes& f, int) {
        return ReplyFrame(FrameSeq(f), FrameCmd(f), "r", GetParam().status);
    };
    fp.SendCommand(62, "");
    EXPECT_EQ(fp.ResultCode(), GetParam().result);
    EXPECT_EQ(fp.ErrorText(), GetParam().errorText);
    EXPECT_EQ(fp.ReplyData(), "r"); // the reply stays in the record
    for (int b = 0; b < 6; ++b) {
        EXPECT_EQ(fp.StatusByte(b), GetParam().status[b] & 0x3F);
        for (int bit = 0; bit < 6; ++bit)
            EXPECT_EQ(fp.StatusBit(b, bit), (GetParam().status[b] >> bit) & 1);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Frame, StatusResults,
    ::testing::Values(StatusCase{{0, 0, 0x05, 0, 0, 0}, 98, "Nema JOURNAL papira!\n\nStatus: 000005000000"},
                      StatusCase{{0, 0, 0x01, 0, 0, 0}, 99, "Nema BON papira!\n\nStatus: 000001000000"},
                      StatusCase{{0x28, 0, 0, 0, 0, 0},
                                 97,
                                 "Povezite Display za kupca sa Stampacem!\n\nStatus: 280000000000"},
                      StatusCase{{0x20, 0, 0, 0, 0, 0}, 100, "Greska 100!\n\nStatus: 200000000000"},
                      StatusCase{{0xA8, 0, 0x81, 0, 0, 0}, 99, "Nema BON papira!\n\nStatus: 280001000000"},
                      StatusCase{{0xC8, 0xFF, 0x80, 0xC0, 0x80, 0xA8}, 0, ""}));

// A line that holds the request (the printer's XOFF, or one that takes no bytes) ends the
// exchange after one write time-out of its frame, however long: sending it again would only wait
// as long again. The held rest is let go, and the next exchange goes through. Frames of 10 and
// 214 bytes (the longest) take 2 s and 22.4 s.
TEST_F(FrameTransfer, AHeldWriteEndsTheExchangeAfterOneWriteTimeOut) {
    for (const auto& [dataLength, heldMs] : {std::pair{0, 2000LL}, std::pair{204, 22400LL}}) {
        const std::string data(static_cast<size_t>(dataLength), 'A');
        port.Writes.clear();
        port.Releases = 0;
        port.Responder = Echo;
        port.WriteLimit = [](int, int count) { return count / 2; };
        const long long start = port.ClockMs;
        fp.SendCommand(45, data);
        EXPECT_EQ(fp.ResultCode(), FpResult::NoAnswer) << dataLength;
        EXPECT_TRUE(fp.WriteHeld());
        EXPECT_EQ(port.ClockMs - start, heldMs);
        EXPECT_EQ(port.Writes.size(), 1u);
        EXPECT_EQ(port.Releases, 1);

        port.WriteLimit = nullptr;
        fp.SendCommand(45, data);
        EXPECT_EQ(fp.ResultCode(), 0) << dataLength;
        EXPECT_FALSE(fp.WriteHeld());
        EXPECT_EQ(port.Releases, 1);
    }
}

TEST_F(FrameTransfer, ReplyFieldSplitsIntoAtMostTwentyFields) {
    std::string data;
    for (int i = 0; i < 25; ++i)
        data += std::to_string(i) + ",";
    port.Responder = [&data](const ScriptedPort::Bytes& f, int) {
        return ReplyFrame(FrameSeq(f), FrameCmd(f), data);
    };
    fp.SendCommand(62, "");
    EXPECT_EQ(fp.ReplyField(0), "0");
    EXPECT_EQ(fp.ReplyField(18), "18");
    EXPECT_EQ(fp.ReplyField(19), "19,20,21,22,23,24,");
    EXPECT_EQ(fp.ReplyField(-1), "");
    EXPECT_EQ(fp.ReplyField(20), "");
    EXPECT_EQ(fp.ReplyData(), data);

    data = "a,b";
    fp.SendCommand(62, "");
    EXPECT_EQ(fp.ReplyField(0), "a");
    EXPECT_EQ(fp.ReplyField(1), "b");
    for (int i = 2; i < 20; ++i)
        EXPECT_EQ(fp.ReplyField(i), "");
}

TEST_F(FrameTransfer, FieldsOfAnEarlierReplyAreNeverServedAgain) {
    port.Responder = [](const ScriptedPort::Bytes& f, int) {
        return ReplyFrame(FrameSeq(f), FrameCmd(f), "x,y");
    };
    fp.SendCommand(62, "");
    EXPECT_EQ(fp.ReplyField(1), "y");
    fp.SendCommand(200, ""); // refused before anything is sent: the sequence byte stays
    EXPECT_EQ(fp.ReplySequence(), 0x20);
    EXPECT_EQ(fp.ReplyField(1), "");

    // A printer that replays its previous reply: the SEQ read matches the old split.
    fp.SendCommand(62, "");
    const int oldSeq = fp.ReplySequence();
    port.Responder = [oldSeq](const ScriptedPort::Bytes& f, int) {
        return ReplyFrame(oldSeq, FrameCmd(f), "x,y");
    };
    fp.SendCommand(62, "");
    EXPECT_EQ(fp.ResultCode(), 8);
    EXPECT_EQ(fp.ReplySequence(), oldSeq);
    EXPECT_EQ(fp.ReplyField(0), "");
}

TEST_F(FrameTransfer, TheRecordResetsAtEachExchange) {
    const std::uint8_t status[6] = {1, 2, 3, 4, 5, 6};
    port.Responder = [&status](const ScriptedPort::Bytes& f, int i) {
        return i == 0 ? ReplyFrame(FrameSeq(f), FrameCmd(f), "data", status) : std::string();
    };
    fp.SendCommand(62, "");
    EXPECT_EQ(fp.StatusByte(5), 6);
    fp.SendCommand(99, "");
    EXPECT_EQ(fp.ResultCode(), 3);
    EXPECT_EQ(fp.ReplyData(), "");
    EXPECT_EQ(fp.StatusByte(5), 0);
    EXPECT_EQ(fp.ReplyCommand(), 99);
}

} // namespace
