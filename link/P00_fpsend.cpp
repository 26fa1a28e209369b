/*
 * Lays out request frames and checks the rest of replies, following the layout described in its
 * header. It keeps no state, so the caller supplies the sequence, command and checksum.
 * FormatRequestFrame takes the sum that RequestChecksum computed.
 */
#include "link/P00_fpsend.h"

#include <cstring>

namespace {

// Example: sum 0x1A3F gives bytes 0x31, 0x3A, 0x33, 0x3F; bits above 0xFFFF are dropped.
void PutChecksum(std::uint8_t* out, unsigned sum) {
    out[0] = static_cast<std::uint8_t>(0x30 + ((sum >> 12) & 0xF));
    out[1] = static_cast<std::uint8_t>(0x30 + ((sum >> 8) & 0xF));
    out[2] = static_cast<std::uint8_t>(0x30 + ((sum >> 4) & 0xF));
    out[3] = static_cast<std::uint8_t>(0x30 + (sum & 0xF));
}

} // namespace

unsigned RequestChecksum(std::uint8_t len, std::uint8_t seq, std::uint8_t cmd, const char* data,
                         int dataLength) {
    unsigned sum = len + seq + cmd + frame::ENQ;
    for (int i = 0; i < dataLength; ++i)
        sum += static_cast<unsigned char>(data[i]);
    return sum;
}

int FormatRequestFrame(std::uint8_t* out, std::uint8_t seq, std::uint8_t cmd, const char* data,
                       int dataLength, unsigned checksum) {
    // Three data bytes give LEN 0x27 and a 13-byte frame.
    const auto len = static_cast<std::uint8_t>(dataLength + 0x24);
    out[0] = frame::SOH;
    out[1] = len;
    out[2] = seq;
    out[3] = cmd;
    std::memcpy(out + 4, data, static_cast<size_t>(dataLength));
    out[4 + dataLength] = frame::ENQ;
    PutChecksum(out + 5 + dataLength, checksum);
    out[9 + dataLength] = frame::ETX;
    return dataLength + 10;
}

ReplyCheck CheckReplyRest(std::uint8_t len, const std::uint8_t* r, int rest, std::uint8_t seq,
                          std::uint8_t cmd, unsigned& received) {
    if (r[0] != seq)
        return ReplyCheck::BadSequence;
    if (r[1] != cmd)
        return ReplyCheck::BadCommand;
    // Counted from the end: ETX is last, ENQ comes before the four BCC bytes, and EOT comes before
    // the six status bytes. A rest of 15 bytes carries no data.
    if (rest < ReplyOverhead || r[rest - 1] != frame::ETX || r[rest - 6] != frame::ENQ ||
        r[rest - 13] != frame::EOT)
        return ReplyCheck::BadLayout;
    unsigned sum = len;
    for (int i = 0; i <= rest - 6; ++i)
        sum += r[i];
    received = 0;
    // Only the low nibble of each BCC byte counts, which drops the 0x30 added to it.
    for (int i = rest - 5; i <= rest - 2; ++i)
        received = (received << 4) | (r[i] & 0xF);
    return received == (sum & 0xFFFF) ? ReplyCheck::Good : ReplyCheck::BadChecksum;
}
