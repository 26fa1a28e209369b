// The frames the tests and the benchmarks build must be the frames of the line: the requests as
// the link lays them out and the simulated printer reads them, the replies as the simulated
// printer sends them and the link accepts them.
#include "support/FrameEncoder.h"
#include "link/P00_fpsend.h"
#include "sim/Frame.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

namespace {

// One table row: the test name, the sequence and command bytes, and the data carried in the frame.
struct FrameCase {
    const char* name;
    int seq, cmd;
    std::string data;
};

// Lets gtest print a row by its name instead of dumping its raw bytes.
void PrintTo(const FrameCase& row, std::ostream* out) {
    *out << row.name;
}

// The sequences 0x20 and 0x7F are the ends of the range the link cycles through. Bytes above 0x7F
// catch sign extension of char. The longest case fills a request to its limit.
const FrameCase Cases[] = {
    {"EmptyData", 0x20, 62, ""},
    {"LastSequence", 0x7F, 116, "01000,64"},
    {"BytesAbove0x7F", 0x35, 107, "P\xC8\xE2\xC0,1,100.00,\xFF"},
    {"ChecksumNibblesAllSet", 0x7F, 0x7F, std::string(150, '\xFF')},
    {"LongestRequest", 0x41, 35, std::string(MaxRequestData, 'A')},
};

class FrameEncoderTable : public ::testing::TestWithParam<FrameCase> {};

TEST_P(FrameEncoderTable, RequestIsTheLinksFrameAndTheSimulatorReadsIt) {
    const FrameCase& c = GetParam();
    // The support encoder's frame is compared with the link's own formatter and with the
    // simulator's encoder, so all three must agree byte for byte.
    const std::string frame = RequestFrame(c.seq, c.cmd, c.data);

    std::uint8_t link[FrameCapacity];
    // LEN is the data length plus 0x24: an empty request gives 0x24, and 204 bytes give 240, which
    // is 0xF0.
    const auto len = static_cast<std::uint8_t>(c.data.size() + 0x24);
    // The link takes the checksum as an argument, computed over LEN, SEQ, CMD and the data, and
    // returns the number of bytes it wrote.
    const int n = FormatRequestFrame(link, static_cast<std::uint8_t>(c.seq), static_cast<std::uint8_t>(c.cmd),
                                     c.data.data(), static_cast<int>(c.data.size()),
                                     RequestChecksum(len, static_cast<std::uint8_t>(c.seq),
                                                     static_cast<std::uint8_t>(c.cmd), c.data.data(),
                                                     static_cast<int>(c.data.size())));
    EXPECT_EQ(frame, std::string(reinterpret_cast<const char*>(link), static_cast<std::size_t>(n)));
    EXPECT_EQ(frame, sim::EncodeRequest(c.seq, c.cmd, c.data));

    // Decoding the frame must give back the same sequence, command and data, and FrameSeq/FrameCmd
    // must read the bytes the scripted responders rely on.
    const auto decoded = sim::DecodeRequest(frame);
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(decoded->Sequence, c.seq);
    EXPECT_EQ(decoded->Command, c.cmd);
    EXPECT_EQ(decoded->Data, c.data);
    EXPECT_EQ(FrameSeq(frame), c.seq);
    EXPECT_EQ(FrameCmd(frame), c.cmd);

    std::uint8_t buffer[FrameCapacity];
    // The buffer form must write exactly the string form's bytes and report their count.
    ASSERT_EQ(PutRequestFrame(buffer, c.seq, c.cmd, c.data), static_cast<int>(frame.size()));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(buffer), frame.size()), frame);
}

TEST_P(FrameEncoderTable, ReplyIsTheSimulatorsFrameAndTheLinkAcceptsIt) {
    const FrameCase& c = GetParam();
    // All-zero status, every byte 0x80, and the same with bit 0 of the third byte set, the bit the
    // transfer tests read as paper out.
    const std::uint8_t zero[6] = {}, clean[6] = {0x80, 0x80, 0x80, 0x80, 0x80, 0x80},
                       paperOut[6] = {0x80, 0x80, 0x81, 0x80, 0x80, 0x80};
    for (const auto* status : {&zero, &clean, &paperOut}) {
        const std::string frame = ReplyFrame(c.seq, c.cmd, c.data, *status);
        std::array<std::uint8_t, 6> wire{};
        // The simulator takes the status as a std::array, so the C array is copied over.
        std::copy(std::begin(*status), std::end(*status), wire.begin());
        EXPECT_EQ(frame, sim::EncodeReply(c.seq, c.cmd, c.data, wire));

        const auto* bytes = reinterpret_cast<const std::uint8_t*>(frame.data());
        unsigned received = 0;
        // The check gets LEN and everything after SOH and LEN, and accepts the reply only if its
        // sequence and command match the ones passed in.
        EXPECT_EQ(CheckReplyRest(bytes[1], bytes + 2, static_cast<int>(frame.size()) - 2,
                                 static_cast<std::uint8_t>(c.seq), static_cast<std::uint8_t>(c.cmd),
                                 received),
                  ReplyCheck::Good);

        // A reply carries more fixed bytes than a request: 17 against 10 with no data, in the
        // transfer tests' byte examples. The extra room covers them.
        std::uint8_t buffer[FrameCapacity + 16];
        ASSERT_EQ(PutReplyFrame(buffer, c.seq, c.cmd, c.data, *status), static_cast<int>(frame.size()));
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(buffer), frame.size()), frame);
    }
    // Leaving out the status gives the same frame as an all-zero status.
    EXPECT_EQ(ReplyFrame(c.seq, c.cmd, c.data), ReplyFrame(c.seq, c.cmd, c.data, zero));
}

INSTANTIATE_TEST_SUITE_P(Frames, FrameEncoderTable, ::testing::ValuesIn(Cases),
                         [](const auto& info) { return std::string(info.param.name); });

// The broken replies the tests of the checks build fail the link's check where they should.
TEST(FrameEncoder, BrokenRepliesFailTheLinksCheck) {
    const std::uint8_t zero[6] = {};
    unsigned received = 0;
    // Every frame is checked against sequence 0x21 and command 62.
    const auto check = [&](const std::string& frame) {
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(frame.data());
        return CheckReplyRest(bytes[1], bytes + 2, static_cast<int>(frame.size()) - 2, 0x21, 62, received);
    };
    // The sixth argument, 1 or -1, each spoils the checksum.
    EXPECT_EQ(check(ReplyFrame(0x21, 62, "x", zero, -1, 1)), ReplyCheck::BadChecksum);
    EXPECT_EQ(check(ReplyFrame(0x21, 62, "x", zero, -1, -1)), ReplyCheck::BadChecksum);
    // Sequence 0x22 and command 63 each differ from what the check expects by one.
    EXPECT_EQ(check(ReplyFrame(0x22, 62, "x")), ReplyCheck::BadSequence);
    EXPECT_EQ(check(ReplyFrame(0x21, 63, "x")), ReplyCheck::BadCommand);
    // LEN as given, the checksum over it: the frame is whole but says another length.
    const std::string overridden = ReplyFrame(0x21, 62, "abc", zero, 0x2B);
    // LEN reads 0x2B, the value of a reply with no data, while the frame really carries three data
    // bytes (0x2E would match), so the length of the frame follows the data and not LEN.
    EXPECT_EQ(static_cast<std::uint8_t>(overridden[1]), 0x2B);
    EXPECT_EQ(overridden.size(), 3u + ReplyFrameOverhead);
}

} // namespace
