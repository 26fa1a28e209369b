#pragma once
// Frames as they cross the line, built for the tests and the benchmarks from the frame layout
// alone, without the program's framing or the simulator's:
//
//   request  SOH LEN SEQ CMD DATA 05 BCC(4) ETX                LEN = n + 0x24
//   reply    SOH LEN SEQ CMD DATA 04 S0..S5 05 BCC(4) ETX      LEN = m + 0x2B
//
// BCC is the sum of LEN through 05, four nibbles, most significant first, each + 0x30. The
// encoder is checked against both the link's request frames and the simulator's replies.

#include <cstdint>
#include <string>
#include <string_view>

// Bytes a frame takes beyond its data.
constexpr int RequestFrameOverhead = 10;
constexpr int ReplyFrameOverhead = 17;

// Writes the frame into out (room for its data and the overhead) without allocating, for ports
// that answer from memory; returns its length.
int PutRequestFrame(std::uint8_t* out, int seq, int cmd, std::string_view data);
int PutReplyFrame(std::uint8_t* out, int seq, int cmd, std::string_view data,
                  const std::uint8_t (&status)[6]);

std::string RequestFrame(int seq, int cmd, std::string_view data = {});

// A reply with these status bytes as they go on the wire. A broken one for the tests of the
// checks: lenOverride (when not negative) is sent as LEN, checksumDelta is added to the sum.
std::string ReplyFrame(int seq, int cmd, std::string_view data, const std::uint8_t (&status)[6],
                       int lenOverride = -1, int checksumDelta = 0);
// A reply whose status bytes are all zero.
std::string ReplyFrame(int seq, int cmd, std::string_view data = {});

// SEQ and CMD of a frame.
inline int FrameSeq(std::string_view frame) {
    return static_cast<std::uint8_t>(frame.at(2));
}
inline int FrameCmd(std::string_view frame) {
    return static_cast<std::uint8_t>(frame.at(3));
}
