// The printer's side of the conversation: framing errors, retries and the fault knobs,
// with a clock the test moves.
#include "ModelFixture.h"
#include "ReplyCheck.h"
#include "sim/PrinterSession.h"

#include <gtest/gtest.h>

#include <set>

namespace {

using namespace std::chrono_literals;
using simtest::CheckReply;

// A refused frame is answered with this single byte alone, with no frame around it.
const std::string Nak(1, '\x15');

// Each test gets a fresh session over the fixture's model, sharing these fault knobs. now is the
// session's clock and moves only when a test advances it or passes a later time.
class SessionTest : public simtest::ModelTest {
protected:
    sim::Faults faults;
    sim::PrinterSession session{model, faults};
    sim::PrinterSession::TimePoint now{};

    // Encodes a request with the simulator's own encoder and hands it to the session at the
    // current time. The result is whatever the session writes back, which is empty when it stays
    // silent.
    std::string Send(int sequence, int command, std::string_view data = "") {
        return session.Receive(sim::EncodeRequest(sequence, command, data), now);
    }
    std::vector<sim::Request> Log() const { return session.Requests(); }
};

TEST_F(SessionTest, AnswersAWellFormedRequestAndLogsIt) {
    const auto reply = CheckReply(Send(0x20, 99));
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->Sequence, 0x20);
    EXPECT_EQ(reply->Command, 99);
    EXPECT_EQ(reply->Data, "100234567");
    // Status bytes keep bit 7 as sent, so Status[0] must have it set.
    EXPECT_EQ(reply->Status[0] & 0x80, 0x80);
    // Exactly one request is logged, holding the command, its empty data and the sequence.
    EXPECT_EQ(Log(), (std::vector<sim::Request>{{99, "", 0x20}}));
}

TEST_F(SessionTest, BrokenFramesGetOneNakAndRunNothing) {
    std::string badChecksum = sim::EncodeRequest(0x20, 98, "111111111");
    // Flips the low bit of the last checksum nibble, the byte just before ETX.
    badChecksum[badChecksum.size() - 2] ^= 1;
    EXPECT_EQ(session.Receive(badChecksum, now), Nak);
    // A start byte followed by a LEN below any request's LEN is refused at once, without waiting
    // for more bytes.
    EXPECT_EQ(session.Receive(simtest::Bytes({0x01, 0x10}), now), Nak);
    // Pib keeps its starting value, so the command 98 frame never ran.
    EXPECT_EQ(state.Pib, "100234567");
    EXPECT_TRUE(Log().empty());
    EXPECT_EQ(session.Counters().Naks, 2);
}

TEST_F(SessionTest, NoiseBeforeTheFrameIsSkipped) {
    // Three stray bytes ahead of SOH are dropped, and the frame after them is still answered.
    EXPECT_TRUE(CheckReply(session.Receive("\x16\x00\x7F" + sim::EncodeRequest(0x20, 62, ""), now)));
}

TEST_F(SessionTest, AFrameCutOffHalfwayIsAnsweredWithNakAfterTheByteGap) {
    const std::string request = sim::EncodeRequest(0x20, 62, "");
    // Only the first four bytes arrive, so nothing is answered yet, but a deadline for the next
    // byte is set.
    EXPECT_EQ(session.Receive(request.substr(0, 4), now), "");
    ASSERT_TRUE(session.Deadline());
    // 100 ms later the gap has not run out, so Tick stays quiet. At the deadline itself the half
    // frame is refused.
    EXPECT_EQ(session.Tick(now + 100ms), "");
    EXPECT_EQ(session.Tick(*session.Deadline()), Nak);
    // The partial bytes went with the NAK, so a whole frame a second later is read from a clean
    // start.
    EXPECT_TRUE(CheckReply(session.Receive(request, now + 1s)));
}

TEST_F(SessionTest, RepeatedRequestIsAnsweredAgainWithoutRunningTwice) {
    state.Receipt.Open = true;
    const std::string first = Send(0x21, 52, "S1");
    // The resent frame gets the first reply byte for byte. The receipt total and the log show that
    // command 52 ran only once, and the resend is counted as a retry.
    EXPECT_EQ(Send(0x21, 52, "S1"), first);
    EXPECT_EQ(state.Receipt.Total, 4500);
    EXPECT_EQ(Log().size(), 1u);
    EXPECT_EQ(session.Counters().Retries, 1);

    // The same SEQ with other bytes is a new request; so is the same request with a new SEQ.
    EXPECT_EQ(CheckReply(Send(0x21, 52, "S2"))->Data, "P,14490");
    // These two replies differ, so both S2 frames ran, which makes three logged requests.
    EXPECT_EQ(CheckReply(Send(0x22, 52, "S2"))->Data, "P,24480");
    EXPECT_EQ(Log().size(), 3u);
}

TEST_F(SessionTest, RepeatedRequestAfterTheRetryWindowRunsAgain) {
    Send(0x20, 43, "I0");
    // Once RetryWindow has passed, an identical frame is no longer a retry and runs again.
    now += sim::PrinterSession::RetryWindow;
    Send(0x20, 43, "I0");
    EXPECT_EQ(Log().size(), 2u);
    // ForgetLastReply drops the cached reply at once, so the next identical frame also runs. No
    // retry is counted at any point.
    session.ForgetLastReply();
    Send(0x20, 43, "I0");
    EXPECT_EQ(Log().size(), 3u);
    EXPECT_EQ(session.Counters().Retries, 0);
}

TEST_F(SessionTest, RetryAfterACorruptedReplyGetsTheGoodReplyFromTheCache) {
    state.Receipt.Open = true;
    // Only the next reply carries a sequence one above the request's, here 0x31 for 0x30.
    faults.WrongSequence(1);
    const auto wrong = CheckReply(Send(0x30, 52, "S1"));
    ASSERT_TRUE(wrong);
    EXPECT_EQ(wrong->Sequence, 0x31);
    // The cache holds the reply as it was before the knob spoiled it, so the retry gets the right
    // sequence without the command running again.
    const auto good = CheckReply(Send(0x30, 52, "S1"));
    ASSERT_TRUE(good);
    EXPECT_EQ(good->Sequence, 0x30);
    EXPECT_EQ(good->Data, "P,4500");
    EXPECT_EQ(Log().size(), 1u);
}

TEST_F(SessionTest, NakKnobsRefuseFramesWithoutRunningThem) {
    // The next two frames are refused with NAK and not run. The count then runs out and the third
    // frame is answered.
    faults.NakNext(2);
    EXPECT_EQ(Send(0x20, 98, "111111111"), Nak);
    EXPECT_EQ(Send(0x20, 98, "111111111"), Nak);
    EXPECT_TRUE(Log().empty());
    EXPECT_TRUE(CheckReply(Send(0x20, 98, "111111111")));
    EXPECT_EQ(Log().size(), 1u);

    // NakAfter(1) lets one more frame through, then refuses every frame until Clear, four of them
    // here.
    faults.NakAfter(1);
    EXPECT_TRUE(CheckReply(Send(0x21, 62)));
    for (int seq = 0x22; seq < 0x26; ++seq)
        EXPECT_EQ(Send(seq, 62), Nak);
    faults.Clear();
    EXPECT_TRUE(CheckReply(Send(0x27, 62)));
}

TEST_F(SessionTest, SilentKnobsLeaveFramesUnansweredAndUnrun) {
    // After one more answered frame, the session writes nothing back and runs nothing, and each
    // dropped frame counts as ignored.
    faults.SilentAfter(1);
    EXPECT_TRUE(CheckReply(Send(0x20, 62)));
    EXPECT_EQ(Send(0x21, 98, "111111111"), "");
    EXPECT_EQ(Send(0x22, 62), "");
    EXPECT_EQ(state.Pib, "100234567");
    EXPECT_EQ(session.Counters().Ignored, 2);
    faults.Clear();
    // SetSilent keeps the session silent with no count until it is switched off.
    faults.SetSilent(true);
    EXPECT_EQ(Send(0x23, 62), "");
    faults.SetSilent(false);
    EXPECT_TRUE(CheckReply(Send(0x24, 62)));
}

TEST_F(SessionTest, BabbleKnobAnswersTheCountThenOnlyStrayBytesUntilCleared) {
    faults.BabbleAfter(1);
    // The knob is armed but not yet noisy, because the one answer the count allows has not gone
    // out, so no noise byte is offered.
    EXPECT_FALSE(faults.Noisy());
    EXPECT_EQ(faults.TakeNoiseByte(), std::nullopt);
    EXPECT_TRUE(CheckReply(Send(0x20, 62)));
    // After that answer the knob turns noisy, and later frames are ignored rather than run.
    EXPECT_TRUE(faults.Noisy());
    EXPECT_EQ(Send(0x21, 98, "111111111"), "");
    EXPECT_EQ(state.Pib, "100234567");
    EXPECT_EQ(session.Counters().Ignored, 1);

    // Random bytes, but never the start of a reply, a sign of life or flow control.
    std::set<unsigned char> seen;
    // The test expects 5000 draws to hit every one of the 251 byte values outside the excluded
    // five.
    for (int i = 0; i < 5000; ++i) {
        const auto byte = faults.TakeNoiseByte();
        ASSERT_TRUE(byte);
        seen.insert(static_cast<unsigned char>(*byte));
    }
    for (unsigned char never : {0x01, 0x11, 0x13, 0x15, 0x16})
        EXPECT_EQ(seen.count(never), 0u) << int(never);
    EXPECT_EQ(seen.size(), 256u - 5u);

    // Clear ends the babble: no more noise bytes, and normal answers again.
    faults.Clear();
    EXPECT_FALSE(faults.Noisy());
    EXPECT_EQ(faults.TakeNoiseByte(), std::nullopt);
    EXPECT_TRUE(CheckReply(Send(0x22, 62)));
}

TEST_F(SessionTest, HangUpKnobAnswersTheCountThenHangsUpOnceAtTheNextFrame) {
    // The count lets two frames be answered, and the hang-up is signalled only once a third frame
    // arrives.
    faults.HangUpAfter(2);
    EXPECT_TRUE(CheckReply(Send(0x20, 62)));
    EXPECT_TRUE(CheckReply(Send(0x21, 62)));
    EXPECT_FALSE(faults.TakeHangUp());
    // The frame that meets the hang-up gets no reply, and TakeHangUp then reports the hang-up
    // exactly once.
    EXPECT_EQ(Send(0x22, 98, "111111111"), "");
    EXPECT_EQ(state.Pib, "100234567") << "the frame that met the hang-up did not run";
    EXPECT_TRUE(faults.TakeHangUp());
    EXPECT_FALSE(faults.TakeHangUp()) << "asked for once";
    // Used up: a printer plugged in again answers.
    EXPECT_TRUE(CheckReply(Send(0x23, 62)));
    // The knob is used up, so the next frame is answered and no further hang-up is reported. Three
    // frames were logged in all.
    EXPECT_FALSE(faults.TakeHangUp());
    EXPECT_EQ(Log().size(), 3u);
}

TEST_F(SessionTest, ReplyKnobsShapeTheNextRepliesOnly) {
    struct Case {
        const char* what;
        std::function<void()> arm;
        std::function<void(const std::string& good, const std::string& sent)> check;
    };
    // Each case arms a knob for one reply. check receives the clean retry reply as good and the
    // spoiled first reply as sent.
    const Case cases[] = {
        {"bad checksum", [&] { faults.BadChecksum(1); },
         [](const std::string& good, const std::string& sent) {
             EXPECT_FALSE(CheckReply(sent));
             // Only the last checksum nibble or ETX may differ: the lengths match and every byte
             // before the final two is the same.
             EXPECT_EQ(sent.size(), good.size());
             EXPECT_EQ(sent.substr(0, sent.size() - 2), good.substr(0, good.size() - 2));
         }},
        {"wrong command", [&] { faults.WrongCommand(1); },
         [](const std::string& good, const std::string& sent) {
             ASSERT_TRUE(CheckReply(sent));
             EXPECT_NE(CheckReply(sent)->Command, CheckReply(good)->Command);
         }},
        {"short LEN", [&] { faults.ShortLength(1, 5); },
         [](const std::string&, const std::string& sent) {
             // A LEN of 5 ends the reply right after SOH and LEN, two bytes in all.
             EXPECT_EQ(sent, simtest::Bytes({0x01, 0x05}));
         }},
        {"cut short", [&] { faults.CutShort(1, 6); },
         [](const std::string& good, const std::string& sent) { EXPECT_EQ(sent, good.substr(0, 6)); }},
        {"noise first", [&] { faults.NoiseBeforeNextReply(40); },
         [](const std::string& good, const std::string& sent) {
             // Forty noise bytes go out ahead of an otherwise unchanged reply.
             EXPECT_EQ(sent, std::string(40, sim::NoiseByte) + good);
         }},
    };
    int seq = 0x20;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.arm();
        // Command 90 with data 1 runs once. The retry with the same sequence and bytes is served
        // from the cache, which holds the unspoiled reply.
        const std::string sent = Send(seq, 90, "1");
        // The host's retry gets the clean reply, which is what the knob spoiled.
        const std::string retry = Send(seq, 90, "1");
        const auto clean = CheckReply(retry);
        ASSERT_TRUE(clean);
        EXPECT_EQ(clean->Sequence, seq);
        c.check(retry, sent);
        ++seq;
    }
    // One logged request per case shows that no retry ran its command again.
    EXPECT_EQ(Log().size(), std::size(cases));
}

TEST_F(SessionTest, CountedReplyKnobHitsRetriesToo) {
    // A count of two spoils the first reply and the cached retry as well, so only the third send
    // checks out. The command still ran once, and two retries are counted.
    faults.BadChecksum(2);
    EXPECT_FALSE(CheckReply(Send(0x20, 62)));
    EXPECT_FALSE(CheckReply(Send(0x20, 62)));
    EXPECT_TRUE(CheckReply(Send(0x20, 62)));
    EXPECT_EQ(Log().size(), 1u);
    EXPECT_EQ(session.Counters().Retries, 2);
}

TEST_F(SessionTest, PaperOutKnobStopsPrintingForTheNextCommandsOnly) {
    // The next two commands, whatever they are, see paper out: their Status[2] low six bits read
    // 0x05, and command 48 does not open a receipt.
    faults.PaperOut(2, true);
    auto reply = CheckReply(Send(0x20, 48, "1;7394,1"));
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->Status[2] & 0x3F, 0x05);
    EXPECT_FALSE(state.Receipt.Open);
    EXPECT_EQ(CheckReply(Send(0x21, 62))->Status[2] & 0x3F, 0x05);
    // The third command finds the paper back, so the receipt opens.
    reply = CheckReply(Send(0x22, 48, "1;7394,1"));
    EXPECT_EQ(reply->Status[2] & 0x3F, 0x08) << "receipt open, paper back";
    EXPECT_TRUE(state.Receipt.Open);
}

TEST_F(SessionTest, RefuseKnobTurnsDownOneCommandOnlyAndRunsNothing) {
    // Only command 43 is refused, twice. Other commands in between neither meet the refusal nor
    // use up its count.
    faults.Refuse(43, 2);
    auto reply = CheckReply(Send(0x20, 43, "0NOVO"));
    ASSERT_TRUE(reply);
    // A refusal shows 0x20 in Status[0] and 0x02 in Status[1] in their low six bits, and it leaves
    // the first line untouched.
    EXPECT_EQ(reply->Status[0] & 0x3F, 0x20);
    EXPECT_EQ(reply->Status[1] & 0x3F, 0x02);
    EXPECT_EQ(state.Lines[0], "DEMO PRODAVNICA");
    EXPECT_EQ(CheckReply(Send(0x21, 99))->Data, "100234567") << "another command in between runs";
    // The second refusal also returns no data.
    EXPECT_EQ(CheckReply(Send(0x22, 43, "I0"))->Data, "") << "the second refusal";
    // With the count spent, the command runs: Status[0] is clear and the line is set.
    EXPECT_EQ(CheckReply(Send(0x23, 43, "0NOVO"))->Status[0] & 0x3F, 0x00);
    EXPECT_EQ(state.Lines[0], "NOVO");
}

TEST_F(SessionTest, OverlongReplyDataIsCutToWhatAFrameHolds) {
    // The test expects a 300-character line to be cut to exactly MaxReplyData bytes when it is
    // read back.
    state.Lines[0] = std::string(300, 'x');
    const auto reply = CheckReply(Send(0x20, 43, "I0"));
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->Data.size(), sim::frame::MaxReplyData);
}

} // namespace
