/*
 * Builds request and reply frames byte by byte for the tests. One writer lays a frame out in a
 * caller's buffer, and the two Put functions set LEN from the data size. The string forms size a
 * buffer from the fixed overhead, let the writer fill it and then trim it to the length written.
 * ReplyFrame can also send a wrong LEN or a shifted checksum, to build broken replies.
 */
#include "support/FrameEncoder.h"

#include <cstring>

namespace {

// Lays out SOH LEN SEQ CMD DATA [04 STATUS] 05 BCC ETX; status is null for a request.
int PutFrame(std::uint8_t* out, int len, int seq, int cmd, std::string_view data, const std::uint8_t* status,
             int checksumDelta) {
    int n = 0;
    out[n++] = 0x01;
    out[n++] = static_cast<std::uint8_t>(len);
    out[n++] = static_cast<std::uint8_t>(seq);
    out[n++] = static_cast<std::uint8_t>(cmd);
    if (!data.empty())
        std::memcpy(out + n, data.data(), data.size());
    n += static_cast<int>(data.size());
    if (status != nullptr) {
        out[n++] = 0x04;
        for (int i = 0; i < 6; ++i)
            out[n++] = status[i];
    }
    out[n++] = 0x05;
    // The sum starts at checksumDelta and adds every byte from LEN through the 05. For a request
    // with SEQ 0x20, CMD 62 and no data: 0x24 + 0x20 + 0x3E + 0x05 = 0x87, which goes out as 0x30
    // 0x30 0x38 0x37.
    unsigned sum = static_cast<unsigned>(checksumDelta);
    for (int i = 1; i < n; ++i)
        sum += out[i];
    // Only the low 16 bits of the sum are sent, high nibble first, and anything above them is
    // dropped.
    for (int shift = 12; shift >= 0; shift -= 4)
        out[n++] = static_cast<std::uint8_t>(0x30 + ((sum >> shift) & 0xF));
    out[n++] = 0x03;
    return n;
}

std::string FrameText(std::size_t dataSize, int overhead, const auto& put) {
    // The buffer is first sized for data plus the given overhead, then cut to the byte count the
    // writer returns.
    std::string frame(dataSize + static_cast<std::size_t>(overhead), '\0');
    frame.resize(static_cast<std::size_t>(put(reinterpret_cast<std::uint8_t*>(frame.data()))));
    return frame;
}

} // namespace

int PutRequestFrame(std::uint8_t* out, int seq, int cmd, std::string_view data) {
    return PutFrame(out, static_cast<int>(data.size()) + 0x24, seq, cmd, data, nullptr, 0);
}

int PutReplyFrame(std::uint8_t* out, int seq, int cmd, std::string_view data,
                  const std::uint8_t (&status)[6]) {
    return PutFrame(out, static_cast<int>(data.size()) + 0x2B, seq, cmd, data, status, 0);
}

std::string RequestFrame(int seq, int cmd, std::string_view data) {
    return FrameText(
        data.size(), RequestFrameOverhead,
        [&](std::uint8_t* out) { return PutRequestFrame(out, seq, cmd, data); });
}

std::string ReplyFrame(int seq, int cmd, std::string_view data, const std::uint8_t (&status)[6],
                       int lenOverride, int checksumDelta) {
    // lenOverride changes only the LEN byte, while the bytes written and the frame's size still
    // follow the real data.
    const int len = lenOverride >= 0 ? lenOverride : static_cast<int>(data.size()) + 0x2B;
    return FrameText(data.size(), ReplyFrameOverhead, [&](std::uint8_t* out) {
        return PutFrame(out, len, seq, cmd, data, status, checksumDelta);
    });
}

std::string ReplyFrame(int seq, int cmd, std::string_view data) {
    const std::uint8_t zero[6] = {};
    return ReplyFrame(seq, cmd, data, zero);
}
