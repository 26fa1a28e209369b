#pragma once

// The frame transfer: the module-wide state shared by the program's one exchange record.
//
//   request  SOH LEN SEQ CMD DATA..... 05 BCC BCC BCC BCC ETX         LEN = n + 0x24
//   reply    SOH LEN SEQ CMD DATA..... 04 S0 S1 S2 S3 S4 S5 05 BCC BCC BCC BCC ETX   LEN = m + 0x2B
//
// After the LEN byte exactly LEN - 28 bytes follow. BCC is the sum of LEN through the 05 byte,
// four nibbles, most significant first, each added to 0x30.

#include <cstdint>

class SerialPort;

constexpr int MaxRequestData = 204;
constexpr int MaxReplyData = 212;
constexpr int ReplyFieldCount = 20;

// The port every exchange goes through; the main window sets it once at start.
extern SerialPort* PrinterPort;

// Advanced once per transfer that passes the command range check; the first frame carries 0x20.
extern int FrameSequence;

// Holds the formatted request, then the reply after its LEN byte. No transfer allocates.
extern std::uint8_t FrameBuffer[256];

struct TFieldBuffer {
    char Text[MaxReplyData + 1];
    int Start[ReplyFieldCount];
};
extern TFieldBuffer FieldBuffer;
// Sequence byte of the reply whose data FieldBuffer holds split.
extern int FieldSequence;

// Sum of the bytes that a request's checksum covers: LEN, SEQ, CMD, the data and 0x05.
unsigned RequestChecksum(std::uint8_t len, std::uint8_t seq, std::uint8_t cmd, const char* data,
                         int dataLength);

// Formats a request frame into out (at least dataLength + 10 bytes) with the checksum that
// RequestChecksum gave for it; returns its length. The frame is formatted again for every
// attempt (the reply overwrites the buffer), the checksum is summed once per exchange.
int FormatRequestFrame(std::uint8_t* out, std::uint8_t seq, std::uint8_t cmd, const char* data,
                       int dataLength, unsigned checksum);
