#include "link/P00_fpsend.h"

#include <cstring>

namespace {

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
