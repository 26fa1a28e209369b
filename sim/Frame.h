#pragma once
// Printer-side framing of the serial protocol.
//
//   request:  SOH LEN SEQ CMD DATA(n) ENQ BCC(4) ETX          LEN = n + 0x24
//   reply:    SOH LEN SEQ CMD DATA(m) EOT STATUS(6) ENQ BCC(4) ETX   LEN = m + 0x2B
//
// After the LEN byte exactly LEN - 28 bytes follow. BCC is the sum of every byte
// from LEN through ENQ, written as four nibbles, most significant first, each + 0x30.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace sim {

namespace frame {
constexpr std::uint8_t Soh = 0x01;
constexpr std::uint8_t Etx = 0x03;
constexpr std::uint8_t Eot = 0x04;
constexpr std::uint8_t Enq = 0x05;
constexpr std::uint8_t Nak = 0x15;
constexpr int RequestLenBase = 0x24;
constexpr int ReplyLenBase = 0x2B;
constexpr int LenToRest = 28;
constexpr std::size_t MaxRequestData = 0xFF - RequestLenBase;
constexpr std::size_t MaxReplyData = 0xFF - ReplyLenBase;
} // namespace frame

struct StatusBit {
    int Byte;
    int Bit;
};

// Six status bytes, each holding six flags (bits 0..5).
class StatusFlags {
public:
    void Set(StatusBit flag) { bytes_[flag.Byte] |= static_cast<std::uint8_t>(1u << flag.Bit); }
    bool Test(StatusBit flag) const { return (bytes_[flag.Byte] >> flag.Bit) & 1u; }
    std::uint8_t Byte(int byte) const { return bytes_[byte]; }
    // On the wire every status byte carries bit 7, so it can never be taken for a control byte.
    std::array<std::uint8_t, 6> Wire() const;
    bool operator==(const StatusFlags&) const = default;

private:
    std::array<std::uint8_t, 6> bytes_{};
};

struct RequestFrame {
    int Sequence = 0;
    int Command = 0;
    std::string Data;
};

// Sum of the bytes, each taken as unsigned.
unsigned ByteSum(std::string_view bytes);
// The four checksum characters of a sum (0x30 + nibble, most significant nibble first).
std::string ChecksumDigits(unsigned sum);

std::string EncodeRequest(int sequence, int command, std::string_view data);
// The status bytes go out exactly as given; callers pass StatusFlags::Wire() for a real reply.
std::string EncodeReply(int sequence, int command, std::string_view data,
                        const std::array<std::uint8_t, 6>& statusBytes);
std::string EncodeReply(int sequence, int command, std::string_view data, const StatusFlags& status);

// Checks a complete request (SOH through ETX): the length, the fixed bytes, the checksum
// and the SEQ and CMD ranges. Empty when any of them is wrong.
std::optional<RequestFrame> DecodeRequest(std::string_view frame);

} // namespace sim
