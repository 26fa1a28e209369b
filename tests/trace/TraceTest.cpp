/*
 * Tests the trace path from a live session to what a monitor reads. TraceFeed observes a
 * LinkSession on a ScriptedPort and writes encoded messages to one end of a socket pair; Received
 * reads the other end and decodes them with DecodeMessage. The codec tests encode attempts with
 * RecordWriter and check that decoding into spare attempts leaves nothing behind and that a short
 * record stops decoding. StreamDecoder is fed relay pieces both ways and must rebuild each attempt
 * and its counts within a bounded budget. Further tests check the text AttemptText makes of an
 * attempt and the files PcapWriter writes or refuses.
 */
#include "link/ScriptedPort.h"

#include "base/Exception.h"
#include "base/TextFile.h"
#include "link/LinkSession.h"
#include "trace/AttemptText.h"
#include "trace/PcapCapture.h"
#include "trace/StreamDecoder.h"
#include "trace/TraceCodec.h"
#include "trace/TraceFeed.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <pcap/pcap.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using trace::Attempt;
using trace::Direction;

// A status the scripted printer sends with its reply; the tests expect a reply carrying it to give
// FpResult::NoReceiptPaper, result 99.
const std::uint8_t PaperOut[6] = {0x80, 0x80, 0x81, 0x80, 0x80, 0x80};

// A session on a scripted printer with the feed on one end of a socket pair; the test reads
// the other.
class Feed : public ::testing::Test {
protected:
    // Made before the feed that takes one end.
    struct SocketPair {
        // Each end stays -1 until socketpair succeeds; SetUp asserts the feed's end, and the
        // destructor closes only ends that are open.
        int ends[2] = {-1, -1};
        // SOCK_SEQPACKET keeps message boundaries, so each recv in Received returns one message
        // exactly as the feed sent it.
        SocketPair() { ::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends); }
        ~SocketPair() {
            for (int end : ends)
                if (end >= 0)
                    ::close(end);
        }
    };
    void SetUp() override {
        ASSERT_GE(sockets[0], 0);
        // From here on, every exchange the session records reaches the feed.
        session.AddObserver(&feed);
    }
    // Every message waiting, decoded.
    trace::Decoded Received() {
        trace::Decoded decoded;
        // One recv takes one whole message of up to 70000 bytes.
        std::uint8_t message[70000];
        for (;;) {
            // MSG_DONTWAIT makes the first empty read end the loop instead of blocking, so
            // Received returns just what has been sent up to now.
            const ssize_t n = ::recv(sockets[1], message, sizeof message, MSG_DONTWAIT);
            if (n <= 0)
                break;
            EXPECT_TRUE(trace::DecodeMessage(message, static_cast<std::size_t>(n), decoded));
        }
        return decoded;
    }

    // Order matters: pair is built before feed, whose initializer reads sockets[0], and port
    // before session, which takes its address; destruction runs the other way, so the feed goes
    // before the sockets are closed.
    SocketPair pair;
    int* sockets = pair.ends;
    ScriptedPort port;
    LinkSession session{&port};
    // The second argument comes back to the monitor as WallOffsetUs, as the first test checks.
    trace::TraceFeed feed{sockets[0], 1'000'000};
};

TEST_F(Feed, SendsEveryAttemptWithItsPiecesAndTheExchangesFinalResult) {
    // NAK, then a reply that reports no receipt paper: the second attempt's result is 99, which
    // the exchange derives only after the attempt has ended.
    port.PieceResponder = [](const ScriptedPort::Bytes& f, int write) {
        // A Piece is a delay in milliseconds after the write and the bytes read then: the first
        // write gets NAK after 2 ms, which shows below as a 2000 µs gap between the pieces.
        if (write == 0)
            return std::vector<ScriptedPort::Piece>{{2, "\x15"}};
        const std::string reply = ReplyFrame(FrameSeq(f), FrameCmd(f), "ok", PaperOut);
        return std::vector<ScriptedPort::Piece>{{3, reply}};
    };
    session.Record().SendCommand(44, "1,1");
    // Makes the feed send what it still holds, so Received finds both attempts.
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
    // The whole request frame for command 44 with data "1,1" is one write of 13 bytes.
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
    // Both exchanges are refused before anything is written: the attempt has Index -1 and no
    // pieces, and only its result tells why.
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
    // A 4096-byte send buffer fills after a few messages while nobody reads; the exchanges must go
    // on ending Ok, and the feed must count what it drops.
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
    // The feed marks itself closed, and the exchange still ends Ok.
    EXPECT_TRUE(feed.Closed());
    EXPECT_EQ(session.Record().ResultCode(), FpResult::Ok);
}

// A printer busy with a long command sends SYN for as long as it works, and a bad line may
// flood stray bytes before the reply: each is a read of its own. The attempt keeps its request
// and its reply whatever came between, and says what it left out.
TEST_F(Feed, AnAttemptKeepsItsReplyWhateverCameBeforeIt) {
    // syns is the number of SYN reads, strays the stray bytes read before them, and whole tells
    // whether every piece must be kept.
    struct Case {
        const char* name;
        int syns, strays;
        bool whole;
    };
    for (const Case& c : {Case{"400 SYN, one a millisecond", 400, 0, true},
                          Case{"2500 stray bytes, then 1000 SYN", 1000, 2500, false}}) {
        std::string reply;
        // At 1 ms the stray bytes, then one SYN a millisecond from 2 ms on, then the reply at syns
        // + 2 ms; reply is captured by reference so the checks below see the frame just built.
        port.PieceResponder = [&](const ScriptedPort::Bytes& frame, int) {
            reply = ReplyFrame(FrameSeq(frame), 74, "123");
            std::vector<ScriptedPort::Piece> pieces;
            pieces.push_back({1, std::string(static_cast<std::size_t>(c.strays), '\x7F')});
            for (int i = 0; i < c.syns; ++i)
                pieces.push_back({2 + i, "\x16"});
            pieces.push_back({c.syns + 2, reply});
            return pieces;
        };
        session.Record().SendCommand(74, "");
        ASSERT_EQ(session.Record().ResultCode(), FpResult::Ok) << c.name;
        feed.Flush();
        const trace::Decoded got = Received();
        ASSERT_EQ(got.Attempts.size(), 1u) << c.name;
        const Attempt& a = got.Attempts[0];
        EXPECT_EQ(a.Syns, c.syns) << c.name;
        EXPECT_EQ(a.Strays, c.strays) << c.name;
        ASSERT_GE(a.Pieces.size(), 4u) << c.name;
        EXPECT_EQ(a.Pieces.front().Way, Direction::ToPrinter) << c.name;
        // The reply comes as SOH, LEN and the rest.
        std::string last;
        // The last three pieces are SOH, LEN and the rest, so joined they must give the whole
        // reply frame.
        for (std::size_t i = a.Pieces.size() - 3; i < a.Pieces.size(); ++i)
            last += a.Pieces[i].Bytes;
        EXPECT_EQ(last, reply) << c.name;
        // Every read is either kept or counted.
        int kept = 0, keptSyns = 0;
        for (const trace::Piece& piece : a.Pieces)
            if (piece.Way == Direction::FromPrinter) {
                kept += static_cast<int>(piece.Bytes.size());
                keptSyns += static_cast<int>(std::count(piece.Bytes.begin(), piece.Bytes.end(), '\x16'));
            }
        // The request, each SYN, each stray byte and three reply reads: 1 + 400 + 0 + 3 = 404 in
        // the first case, 1 + 1000 + 2500 + 3 = 3504 in the second.
        const int reads = 1 + c.syns + c.strays + 3;
        EXPECT_EQ(static_cast<int>(a.Pieces.size()) + a.CutPieces, reads) << c.name;
        // Kept and cut bytes together account for every byte from the printer, so nothing goes
        // uncounted.
        EXPECT_EQ(kept + a.CutBytes, c.syns + c.strays + static_cast<int>(reply.size())) << c.name;
        EXPECT_EQ(keptSyns + a.CutSyns, c.syns) << c.name;
        EXPECT_EQ(a.PiecesCut, !c.whole) << c.name;
        if (c.whole) {
            EXPECT_EQ(a.CutPieces, 0) << c.name;
            EXPECT_EQ(trace::NotesText(a), "SYN x400") << c.name;
        } else {
            // Stray bytes and SYN both left out; the first stray bytes are there.
            EXPECT_GT(a.CutSyns, 0) << c.name;
            EXPECT_GT(a.CutBytes, a.CutSyns) << c.name;
            // Pieces[0] is the request, so Pieces[1] is the first stray read, kept as its single
            // byte.
            EXPECT_EQ(a.Pieces[1].Bytes, "\x7F") << c.name;
            EXPECT_EQ(trace::NotesText(a),
                      "SYN x1000, zalutali bajtovi x2500, izostavljeno iz sredine: citanja " +
                          std::to_string(a.CutPieces) + ", bajtova " + std::to_string(a.CutBytes) +
                          ", od toga SYN " + std::to_string(a.CutSyns))
                << c.name;
        }
    }
}

// A relay's view: bytes both ways as they were read, in pieces of any size.
struct StreamCase {
    // Used as the test's printed name and, by the generator at the end of the instantiation, as
    // its gtest name.
    const char* name;
    std::vector<std::pair<Direction, std::string>> pieces;
    std::vector<std::string> expected; // per attempt: "SEQ CMD index end result reply naks syns strays"
};

// gtest prints a parameter through PrintTo; only the name is printed, not the raw bytes.
void PrintTo(const StreamCase& c, std::ostream* os) {
    *os << c.name;
}

// Fields in the order of StreamCase::expected, all in decimal, so a sequence of 0x20 shows as 32.
std::string Summary(const Attempt& a) {
    return std::to_string(a.Sequence) + " " + std::to_string(a.Command) + " " + std::to_string(a.Index) +
           " " + std::to_string(a.End) + " " + std::to_string(a.Result) + " \"" + a.ReplyData + "\" " +
           std::to_string(a.Naks) + " " + std::to_string(a.Syns) + " " + std::to_string(a.Strays);
}

// The monitor hands back the attempts its ring lets go, and the next ones are decoded into
// them: nothing of the old attempt may show in the new.
TEST(Codec, AnAttemptDecodedIntoASpareOneIsTheSameAsOneDecodedAfresh) {
    // Every field of old is set away from its default, so any leftover would show in the
    // re-encoded bytes or in the summary.
    Attempt old;
    old.Command = 116;
    old.Data = std::string(200, 'o');
    old.ReplyData = std::string(100, 'r');
    old.PortFailure = "Input/output error";
    old.HasReply = true;
    old.Status[3] = 0x20;
    old.PiecesCut = true;
    old.CutPieces = old.CutBytes = old.CutSyns = 7;
    old.Naks = old.Syns = old.Strays = 3;
    for (int i = 0; i < 5; ++i)
        old.Pieces.push_back({Direction::FromPrinter, i, std::string(64, 'p')});

    Attempt fresh;
    fresh.StartUs = 10;
    fresh.EndUs = 20;
    fresh.Command = 62;
    fresh.Sequence = 0x21;
    fresh.Index = 0;
    fresh.End = 0;
    fresh.Result = 0;
    fresh.Pieces.push_back({Direction::ToPrinter, 10, "\x01\x24\x21\x3E"});
    fresh.Pieces.push_back({Direction::FromPrinter, 15, "\x15"});

    // fresh is encoded twice into one message, so writer.Size() / 2 is the length of one encoded
    // attempt.
    std::uint8_t message[4096];
    trace::RecordWriter writer(message, sizeof message);
    trace::EncodeAttempt(writer, fresh);
    trace::EncodeAttempt(writer, fresh);
    ASSERT_FALSE(writer.Overflowed());

    trace::Decoded afresh, reused;
    ASSERT_TRUE(trace::DecodeMessage(message, writer.Size(), afresh));
    // Both spares must be taken, which leaves Spare empty, and each decoded attempt must re-encode
    // to the bytes of fresh.
    reused.Spare = {old, old};
    ASSERT_TRUE(trace::DecodeMessage(message, writer.Size(), reused));
    EXPECT_TRUE(reused.Spare.empty());
    ASSERT_EQ(reused.Attempts.size(), 2u);
    for (const Attempt& a : reused.Attempts) {
        std::uint8_t again[4096];
        trace::RecordWriter out(again, sizeof again);
        trace::EncodeAttempt(out, a);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(again), out.Size()),
                  std::string(reinterpret_cast<char*>(message), writer.Size() / 2));
    }
    EXPECT_EQ(Summary(reused.Attempts[0]), Summary(afresh.Attempts[0]));
}

// Good and Good21 differ only in sequence, 0x20 and 0x21; BadSum is the frame the Stream cases
// expect to be Rejected.
const std::string Good = ReplyFrame(0x20, 62, "13-12-26 10:00:00");
const std::string Good21 = ReplyFrame(0x21, 62, "13-12-26 10:00:00");
const std::string BadSum = ReplyFrame(0x21, 62, "x", PaperOut, -1, 1);

class Stream : public ::testing::TestWithParam<StreamCase> {};

// Each piece is stamped 1000 µs after the one before; Finish ends whatever attempt is still open,
// and the summaries must match in order.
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

// Short names for the directions and integer ends, so the case table below stays readable.
constexpr auto H = Direction::ToPrinter;
constexpr auto P = Direction::FromPrinter;
const int ReplyEnd = static_cast<int>(AttemptEnd::Reply);
const int NakEnd = static_cast<int>(AttemptEnd::Nak);
const int Rejected = static_cast<int>(AttemptEnd::Rejected);
const int Incomplete = static_cast<int>(AttemptEnd::Incomplete);
const int NoLength = static_cast<int>(AttemptEnd::NoLength);
const int BadLength = static_cast<int>(AttemptEnd::BadLength);

// Expected rows read as in Summary: "32 62 0 <end> 0 ... 0 2 1" is sequence 0x20, command 62,
// first attempt, result 0, no NAK, two SYN and one stray byte. A result or end of -1, as in the
// silent case, means the attempt ended without a reply.
INSTANTIATE_TEST_SUITE_P(
    Relay, Stream,
    ::testing::Values(
        StreamCase{"AReplyInThreePieces",
                   {{H, RequestFrame(0x20, 62, "")},
                    {P, Good.substr(0, 3)},
                    {P, Good.substr(3, 9)},
                    {P, Good.substr(12)}},
                   {"32 62 0 " + std::to_string(ReplyEnd) + " 0 \"13-12-26 10:00:00\" 0 0 0"}},
        StreamCase{"ARequestInPiecesAndSynAndStrayBeforeTheReply",
                   {{H, RequestFrame(0x20, 62, "").substr(0, 4)},
                    {H, RequestFrame(0x20, 62, "").substr(4)},
                    {P, "\x16\x16"},
                    {P, std::string(1, '\0') + Good}},
                   {"32 62 0 " + std::to_string(ReplyEnd) + " 0 \"13-12-26 10:00:00\" 0 2 1"}},
        StreamCase{"NakAndTheRetry",
                   {{H, RequestFrame(0x20, 62, "")}, {P, "\x15"}, {H, RequestFrame(0x20, 62, "")}, {P, Good}},
                   {"32 62 0 " + std::to_string(NakEnd) + " -1 \"\" 1 0 0",
                    "32 62 1 " + std::to_string(ReplyEnd) + " 0 \"13-12-26 10:00:00\" 0 0 0"}},
        StreamCase{"ABadChecksumIsRejected",
                   {{H, RequestFrame(0x21, 62, "")}, {P, BadSum}},
                   {"33 62 0 " + std::to_string(Rejected) + " -1 \"\" 0 0 0"}},
        StreamCase{"PaperOutIs99",
                   {{H, RequestFrame(0x22, 44, "1,1")}, {P, ReplyFrame(0x22, 44, "", PaperOut)}},
                   {"34 44 0 " + std::to_string(ReplyEnd) + " 99 \"\" 0 0 0"}},
        StreamCase{
            "SilenceLeavesTheResultUnknown", {{H, RequestFrame(0x23, 62, "")}}, {"35 62 0 -1 -1 \"\" 0 0 0"}},
        // The program reads the cut reply by its LEN, gives 7 and sends again.
        StreamCase{"AReplyCutShortThenTheRetrysGoodReply",
                   {{H, RequestFrame(0x20, 62, "")},
                    {P, Good.substr(0, Good.size() - 2)},
                    {H, RequestFrame(0x20, 62, "")},
                    {P, Good}},
                   {"32 62 0 " + std::to_string(Incomplete) + " 7 \"\" 0 0 0",
                    "32 62 1 " + std::to_string(ReplyEnd) + " 0 \"13-12-26 10:00:00\" 0 0 0"}},
        StreamCase{"ALenFFThatStopsThenTheRetrysGoodReply",
                   {{H, RequestFrame(0x20, 62, "")},
                    {P, "\x01\xFF\x20\x3E"},
                    {H, RequestFrame(0x20, 62, "")},
                    {P, Good}},
                   {"32 62 0 " + std::to_string(Incomplete) + " 7 \"\" 0 0 0",
                    "32 62 1 " + std::to_string(ReplyEnd) + " 0 \"13-12-26 10:00:00\" 0 0 0"}},
        StreamCase{"OnlyTheSohAtTheEndIs5",
                   {{H, RequestFrame(0x20, 62, "")}, {P, "\x16\x01"}},
                   {"32 62 0 " + std::to_string(NoLength) + " 5 \"\" 0 1 0"}},
        StreamCase{"ALenBelow0x20Is6AndWhatFollowsIsStrayOnTheNext",
                   {{H, RequestFrame(0x20, 62, "")},
                    {P, "\x01\x1F\x20"},
                    {H, RequestFrame(0x21, 62, "")},
                    {P, Good21}},
                   {"32 62 0 " + std::to_string(BadLength) + " 6 \"\" 0 0 0",
                    "33 62 0 " + std::to_string(ReplyEnd) + " 0 \"13-12-26 10:00:00\" 0 0 1"}},
        // A stray SOH and an impossible LEN from the client hide none of the exchanges after it.
        StreamCase{"AStray01FFFromTheClient",
                   {{H, RequestFrame(0x20, 62, "")},
                    {P, Good},
                    {H, "\x01\xFF"},
                    {H, RequestFrame(0x21, 62, "")},
                    {P, Good21},
                    {H, RequestFrame(0x22, 62, "")},
                    {P, ReplyFrame(0x22, 62, "13-12-26 10:00:00")}},
                   {"32 62 0 " + std::to_string(ReplyEnd) + " 0 \"13-12-26 10:00:00\" 0 0 0",
                    "33 62 0 " + std::to_string(ReplyEnd) + " 0 \"13-12-26 10:00:00\" 0 0 2",
                    "34 62 0 " + std::to_string(ReplyEnd) + " 0 \"13-12-26 10:00:00\" 0 0 0"}},
        StreamCase{"ClientBytesWithoutSohAreStrayOnTheAttemptOpen",
                   {{H, RequestFrame(0x20, 62, "")}, {H, "garbage"}, {P, Good}},
                   {"32 62 0 " + std::to_string(ReplyEnd) + " 0 \"13-12-26 10:00:00\" 0 0 7"}},
        StreamCase{
            "FourHundredSynBeforeTheReply",
            {{H, RequestFrame(0x20, 74, "")}, {P, std::string(400, '\x16')}, {P, ReplyFrame(0x20, 74, "0")}},
            {"32 74 0 " + std::to_string(ReplyEnd) + " 0 \"0\" 0 400 0"}},
        // A broken frame ends where the next SOH stands in place of its SEQ, CMD or tail, or, when
        // whole by its LEN, at the next SOH inside it; the good reply after it is found.
        StreamCase{
            "TheGoodReplyAfterBrokenFramesIsFound",
            {{H, RequestFrame(0x20, 62, "")}, {P, "\x01\x30" + Good.substr(0, 5) + "\x01\x25xx" + Good}},
            {"32 62 0 " + std::to_string(ReplyEnd) + " 0 \"13-12-26 10:00:00\" 0 0 11"}},
        StreamCase{"AFrameWholeByItsLenWithWrongFixedBytesIsSkippedToTheNextSoh",
                   {{H, RequestFrame(0x20, 62, "")}, {P, "\x01\x2C" + std::string(15, 'x') + Good}},
                   {"32 62 0 " + std::to_string(ReplyEnd) + " 0 \"13-12-26 10:00:00\" 0 0 17"}},
        StreamCase{"ABrokenFrameAndNothingElseIsRejected",
                   {{H, RequestFrame(0x20, 62, "")},
                    {P, "\x01\x2C" + std::string(16, 'x')},
                    {H, RequestFrame(0x21, 62, "")}},
                   {"32 62 0 " + std::to_string(Rejected) + " -1 \"\" 0 0 18", "33 62 0 -1 -1 \"\" 0 0 0"}},
        StreamCase{"AnOldReplyIsRejectedAndTheRestIsStrayOnTheNext",
                   {{H, RequestFrame(0x21, 62, "")},
                    {P, Good + "\x16"},
                    {H, RequestFrame(0x21, 62, "")},
                    {P, Good21}},
                   {"33 62 0 " + std::to_string(Rejected) + " -1 \"\" 0 0 0",
                    "33 62 1 " + std::to_string(ReplyEnd) + " 0 \"13-12-26 10:00:00\" 0 0 1"}},
        StreamCase{"ARequestWithABrokenTailIsStray",
                   {{H, RequestFrame(0x20, 62, "").substr(0, 9) + "X"},
                    {H, RequestFrame(0x21, 62, "")},
                    {P, Good21}},
                   {"33 62 0 " + std::to_string(ReplyEnd) + " 0 \"13-12-26 10:00:00\" 0 0 10"}}),
    [](const auto& info) { return std::string(info.param.name); });

// A printer busy without end: the attempt keeps counts and its first pieces, not every byte.
TEST(StreamDecoder, KeepsWhatItHoldsBoundedWhateverTheLineBrings) {
    // 256 reads of 4096 SYN give 1,048,576 counted; the flood is 2048 × 3 = 6144 bytes, of which
    // 6141 count as stray because the last three may still become a frame.
    trace::StreamDecoder decoder;
    std::vector<Attempt> got;
    decoder.OnAttempt = [&got](const Attempt& a) { got.push_back(a); };
    const std::string request = RequestFrame(0x20, 74, "");
    decoder.ToPrinter(reinterpret_cast<const std::uint8_t*>(request.data()), static_cast<int>(request.size()),
                      1);
    const std::string syns(4096, '\x16');
    for (int i = 0; i < 256; ++i)
        decoder.FromPrinter(reinterpret_cast<const std::uint8_t*>(syns.data()), 4096, 2 + i);
    // A flood of would-be frames from the client: each breaks and is counted.
    std::string flood;
    for (int i = 0; i < 2048; ++i)
        flood += "\x01\xF0\x20";
    decoder.ToPrinter(reinterpret_cast<const std::uint8_t*>(flood.data()), static_cast<int>(flood.size()),
                      300);
    const std::string reply = ReplyFrame(0x20, 74, "0");
    decoder.FromPrinter(reinterpret_cast<const std::uint8_t*>(reply.data()), static_cast<int>(reply.size()),
                        301);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_TRUE(got[0].HasReply);
    EXPECT_EQ(got[0].Syns, 256 * 4096);
    // All but the last, which may still become whole.
    EXPECT_EQ(got[0].Strays, static_cast<int>(flood.size()) - 3);
    EXPECT_TRUE(got[0].PiecesCut);
    std::size_t kept = 0;
    for (const auto& piece : got[0].Pieces)
        kept += piece.Bytes.size();
    // However much arrives, the kept bytes stay within PieceBudget, and the first piece kept is
    // still the request.
    EXPECT_LE(kept, trace::StreamDecoder::PieceBudget);
    EXPECT_EQ(got[0].Pieces.front().Bytes, request);
}

// A clock record too short for its offset ends the decoding and keeps the clock named before it.
TEST(TraceCodec, AShortClockRecordKeepsTheClockBeforeIt) {
    std::uint8_t buffer[64];
    // One whole clock record first, then the short one; DecodeMessage must fail yet keep the first
    // record's clock.
    trace::RecordWriter out(buffer, sizeof buffer);
    trace::EncodeClock(out, 123456);
    const std::uint8_t shortClock[] = {9, 0, 0, 0, static_cast<std::uint8_t>(trace::RecordKind::Clock),
                                       1, 2, 3, 4};
    out.Put(shortClock, sizeof shortClock);
    trace::Decoded decoded;
    EXPECT_FALSE(trace::DecodeMessage(buffer, out.Size(), decoded));
    EXPECT_TRUE(decoded.HasClock);
    EXPECT_EQ(decoded.WallOffsetUs, 123456);
}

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
    // The LEN byte is given in decimal: 0x1F is 31.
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
    // Result and everything else stay equal, so only End makes the note differ.
    a.End = static_cast<int>(AttemptEnd::Silent);
    EXPECT_EQ(trace::NotesText(a), "");
    a.End = static_cast<int>(AttemptEnd::WriteHeld);
    EXPECT_EQ(trace::NotesText(a), "slanje zadrzano: XOFF stampaca ili linija ne prima bajtove");
}

TEST(Capture, WritesUser0PacketsLedByTheirDirection) {
    const auto file =
        std::filesystem::temp_directory_path() / ("danovik-capture-" + std::to_string(::getpid()));
    {
        // The inner scope destroys the writer before libpcap reads the file.
        trace::PcapWriter writer(file.string());
        const std::uint8_t request[] = {0x01, 0x24, 0x20, 0x3E, 0x05, 0x30, 0x30, 0x38, 0x37, 0x03};
        writer.Write(Direction::ToPrinter, 1'700'000'000'000'001LL, request, sizeof request);
        writer.Write(Direction::FromPrinter, 1'700'000'000'500'000LL, request, 1);
    }
    char error[PCAP_ERRBUF_SIZE];
    pcap_t* capture = pcap_open_offline(file.c_str(), error);
    ASSERT_NE(capture, nullptr) << error;
    // 147 is the link type libpcap calls USER0.
    EXPECT_EQ(pcap_datalink(capture), 147);
    pcap_pkthdr* header;
    const u_char* data;
    ASSERT_EQ(pcap_next_ex(capture, &header, &data), 1);
    // One direction byte, 0 toward the printer, leads the 10 request bytes: 11 in all; the second
    // packet is 1 for the printer's side plus one byte, 2.
    EXPECT_EQ(header->caplen, 11u);
    EXPECT_EQ(data[0], 0);
    EXPECT_EQ(data[1], 0x01);
    // 1,700,000,000,000,001 µs splits into 1,700,000,000 s and 1 µs.
    EXPECT_EQ(header->ts.tv_sec, 1'700'000'000);
    EXPECT_EQ(header->ts.tv_usec, 1);
    ASSERT_EQ(pcap_next_ex(capture, &header, &data), 1);
    EXPECT_EQ(header->caplen, 2u);
    EXPECT_EQ(data[0], 1);
    EXPECT_EQ(header->ts.tv_usec, 500000);
    // pcap_next_ex gives PCAP_ERROR_BREAK at the end of a savefile, so there are exactly two
    // packets.
    EXPECT_EQ(pcap_next_ex(capture, &header, &data), PCAP_ERROR_BREAK);
    pcap_close(capture);
    std::filesystem::remove(file);
}

TEST(Capture, AFileThatCannotBeMadeSaysWhy) {
    try {
        // A directory under /proc that does not exist, so creating the file fails with ENOENT.
        trace::PcapWriter writer("/proc/danovik-no-such-dir/capture.pcap");
        FAIL() << "the capture was made";
    } catch (const FileWriteError& e) {
        EXPECT_EQ(e.Message(),
                  "File /proc/danovik-no-such-dir/capture.pcap nije upisan: direktorijum ne postoji.");
        EXPECT_EQ(e.EnglishReason(), std::strerror(ENOENT));
    }
}

// A capture replaces only a regular file, which keeps its permission bits; a FIFO (which would
// wait for a reader) and a link (which would send the capture elsewhere) are refused untouched.
TEST(Capture, OnlyARegularFileIsWrittenOver) {
    char folder[] = "/tmp/danovik-capture-XXXXXX";
    // A private folder made current, so the test's relative names land in it; the previous one is
    // restored at the end.
    ASSERT_NE(::mkdtemp(folder), nullptr);
    const auto previous = std::filesystem::current_path();
    std::filesystem::current_path(folder);
    const auto contents = [](const char* name) {
        std::ifstream in(name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    ASSERT_EQ(::mkfifo("fifo.pcap", 0644), 0);
    std::ofstream("pointed.pcap") << "kept";
    std::filesystem::create_symlink("pointed.pcap", "link.pcap");
    const std::pair<const char*, FileKind> refused[] = {{"fifo.pcap", FileKind::Fifo},
                                                        {"link.pcap", FileKind::SymbolicLink}};
    // Each must throw FileWriteError whose Kind names what stood at the path.
    for (const auto& [name, kind] : refused) {
        try {
            trace::PcapWriter writer(name);
            ADD_FAILURE() << "captured into " << name;
        } catch (const FileWriteError& e) {
            EXPECT_EQ(e.Kind(), kind) << name;
        }
    }
    EXPECT_EQ(std::filesystem::symlink_status("fifo.pcap").type(), std::filesystem::file_type::fifo);
    EXPECT_EQ(contents("pointed.pcap"), "kept");

    // Longer than what the writer will produce, so leftover bytes would show in the size.
    std::ofstream("private.pcap") << "an earlier capture, longer than the new one's header";
    std::filesystem::permissions("private.pcap",
                                 std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    {
        trace::PcapWriter writer("private.pcap");
        const std::uint8_t byte = 0x06;
        writer.Write(Direction::FromPrinter, 1'700'000'000'000'000, &byte, 1);
    }
    // A 24-byte pcap file header, a 16-byte packet header and 2 bytes, the direction and the data
    // byte: 42, so the old text is gone.
    EXPECT_EQ(contents("private.pcap").size(), 24u + 16u + 2u);
    EXPECT_EQ(std::filesystem::status("private.pcap").permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    std::filesystem::current_path(previous);
    std::filesystem::remove_all(folder);
}

} // namespace
