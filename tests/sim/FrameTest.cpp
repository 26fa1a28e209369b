/*
 * Checks the simulator's frame coding against known bytes, and checks its request reader.
 * EncodeRequest and EncodeReply build frames, DecodeRequest and simtest::CheckReply take them
 * apart, and round trips show that the two agree. RequestReader takes one byte at a time with a
 * time stamp and reports a whole or broken frame as an event. It also keeps a deadline for a frame
 * that stops arriving.
 */
#include "sim/Frame.h"
#include "ReplyCheck.h"
#include "sim/RequestReader.h"

#include <gtest/gtest.h>

namespace {

using simtest::Bytes;

TEST(Frame, RequestForReadClockMatchesTheKnownBytes) {
    EXPECT_EQ(sim::EncodeRequest(0x20, 62, ""),
              Bytes({0x01, 0x24, 0x20, 0x3E, 0x05, 0x30, 0x30, 0x38, 0x37, 0x03}));
}

TEST(Frame, ChecksumNibblesAboveNineBecomeColonToQuestionMark) {
    const std::string request = sim::EncodeRequest(0x20, 33, "");
    // Bytes 5 to 8 hold the four checksum digits; command 33 gives a last nibble above nine,
    // written as ':'.
    EXPECT_EQ(request.substr(5, 4), Bytes({0x30, 0x30, 0x36, 0x3A}));
    EXPECT_EQ(sim::ChecksumDigits(0xABCF), ":;<?");
}

TEST(Frame, ReplyToCutWithRawZeroStatusMatchesTheKnownBytes) {
    const std::string expected =
        Bytes({0x01, 0x2B, 0x20, 0x2D, 0x04, 0, 0, 0, 0, 0, 0, 0x05, 0x30, 0x30, 0x38, 0x31, 0x03});
    EXPECT_EQ(sim::EncodeReply(0x20, 45, "", std::array<std::uint8_t, 6>{}), expected);
}

TEST(Frame, ReplyStatusBytesCarryBitSevenOnTheWire) {
    // Six 0x80 bytes add 6 * 0x80 to the checksum of the zero-status reply: 0x81 + 0x300.
    const std::string expected = Bytes({0x01, 0x2B, 0x20, 0x2D, 0x04, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80,
                                        0x05, 0x30, 0x33, 0x38, 0x31, 0x03});
    EXPECT_EQ(sim::EncodeReply(0x20, 45, "", sim::StatusFlags{}), expected);

    sim::StatusFlags flags;
    // Set takes a byte and a bit: bit 5 of byte 0 and bit 3 of byte 5 give 0xA0 and 0x88 once bit
    // seven is added.
    flags.Set({0, 5});
    flags.Set({5, 3});
    const auto reply = simtest::CheckReply(sim::EncodeReply(0x21, 62, "x", flags));
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->Status, (std::array<std::uint8_t, 6>{0xA0, 0x80, 0x80, 0x80, 0x80, 0x88}));
    EXPECT_EQ(reply->Data, "x");
}

TEST(Frame, ReplyLengthCountsTheData) {
    const std::string data(212, 'A');
    const std::string reply = sim::EncodeReply(0x7F, 116, data, sim::StatusFlags{});
    // The empty reply carries 0x2B in this byte, so 212 data bytes raise it to 0x2B + 212 = 0xFF.
    EXPECT_EQ(static_cast<unsigned char>(reply[1]), 0xFF);
    ASSERT_TRUE(simtest::CheckReply(reply));
    EXPECT_EQ(simtest::CheckReply(reply)->Data, data);
}

TEST(Frame, DecodesAWellFormedRequest) {
    // The literal is split because \xC0 followed by 5 would be read as one longer hex escape.
    const auto request = sim::DecodeRequest(sim::EncodeRequest(0x45, 107,
                                                               "P\xC0"
                                                               "5,1.00,5 Test artikal 5"));
    ASSERT_TRUE(request);
    EXPECT_EQ(request->Sequence, 0x45);
    EXPECT_EQ(request->Command, 107);
    EXPECT_EQ(request->Data, "P\xC0"
                             "5,1.00,5 Test artikal 5");
}

TEST(Frame, RefusesBrokenRequests) {
    const std::string good = sim::EncodeRequest(0x20, 62, "");
    struct Case {
        const char* what;
        std::string bytes;
    };
    std::string badChecksum = good;
    // Index 8 is the last checksum digit, so only the checksum is wrong.
    badChecksum[8] = 0x38;
    std::string noEnq = good;
    noEnq[4] = 0x06;
    std::string noEtx = good;
    noEtx.back() = 0x04;
    std::string longer = good;
    // An extra byte before 0x05 leaves LEN one short of the real length.
    longer.insert(4, "x");
    const Case cases[] = {
        {"checksum", badChecksum},
        {"missing 0x05", noEnq},
        {"missing ETX", noEtx},
        {"LEN does not match the bytes", longer},
        {"SEQ below 0x20", sim::EncodeRequest(0x1F, 62, "")},
        {"CMD above 0x7F", sim::EncodeRequest(0x20, 0x80, "")},
        {"no SOH", good.substr(1)},
        {"too short", good.substr(0, 9)},
    };
    for (const Case& c : cases)
        EXPECT_FALSE(sim::DecodeRequest(c.bytes)) << c.what;
}

class ReaderTest : public ::testing::Test {
protected:
    // now never moves, so Push alone never reaches a deadline; the tests pass later times to
    // Expire.
    sim::RequestReader::TimePoint now{};

    // Feeds the bytes one at a time and keeps only events other than None.
    std::vector<sim::RequestReader::Event> Push(std::string_view bytes) {
        std::vector<sim::RequestReader::Event> events;
        for (char b : bytes)
            if (auto e = reader.Push(b, now); e != sim::RequestReader::Event::None)
                events.push_back(e);
        return events;
    }
    sim::RequestReader reader;
};

using Event = sim::RequestReader::Event;

TEST_F(ReaderTest, SkipsBytesBeforeSohAndCollectsFramesBackToBack) {
    const std::string a = sim::EncodeRequest(0x20, 62, "");
    const std::string b = sim::EncodeRequest(0x21, 99, "abc");
    // Bytes before the first 0x01 are dropped without an event.
    EXPECT_EQ(Push("\x16\x16\x03" + a), std::vector<Event>{Event::Frame});
    EXPECT_EQ(reader.Frame(), a);
    EXPECT_EQ(Push(b), std::vector<Event>{Event::Frame});
    EXPECT_EQ(reader.Frame(), b);
    EXPECT_FALSE(reader.Deadline());
}

TEST_F(ReaderTest, LenBelowTheSmallestRequestIsBrokenAtOnce) {
    // 0x23 is one below the empty request's LEN byte, 0x24 in the first test, and the reader then
    // takes the next frame normally.
    EXPECT_EQ(Push(Bytes({0x01, 0x23})), std::vector<Event>{Event::Broken});
    const std::string next = sim::EncodeRequest(0x20, 62, "");
    EXPECT_EQ(Push(next), std::vector<Event>{Event::Frame});
}

TEST_F(ReaderTest, AFrameThatStopsArrivingIsBrokenAfterTheByteGap) {
    Push(sim::EncodeRequest(0x20, 62, "").substr(0, 5));
    ASSERT_TRUE(reader.Deadline());
    EXPECT_EQ(*reader.Deadline(), now + sim::RequestReader::ByteGap);
    // One millisecond before the gap nothing happens; at the gap the frame is broken and the
    // deadline is gone.
    EXPECT_EQ(reader.Expire(now + sim::RequestReader::ByteGap - std::chrono::milliseconds(1)), Event::None);
    EXPECT_EQ(reader.Expire(now + sim::RequestReader::ByteGap), Event::Broken);
    EXPECT_FALSE(reader.Deadline());
}

} // namespace
