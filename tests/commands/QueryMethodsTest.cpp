/*
 * Tests TFormFP's query methods against a ScriptedPort that answers each frame from a table, so
 * exact reply texts and silence cost no real time. On failure a query returns a neutral value: an
 * empty string, -1, 0.0 or ReceiptState::Unknown. It shows the failure in the message window
 * unless the program has been asked to end. GetFirmware raises instead, and IsDisplayConnected
 * returns true. GetReceiptState reads 76 and, only when the receipt's first field is 1, also 103.
 */
#include "CommandsFixture.h"

#include "base/Exception.h"
#include "link/ScriptedPort.h"

#include <map>

namespace {

// The query methods against a scripted printer: exact reply texts, and silence at no cost in
// real time.
class QueryMethods : public CommandsTest {
protected:
    void SetUp() override {
        CommandsTest::SetUp();
        // This is set after the base SetUp, so every query goes to the scripted port rather than
        // the pseudo-terminal.
        PrinterPort = &scripted;
    }
    // Replies to each command with the text given for it; commands without one get no answer.
    void Answer(std::map<int, std::string> replies) {
        // The map is copied into the lambda so it outlives this call. A reply echoes the request's
        // sequence number and command, and an empty string means no frame is sent back.
        scripted.Responder = [replies](const ScriptedPort::Bytes& f, int) {
            auto it = replies.find(FrameCmd(f));
            return it == replies.end() ? std::string() : ReplyFrame(FrameSeq(f), FrameCmd(f), it->second);
        };
    }
    ScriptedPort scripted;
};

const std::string NoAnswer = "Stampac se ne javlja - proverite stampac i kabl!\n\nStatus: 000000000000";

TEST_F(QueryMethods, DateTimeOfThePrinterClock) {
    // The reply "07-12-06 15:04:05" becomes 07.12.2006 15:04:05. An impossible date, hour 25, a
    // missing time or an empty reply each give 0.0 without a message.
    Answer({{62, "07-12-06 15:04:05"}});
    EXPECT_EQ(FormatDateTime("dd.mm.yyyy hh:nn:ss", fp->GetDateTime()), "07.12.2006 15:04:05");
    for (const char* bad : {"31-02-06 10:00:00", "07-12-06 25:00:00", "07-12-06", ""}) {
        Answer({{62, bad}});
        EXPECT_EQ(fp->GetDateTime(), 0.0) << bad;
    }
    EXPECT_TRUE(messages.empty());
}

struct ReceiptCase {
    std::string status76;
    std::string info103; // empty: no 103 expected
    int state;
    int counter;
    Currency amountA;
};

// The first field 0 gives state 1 only when every field is zero; any other value gives state 2.
// The first field 2 gives state 0. The first field 1 also reads 103, where "1" gives 3 and "0"
// gives 4. Amounts are scaled by 100: 250 gives 25000, and -99 gives -9900.
TEST_F(QueryMethods, ReceiptStateTable) {
    const ReceiptCase cases[] = {
        {"0,0,0,0", "", 1, 0, 0},         {"0,1,250,0", "", 2, 1, 25000},  {"0,0,0,5", "", 2, 0, 0},
        {"1,3,100,0", "1", 3, 3, 10000},  {"1,3,100,0", "0", 4, 3, 10000}, {"2,7,0,0", "", 0, 7, 0},
        {"0,0,1234,0", "", 2, 0, 123400}, {"0,0,-99,0", "", 2, 0, -9900},  {"0,2,0,0", "", 2, 2, 0},
    };
    for (const auto& c : cases) {
        Answer({{76, c.status76}, {103, c.info103}});
        // Cleared for each case, so the count of 1 or 2 covers only this call and shows whether
        // 103 was sent.
        scripted.Writes.clear();
        EXPECT_EQ(static_cast<int>(fp->GetReceiptState()), c.state) << c.status76;
        EXPECT_EQ(fp->ReceiptAmountA, c.amountA) << c.status76;
        EXPECT_EQ(fp->ReceiptCounter, c.counter) << c.status76;
        EXPECT_EQ(scripted.Writes.size(), c.info103.empty() ? 1u : 2u) << c.status76;
        EXPECT_EQ(fp->IsReceiptIdle(), c.state == 1);
    }
    EXPECT_TRUE(messages.empty());
}

TEST_F(QueryMethods, ReceiptAmountsThatAreNoNumbersRaise) {
    Answer({{76, "0,0,,0"}});
    EXPECT_THROW(fp->GetReceiptState(), Exception);
}

// Firmware is the first two comma fields of the 90 reply, and IBFM is its fifth field. The PIB
// keeps the first nine characters of the 99 reply. The article count is the third field of the 107
// reply. Replies too short for these give an empty string or 0.
TEST_F(QueryMethods, TextFieldsOfTheReplies) {
    Answer({{90, "1.22SR 09NOV03 1230,BB78,x,y,\xC0\xC3"
                 "001234,z"},
            {99, "12345678901"},
            {107, "x,y,42"}});
    EXPECT_EQ(fp->GetIbfm(), "\xC0\xC3"
                             "001234");
    EXPECT_EQ(fp->GetFirmware(), "1.22SR 09NOV03 1230,BB78");
    EXPECT_EQ(fp->GetPib(), "123456789");
    EXPECT_EQ(fp->GetArticleCount(), 42);

    Answer({{90, "a,b,c"}, {99, ""}, {107, "x"}});
    EXPECT_EQ(fp->GetIbfm(), "");
    EXPECT_EQ(fp->GetPib(), "");
    EXPECT_EQ(fp->GetArticleCount(), 0);
    EXPECT_TRUE(messages.empty());
}

// Replies whose SEQ never matches: four attempts fail their checks (result 8), which does not
// end the program, so each failure stays on the screen until the technician closes it.
TEST_F(QueryMethods, FailuresAreShownInTheMessageWindowWithNeutralValues) {
    // The sequence number is off by one, so no reply is ever accepted. The messages follow the
    // order of the calls, and the article count shows as "Komanda 107I".
    scripted.Responder = [](const ScriptedPort::Bytes& f, int) {
        return ReplyFrame(FrameSeq(f) + 1, FrameCmd(f));
    };
    const std::string bad = "Stampac vraca nekonzistentne podatke!\n\nStatus: 000000000000";
    EXPECT_EQ(fp->GetPib(), "");
    EXPECT_EQ(fp->GetIbfm(), "");
    EXPECT_EQ(fp->GetArticleCount(), -1);
    EXPECT_EQ(fp->GetDateTime(), 0.0);
    EXPECT_EQ(fp->GetReceiptState(), ReceiptState::Unknown);
    EXPECT_EQ(messages,
              (std::vector<std::string>{"Komanda 99\n" + bad, "Komanda 90\n" + bad, "Komanda 107I\n" + bad,
                                        "Komanda 62\n" + bad, "Komanda 76\n" + bad}));
    messages.clear();
    EXPECT_TRUE(fp->IsDisplayConnected());
    EXPECT_THROW(fp->GetFirmware(), Exception);
    EXPECT_TRUE(messages.empty());
    EXPECT_FALSE(Application::Terminated());
}

// A printer that does not answer at all is a lost link: the program is asked to end, after
// which no window opens any more, and every query still returns its neutral value.
TEST_F(QueryMethods, APrinterThatDoesNotAnswerGivesNeutralValues) {
    Answer({});
    EXPECT_EQ(fp->GetPib(), "");
    EXPECT_TRUE(Application::Terminated());
    EXPECT_EQ(fp->GetIbfm(), "");
    EXPECT_EQ(fp->GetArticleCount(), -1);
    EXPECT_EQ(fp->GetDateTime(), 0.0);
    EXPECT_EQ(fp->GetReceiptState(), ReceiptState::Unknown);
    EXPECT_TRUE(fp->IsDisplayConnected());
    EXPECT_EQ(fp->Record().ErrorText(), NoAnswer);
    EXPECT_THROW(fp->GetFirmware(), Exception);
    EXPECT_TRUE(messages.empty());
}

// In either status, bit 0x08 of the first byte reads as no display, whether or not 0x20 is also
// set. The lambda holds a pointer and casts it back to the array reference that ReplyFrame takes.
TEST_F(QueryMethods, DisplayStateComesFromTheStatusBits) {
    const std::uint8_t unplugged[6] = {0x08, 0, 0, 0, 0, 0};
    const std::uint8_t unpluggedError[6] = {0x28, 0, 0, 0, 0, 0};
    for (const auto* status : {unplugged, unpluggedError}) {
        scripted.Responder = [status](const ScriptedPort::Bytes& f, int) {
            const std::uint8_t(&s)[6] = *reinterpret_cast<const std::uint8_t(*)[6]>(status);
            return ReplyFrame(FrameSeq(f), FrameCmd(f), "07-12-06 15:04:05", s);
        };
        EXPECT_FALSE(fp->IsDisplayConnected());
    }
    EXPECT_TRUE(messages.empty());
}

TEST_F(QueryMethods, ASecondReadFailureInTheReceiptStateIsShownToo) {
    scripted.Responder = [](const ScriptedPort::Bytes& f, int) {
        // The 76 reply starts with 1, so 103 follows; its reply names command 0x20 instead of 103
        // and fails, and only that second failure is shown.
        return ReplyFrame(FrameSeq(f), FrameCmd(f) == 76 ? 76 : 0x20, "1,0,0,0");
    };
    EXPECT_EQ(fp->GetReceiptState(), ReceiptState::Unknown);
    EXPECT_EQ(messages, std::vector<std::string>{
                            "Komanda 103\nStampac vraca nekonzistentne podatke!\n\nStatus: 000000000000"});
}

} // namespace
