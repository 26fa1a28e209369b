/*
 * Builds and checks the frames of the serial protocol. Each encoder assembles a body from LEN
 * through ENQ, with a reply also carrying EOT and the six status bytes. It sums that body with
 * ByteSum, turns the sum into four digits with ChecksumDigits and wraps everything in SOH and ETX.
 * DecodeRequest reverses this for a whole request and checks every fixed part before it returns
 * SEQ, CMD and DATA.
 */
#include "sim/Frame.h"

namespace sim {

namespace {

bool InCommandRange(unsigned char c) {
    // SEQ and CMD are both limited to 0x20..0x7F, so neither can be taken for one of the control
    // bytes below 0x20.
    return c >= 0x20 && c <= 0x7F;
}

} // namespace

std::array<std::uint8_t, 6> StatusFlags::Wire() const {
    std::array<std::uint8_t, 6> wire{};
    for (std::size_t i = 0; i < wire.size(); ++i)
        wire[i] = static_cast<std::uint8_t>(0x80 | (bytes_[i] & 0x3F));
    return wire;
}

unsigned ByteSum(std::string_view bytes) {
    unsigned sum = 0;
    for (unsigned char c : bytes)
        sum += c;
    return sum;
}

std::string ChecksumDigits(unsigned sum) {
    std::string digits(4, '0');
    for (int i = 0; i < 4; ++i)
        digits[i] = static_cast<char>(0x30 + ((sum >> (12 - 4 * i)) & 0xF));
    return digits;
}

std::string EncodeRequest(int sequence, int command, std::string_view data) {
    std::string body;
    // LEN is a single byte, so data longer than frame::MaxRequestData cannot be described by it.
    body += static_cast<char>(data.size() + frame::RequestLenBase);
    body += static_cast<char>(sequence);
    body += static_cast<char>(command);
    body += data;
    // ENQ is part of the body, so the checksum covers LEN through ENQ.
    body += static_cast<char>(frame::Enq);
    return static_cast<char>(frame::Soh) + body + ChecksumDigits(ByteSum(body)) +
           static_cast<char>(frame::Etx);
}

std::string EncodeReply(int sequence, int command, std::string_view data,
                        const std::array<std::uint8_t, 6>& statusBytes) {
    std::string body;
    body += static_cast<char>(data.size() + frame::ReplyLenBase);
    body += static_cast<char>(sequence);
    body += static_cast<char>(command);
    body += data;
    body += static_cast<char>(frame::Eot);
    for (std::uint8_t b : statusBytes)
        body += static_cast<char>(b);
    body += static_cast<char>(frame::Enq);
    return static_cast<char>(frame::Soh) + body + ChecksumDigits(ByteSum(body)) +
           static_cast<char>(frame::Etx);
}

std::string EncodeReply(int sequence, int command, std::string_view data, const StatusFlags& status) {
    return EncodeReply(sequence, command, data, status.Wire());
}

std::optional<RequestFrame> DecodeRequest(std::string_view frame) {
    // The ten bytes around the data are SOH, LEN, SEQ, CMD, ENQ, four checksum digits and ETX.
    constexpr std::size_t overhead = 10;
    if (frame.size() < overhead || static_cast<unsigned char>(frame[0]) != frame::Soh)
        return std::nullopt;
    const auto len = static_cast<unsigned char>(frame[1]);
    // SOH and LEN come before the LEN - 28 bytes that follow. With three data bytes LEN is 0x27 =
    // 39, so the frame must be 39 - 28 + 2 = 13 bytes, which is ten plus the data.
    if (len < frame::RequestLenBase || frame.size() != static_cast<std::size_t>(len) - frame::LenToRest + 2)
        return std::nullopt;
    const std::size_t dataSize = frame.size() - overhead;
    const std::size_t enqAt = 4 + dataSize;
    if (static_cast<unsigned char>(frame[enqAt]) != frame::Enq ||
        static_cast<unsigned char>(frame.back()) != frame::Etx)
        return std::nullopt;
    if (!InCommandRange(frame[2]) || !InCommandRange(frame[3]))
        return std::nullopt;
    // The sum runs over indices 1 through enqAt, the same LEN-to-ENQ span that the encoders sum.
    if (frame.substr(enqAt + 1, 4) != ChecksumDigits(ByteSum(frame.substr(1, enqAt))))
        return std::nullopt;
    return RequestFrame{static_cast<unsigned char>(frame[2]), static_cast<unsigned char>(frame[3]),
                        std::string(frame.substr(4, dataSize))};
}

} // namespace sim
