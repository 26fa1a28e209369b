#pragma once

// The frames of the exchange with the printer:
//
//   request  SOH LEN SEQ CMD DATA..... 05 BCC BCC BCC BCC ETX         LEN = n + 0x24
//   reply    SOH LEN SEQ CMD DATA..... 04 S0 S1 S2 S3 S4 S5 05 BCC BCC BCC BCC ETX   LEN = m + 0x2B
//
// After the LEN byte exactly LEN - 28 bytes follow. BCC is the sum of LEN through the 05 byte,
// four nibbles, most significant first, each added to 0x30. The state of an exchange (sequence
// count, buffers) belongs to its LinkSession; this unit only lays frames out.

#include <cstdint>

namespace frame {
constexpr std::uint8_t SOH = 0x01;
constexpr std::uint8_t ETX = 0x03;
constexpr std::uint8_t EOT = 0x04;
constexpr std::uint8_t ENQ = 0x05;
constexpr std::uint8_t NAK = 0x15;
constexpr std::uint8_t SYN = 0x16;
} // namespace frame

constexpr int MaxRequestData = 204;
constexpr int MaxReplyData = 212;
constexpr int ReplyFieldCount = 20;
// Bytes after the reply's LEN that are not data: SEQ, CMD, 04, six status, 05, four BCC, ETX.
constexpr int ReplyOverhead = 15;
// Room for the longest frame either way: a request of 214 bytes, a reply's 227 after LEN.
constexpr int FrameCapacity = 256;

// The reply data split at commas: the text with each comma that ends a field made a zero, and
// where each of the 20 fields starts.
struct TFieldBuffer {
    char Text[MaxReplyData + 1];
    int Start[ReplyFieldCount];
};

// Sum of the bytes that a request's checksum covers: LEN, SEQ, CMD, the data and 0x05.
unsigned RequestChecksum(std::uint8_t len, std::uint8_t seq, std::uint8_t cmd, const char* data,
                         int dataLength);

// How the rest of a reply (the bytes after LEN) fares in the program's checks, in their order:
// the sequence asked for, the command asked for, its length and fixed bytes (EOT, ENQ, ETX),
// its checksum. received is the checksum the reply carries, set once the layout has passed.
enum class ReplyCheck { BadSequence, BadCommand, BadLayout, BadChecksum, Good };
ReplyCheck CheckReplyRest(std::uint8_t len, const std::uint8_t* rest, int restLength, std::uint8_t seq,
                          std::uint8_t cmd, unsigned& received);

// Formats a request frame into out (at least dataLength + 10 bytes) with the checksum that
// RequestChecksum gave for it; returns its length.
int FormatRequestFrame(std::uint8_t* out, std::uint8_t seq, std::uint8_t cmd, const char* data,
                       int dataLength, unsigned checksum);
