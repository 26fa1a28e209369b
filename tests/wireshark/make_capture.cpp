// Makes a capture for the dissector's test: the program's exchanges through a capture observer,
// against a scripted printer on virtual time, with what a misbehaving line and a careless capture
// bring between them.
//
//   make_capture FILE
//
//  1. command 62, a good reply at once;
//  2. command 44, NAK, then the retry answered;
//  3. command 62, the reply in three pieces 150 ms apart (five reads: SOH, LEN, and the rest in three);
//  4. command 48, refused: general error in status byte 0 (result 100);
//  5. command 62, the reply cut two bytes short (result 7), then the retry's good reply;
//  6. command 74, a reply that announces LEN 0xFF and stops, then the retry's good reply;
//  7. a stray 01 FF from the host's side, written into the capture between two exchanges;
//  8. command 90, a reply whose data holds the Windows-1251 bytes C0 C3;
//  9. command 74, three SYN before the reply;
// 10. command 62, a reply with LEN 0x25 (rejected), then the retry's good reply;
// 11. command 62, SOH and LEN 0x1D (result 6);
// 12. a packet whose direction byte is 2; an empty packet; 64 KiB of stray bytes from the printer.
#include "link/ScriptedPort.h"

#include "link/LinkSession.h"
#include "trace/PcapCapture.h"

#include <cstdio>
#include <string>

namespace {

// Packets PcapWriter will not write (no direction byte, or longer than one read), appended to
// the finished file: a record header in the file's byte order, then the bytes.
bool Append(const char* file, long long wallUs, const std::string& bytes) {
    std::FILE* out = std::fopen(file, "ab");
    if (!out)
        return false;
    const std::uint32_t header[4] = {
        static_cast<std::uint32_t>(wallUs / 1000000), static_cast<std::uint32_t>(wallUs % 1000000),
        static_cast<std::uint32_t>(bytes.size()), static_cast<std::uint32_t>(bytes.size())};
    const bool written = std::fwrite(header, sizeof header, 1, out) == 1 &&
                         std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
    return std::fclose(out) == 0 && written;
}

// Random bytes, the same in every run, with SOH among them but no NAK or SYN (so that they make
// one run), ending in 256 that are no SOH, so that no frame is left waiting at the end.
std::string Noise(std::size_t size) {
    std::string bytes(size, '\x55');
    std::uint32_t state = 0x2545F491;
    for (std::size_t i = 0; i + 256 < size; ++i) {
        state = state * 1664525u + 1013904223u;
        const auto byte = static_cast<std::uint8_t>(state >> 24);
        bytes[i] = static_cast<char>(byte == 0x15 || byte == 0x16 ? 0x55 : byte);
    }
    return bytes;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_capture FILE\n");
        return 2;
    }
    constexpr long long WallOffsetUs = 1'765'620'000'000'000LL;
    ScriptedPort port;
    port.ClockMs = 1000;
    port.PieceResponder = [](const ScriptedPort::Bytes& f, int write) {
        using Pieces = std::vector<ScriptedPort::Piece>;
        const std::uint8_t ok[6] = {0x80, 0x80, 0x80, 0x80, 0x80, 0x80};
        const std::uint8_t refused[6] = {0xA0, 0x80, 0x80, 0x80, 0x80, 0x80};
        const std::uint8_t fiscal[6] = {0x80, 0x80, 0x80, 0x80, 0x80, 0xB0};
        const auto reply = [&](const std::string& data, const std::uint8_t(&status)[6]) {
            return ReplyFrame(FrameSeq(f), FrameCmd(f), data, status);
        };
        switch (write) {
        case 0:
            return Pieces{{4, reply("13-12-26 10:00:00", ok)}};
        case 1:
            return Pieces{{2, "\x15"}};
        case 2:
            return Pieces{{3, reply("", ok)}};
        case 3: {
            const std::string whole = reply("13-12-26 10:00:01", ok);
            return Pieces{{5, whole.substr(0, 3)}, {155, whole.substr(3, 9)}, {305, whole.substr(12)}};
        }
        case 4:
            return Pieces{{4, reply("", refused)}};
        case 5: {
            const std::string whole = reply("13-12-26 10:00:02", ok);
            return Pieces{{4, whole.substr(0, whole.size() - 2)}};
        }
        case 7:
            return Pieces{{4, std::string("\x01\xFF\x20\x4A", 4)}};
        case 9:
            return Pieces{{4, reply("1.22SR,\xC0\xC3"
                                    "001234",
                                    fiscal)}};
        case 10:
            return Pieces{{2, "\x16\x16\x16"}, {40, reply("0,0,0", ok)}};
        case 11:
            return Pieces{{4, std::string("\x01\x25") + std::string(9, 'x')}};
        case 13:
            return Pieces{{4, std::string("\x01\x1D", 2)}};
        default:
            return Pieces{{4, reply(FrameCmd(f) == 62 ? "13-12-26 10:00:03" : "0,0,0", ok)}};
        }
    };
    LinkSession session(&port);
    int failures = 0;
    {
        trace::PcapWriter writer(argv[1]);
        trace::CaptureObserver capture(writer, WallOffsetUs);
        session.AddObserver(&capture);
        const auto run = [&](int command, const char* data, int expected) {
            if (session.Record().SendCommand(command, data).ResultCode() != expected) {
                std::fprintf(stderr, "make_capture: command %d gave %d, not %d\n", command,
                             session.Record().ResultCode(), expected);
                ++failures;
            }
        };
        const auto line = [&](trace::Direction way, const std::string& bytes) {
            writer.Write(way, port.NowUs() + WallOffsetUs,
                         reinterpret_cast<const std::uint8_t*>(bytes.data()), static_cast<int>(bytes.size()));
        };
        run(62, "", 0);
        run(44, "1,1", 0);
        run(62, "", 0);
        run(48, "1;7394,1", 100);
        run(62, "", 0);
        run(74, "", 0);
        line(trace::Direction::ToPrinter, "\x01\xFF");
        run(90, "1", 0);
        run(74, "", 0);
        run(62, "", 0);
        run(62, "", 6);
        line(static_cast<trace::Direction>(2), "\x01\x02");
        session.RemoveObserver(&capture);
    }
    const long long end = port.NowUs() + WallOffsetUs;
    if (!Append(argv[1], end, "") || !Append(argv[1], end, '\x01' + Noise(65536))) {
        std::fprintf(stderr, "make_capture: %s cannot be written\n", argv[1]);
        return 1;
    }
    return failures == 0 ? 0 : 1;
}
