#include "link/ScriptedPort.h"

#include "base/Exception.h"
#include "link/LinkSession.h"
#include "trace/AttemptText.h"
#include "trace/PcapCapture.h"
#include "trace/StreamDecoder.h"
#include "trace/TraceCodec.h"
#include "trace/TraceFeed.h"

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <gtest/gtest.h>
#include <pcap/pcap.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using trace::Attempt;
using trace::Direction;

const std::uint8_t PaperOut[6] = {0x80, 0x80, 0x81, 0x80, 0x80, 0x80};

// A session on a scripted printer with the feed on one end of a socket pair; the test reads
// the other.
class Feed : public ::testing::Test {
protected:
    // Made before the feed that takes one end.
    struct SocketPair {
        int ends[2] = {-1, -1};
        SocketPair() { ::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends); }
        ~SocketPair() {
            for (int end : ends)
                if (end >= 0)
                    ::close(end);
        }
    };
    void SetUp() override {
        ASSERT_GE(sockets[0], 0);
        session.AddObserver(&feed);
    }
    // Every message waiting, decoded.
    trace::Decoded Received() {
        trace::Decoded decoded;
        std::uint8_t message[70000];
        for (;;) {
            const ssize_t n = ::recv(sockets[1], message, sizeof message, MSG_DONTWAIT);
            if (n <= 0)
                break;
            EXPECT_TRUE(trace::DecodeMessage(message, static_cast<std::size_t>(n), decoded));
        }
        return decoded;
    }

    SocketPair pair;
    int* sockets = pair.ends;
    ScriptedPort port;
    LinkSession session{&port};
    trace::TraceFeed feed{sockets[0], 1'000'000};
};

TEST_F(Feed, SendsEveryAttemptWithItsPiecesAndTheExchangesFinalResult) {
    // NAK, then a reply that reports no receipt paper: the second attempt's result is 99, which
    // the exchange derives only after the attempt has ended.
    port.PieceResponder = [](const ScriptedPort::Bytes& f, int write) {
        if (write == 0)
            return std::vector<ScriptedPort::Piece>{{2, "\x15"}};
        const std::string reply = ReplyFrame(FrameSeq(f), FrameCmd(f), "ok", PaperOut);
        return std::vector<ScriptedPort::Piece>{{3, reply}};
    };
    session.Record().SendCommand(44, "1,1");
    feed.Flush();
    const trace::Decoded got = Received();
    EXPECT_TRUE(got.HasClock);
    EXPECT_EQ(got.WallOffsetUs, 1'000'000);
    ASSERT_EQ(got.Attempts.size(), 2u);
    const Attempt& nak = got.Attempts[0];
    EXPECT_EQ(nak.Command, 44);
    EXPECT_EQ(nak.Data, "1,1");
    EXPECT_EQ(nak.Sequence, 0x20);
    EXPECT_EQ(nak.Index, 0);
    EXPECT_EQ(nak.End, static_cast<int>(AttemptEnd::Nak));
    EXPECT_EQ(nak.Naks, 1);
    EXPECT_FALSE(nak.HasReply);
    ASSERT_EQ(nak.Pieces.size(), 2u);
    EXPECT_EQ(nak.Pieces[0].Way, Direction::ToPrinter);
    EXPECT_EQ(nak.Pieces[0].Bytes.size(), 13u);
    EXPECT_EQ(nak.Pieces[1].Way, Direction::FromPrinter);
    EXPECT_EQ(nak.Pieces[1].Bytes, "\x15");
    EXPECT_EQ(nak.Pieces[1].Us - nak.Pieces[0].Us, 2000);

    const Attempt& reply = got.Attempts[1];
    EXPECT_EQ(reply.Index, 1);
    EXPECT_EQ(reply.End, static_cast<int>(AttemptEnd::Reply));
    EXPECT_EQ(reply.Result, FpResult::NoReceiptPaper);
    EXPECT_TRUE(reply.HasReply);
    EXPECT_EQ(reply.ReplyData, "ok");
    EXPECT_EQ(reply.Status[2], 0x01);
    EXPECT_EQ(reply.Pieces.size(), 4u); // the request, SOH, LEN, the rest
}

TEST_F(Feed, AnExchangeThatSendsNothingIsOneRowWithoutPieces) {
    session.Record().SendCommand(31, "");
    session.Record().SendCommand(62, std::string(205, 'x'));
    feed.Flush();
    const trace::Decoded got = Received();
    ASSERT_EQ(got.Attempts.size(), 2u);
    EXPECT_EQ(got.Attempts[0].Result, FpResult::CommandOutOfRange);
    EXPECT_EQ(got.Attempts[0].Index, -1);
    EXPECT_TRUE(got.Attempts[0].Pieces.empty());
    EXPECT_EQ(got.Attempts[1].Result, FpResult::DataTooLong);
}

TEST_F(Feed, AMonitorThatDoesNotReadNeverHoldsTheExchange) {
    int small = 4096;
    ASSERT_EQ(::setsockopt(sockets[0], SOL_SOCKET, SO_SNDBUF, &small, sizeof small), 0);
    port.Responder = [](const ScriptedPort::Bytes& f, int) {
        return ReplyFrame(FrameSeq(f), FrameCmd(f), std::string(100, 'd'));
    };
    for (int i = 0; i < 2000; ++i) {
        session.Record().SendCommand(116, "00040,64");
        ASSERT_EQ(session.Record().ResultCode(), FpResult::Ok);
        port.ClockMs += 60; // past the feed's pace, so that it sends after every exchange
    }
    EXPECT_GT(feed.Dropped(), 0);
    // What did arrive decodes.
    EXPECT_GT(Received().Attempts.size(), 0u);
}

TEST_F(Feed, StopsSendingOnceTheMonitorHasGone) {
    port.Responder = [](const ScriptedPort::Bytes& f, int) { return ReplyFrame(FrameSeq(f), FrameCmd(f)); };
    ::close(sockets[1]);
    sockets[1] = -1;
    session.Record().SendCommand(62, "");
    feed.Flush();
    EXPECT_TRUE(feed.Closed());
    EXPECT_EQ(session.Record().ResultCode(), FpResult::Ok);
}

// A relay's view: bytes both ways as they were read, in pieces of any size.
struct StreamCase {
    const char* name;
    std::vector<std::pair<Direction, std::string>> pieces;
    std::vector<std::string> expected; // per attempt: "SEQ CMD index end result reply naks syns strays"
};

void PrintTo(const StreamCase& c, std::ostream* os) {
    *os << c.name;
}

std::string Request(int seq, int cmd, const std::string& data) {
    std::string f = "\x01";
    f += static_cast<char>(data.size() + 0x24);
    f += static_cast<char>(seq);
    f += static_cast<char>(cmd);
    f += data + "\x05";
    unsigned sum = 0;
    for (std::size_t i = 1; i < f.size(); ++i)
        sum += static_cast<std::uint8_t>(f[i]);
    for (int shift = 12; shift >= 0; shift -= 4)
        f += static_cast<char>(0x30 + ((sum >> shift) & 0xF));
    return f + "\x03";
}

std::string Summary(const Attempt& a) {
    return std::to_string(a.Sequence) + " " + std::to_string(a.Command) + " " + std::to_string(a.Index) +
           " " + std::to_string(a.End) + " " + std::to_string(a.Result) + " \"" + a.ReplyData + "\" " +
           std::to_string(a.Naks) + " " + std::to_string(a.Syns) + " " + std::to_string(a.Strays);
}

const std::string Good = ReplyFrame(0x20, 62, "13-12-26 10:00:00");
const std::string BadSum = ReplyFrame(0x21, 62, "x", PaperOut, -1, 1);

class Stream : public ::testing::TestWithParam<StreamCase> {};

TEST_P(Stream, GivesOneAttemptARequestWithWhatTheReplySays) {
    trace::StreamDecoder decoder;
    std::vector<std::string> got;
    decoder.OnAttempt = [&got](const Attempt& a) { got.push_back(Summary(a)); };
    long long us = 0;
    for (const auto& [way, bytes] : GetParam().pieces) {
        const auto* b = reinterpret_cast<const std::uint8_t*>(bytes.data());
        if (way == Direction::ToPrinter)
            decoder.ToPrinter(b, static_cast<int>(bytes.size()), us += 1000);
        else
            decoder.FromPrinter(b, static_cast<int>(bytes.size()), us += 1000);
    }
    decoder.Finish(us);
    EXPECT_EQ(got, GetParam().expected);
}

constexpr auto H = Direction::ToPrinter;
constexpr auto P = Direction::FromPrinter;
const int ReplyEnd = static_cast<int>(AttemptEnd::Reply);
const int NakEnd = static_cast<int>(AttemptEnd::Nak);
const int Rejected = static_cast<int>(AttemptEnd::Rejected);

INSTANTIATE_TEST_SUITE_P(
    Relay, Stream,
    ::testing::Values(
        StreamCase{"AReplyInThreePieces",
                   {{H, Request(0x20, 62, "")},
                    {P, Good.substr(0, 3)},
                    {P, Good.substr(3, 9)},
                    {P, Good.substr(12)}},
                   {"32 62 0 " + std::to_string(ReplyEnd) + " 0 \"13-12-26 10:00:00\" 0 0 0"}},
        StreamCase{"ARequestInPiecesAndSynAndStrayBeforeTheReply",
                   {{H, Request(0x20, 62, "").substr(0, 4)},
                    {H, Request(0x20, 62, "").substr(4)},
                    {P, "\x16\x16"},
                    {P, std::string(1, '\0') + Good}},
                   {"32 62 0 " + std::to_string(ReplyEnd) + " 0 \"13-12-26 10:00:00\" 0 2 1"}},
        StreamCase{"NakAndTheRetry",
                   {{H, Request(0x20, 62, "")}, {P, "\x15"}, {H, Request(0x20, 62, "")}, {P, Good}},
                   {"32 62 0 " + std::to_string(NakEnd) + " -1 \"\" 1 0 0",
                    "32 62 1 " + std::to_string(ReplyEnd) + " 0 \"13-12-26 10:00:00\" 0 0 0"}},
        StreamCase{"ABadChecksumIsRejected",
                   {{H, Request(0x21, 62, "")}, {P, BadSum}},
                   {"33 62 0 " + std::to_string(Rejected) + " -1 \"\" 0 0 0"}},
        StreamCase{"PaperOutIs99",
                   {{H, Request(0x22, 44, "1,1")}, {P, ReplyFrame(0x22, 44, "", PaperOut)}},
                   {"34 44 0 " + std::to_string(ReplyEnd) + " 99 \"\" 0 0 0"}},
        StreamCase{
            "SilenceLeavesTheResultUnknown", {{H, Request(0x23, 62, "")}}, {"35 62 0 -1 -1 \"\" 0 0 0"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(AttemptText, OneLineWithEveryColumn) {
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    Attempt a;
    a.StartUs = 5'000'000;
    a.EndUs = 5'023'400;
    a.Command = 44;
    a.Data = "1,1";
    a.Sequence = 0x2A;
    a.HasReply = true;
    a.ReplyData = "a\x01\\";
    a.Status[0] = 0x28;
    a.Status[2] = 0x01;
    a.Result = FpResult::NoReceiptPaper;
    a.Syns = 2;
    // 1765620000 s is 2025-12-13 10:00:00 UTC.
    EXPECT_EQ(
        trace::AttemptLine(a, 1'765'620'000'000'000LL - 5'000'000 + 123'000),
        "10:00:00.123  0x2A  44 Pomeranje papira  \"1,1\"  ->  \"a\\x01\\x5C\"  "
        "280001000000 [Display Not Conn, GeneralError#, #NoPaper]  99 Nema BON papira!  23.4 ms  (SYN x2)");
    a.Result = FpResult::BadLength;
    a.LengthByte = 0x1F;
    EXPECT_EQ(trace::ResultText(a), "6 Stampac je vratio duzinu 31 - van opsega!");
    a.Result = trace::UnknownResult;
    a.HasReply = false;
    EXPECT_EQ(trace::ResultText(a), "bez odgovora");
}

// With XON/XOFF on, the kernel takes the printer's XOFF off the line, so the note is all that
// tells a held request from a silent printer.
TEST(AttemptText, AHeldRequestIsToldApartFromSilence) {
    Attempt a;
    a.Command = 62;
    a.Sequence = 0x20;
    a.Index = 0;
    a.Result = FpResult::NoAnswer;
    a.End = static_cast<int>(AttemptEnd::Silent);
    EXPECT_EQ(trace::NotesText(a), "");
    a.End = static_cast<int>(AttemptEnd::WriteHeld);
    EXPECT_EQ(trace::NotesText(a), "slanje zadrzano: XOFF stampaca ili linija ne prima bajtove");
}

TEST(Capture, WritesUser0PacketsLedByTheirDirection) {
    const auto file =
        std::filesystem::temp_directory_path() / ("danovik-capture-" + std::to_string(::getpid()));
    {
        trace::PcapWriter writer(file.string());
        const std::uint8_t request[] = {0x01, 0x24, 0x20, 0x3E, 0x05, 0x30, 0x30, 0x38, 0x37, 0x03};
        writer.Write(Direction::ToPrinter, 1'700'000'000'000'001LL, request, sizeof request);
        writer.Write(Direction::FromPrinter, 1'700'000'000'500'000LL, request, 1);
    }
    char error[PCAP_ERRBUF_SIZE];
    pcap_t* capture = pcap_open_offline(file.c_str(), error);
    ASSERT_NE(capture, nullptr) << error;
    EXPECT_EQ(pcap_datalink(capture), 147);
    pcap_pkthdr* header;
    const u_char* data;
    ASSERT_EQ(pcap_next_ex(capture, &header, &data), 1);
    EXPECT_EQ(header->caplen, 11u);
    EXPECT_EQ(data[0], 0);
    EXPECT_EQ(data[1], 0x01);
    EXPECT_EQ(header->ts.tv_sec, 1'700'000'000);
    EXPECT_EQ(header->ts.tv_usec, 1);
    ASSERT_EQ(pcap_next_ex(capture, &header, &data), 1);
    EXPECT_EQ(header->caplen, 2u);
    EXPECT_EQ(data[0], 1);
    EXPECT_EQ(header->ts.tv_usec, 500000);
    EXPECT_EQ(pcap_next_ex(capture, &header, &data), PCAP_ERROR_BREAK);
    pcap_close(capture);
    std::filesystem::remove(file);
}

TEST(Capture, AFileThatCannotBeMadeSaysWhy) {
    try {
        trace::PcapWriter writer("/proc/danovik-no-such-dir/capture.pcap");
        FAIL() << "the capture was made";
    } catch (const Exception& e) {
        EXPECT_NE(e.Message().find("/proc/danovik-no-such-dir/capture.pcap cannot be written"),
                  std::string::npos)
            << e.Message();
    }
}

} // namespace
