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
//
//   make_capture --every-command FILE EXPECTED BYTE_NAMES
//
// Every command the program names, each answered with one status bit set, until every one of the
// 36 bits has been set once; then one reply for each result the status bytes give. EXPECTED gets
// what tshark must show of each frame (its Info column and the status bits set), BYTE_NAMES the
// status bytes' names, all from the program's own tables: a dissector made from other names fails.
#include "link/ScriptedPort.h"

#include "link/LinkSession.h"
#include "trace/PcapCapture.h"
#include "wireshark/DissectorNames.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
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

using dissector::StatusBytes;

// For each result the dissector has a text for, a status of one bit or two that the program reads
// as that result; false when one cannot be reached so, or when such a status gives a result with
// no text.
bool StatusForEachResult(std::map<int, StatusBytes>& found) {
    std::map<int, std::string> texts;
    for (const dissector::Named& result : dissector::StatusResultTexts())
        texts[result.Number] = result.Name;
    bool good = true;
    // Each bit alone before any two, so that a result is shown by the fewest bits that give it.
    std::vector<std::pair<int, int>> sets;
    for (int bit = 0; bit < 36; ++bit)
        sets.emplace_back(bit, bit);
    for (int first = 0; first < 36; ++first)
        for (int second = first + 1; second < 36; ++second)
            sets.emplace_back(first, second);
    for (const auto& [first, second] : sets) {
        StatusBytes status = {};
        status[first / 6] |= static_cast<std::uint8_t>(1u << first % 6);
        status[second / 6] |= static_cast<std::uint8_t>(1u << second % 6);
        const int result = dissector::StatusResultOf(status);
        if (!texts.count(result)) {
            std::fprintf(stderr,
                         "make_capture: status bits %d.%d and %d.%d give result %d, which has no text\n",
                         first / 6, first % 6, second / 6, second % 6, result);
            good = false;
        } else if (!found.count(result)) {
            found[result] = status;
        }
    }
    for (const auto& [code, text] : texts) {
        if (!found.count(code)) {
            std::fprintf(stderr, "make_capture: no status of one or two bits gives result %d\n", code);
            good = false;
        }
    }
    return good;
}

int EveryCommand(const char* file, const char* expectedFile, const char* byteNamesFile) {
    const std::vector<dissector::Named> commands = dissector::CommandNames();
    std::map<int, StatusBytes> resultStatus;
    if (commands.empty() || !StatusForEachResult(resultStatus))
        return 1;
    std::map<int, std::string> names, results;
    for (const dissector::Named& command : commands)
        names[command.Number] = command.Name;
    for (const dissector::Named& result : dissector::StatusResultTexts())
        results[result.Number] = result.Name;

    // The exchanges: the commands in turn, each with the next status bit, then the results.
    std::vector<StatusBytes> statuses;
    for (std::size_t k = 0; k < std::max<std::size_t>(commands.size(), 36); ++k) {
        StatusBytes status = {};
        status[k % 36 / 6] = static_cast<std::uint8_t>(1u << k % 36 % 6);
        statuses.push_back(status);
    }
    for (const auto& [code, status] : resultStatus)
        if (code != 0)
            statuses.push_back(status);

    std::string expected;
    ScriptedPort port;
    port.ClockMs = 1000;
    port.PieceResponder = [&](const ScriptedPort::Bytes& f, int write) {
        const StatusBytes& status = statuses.at(static_cast<std::size_t>(write));
        std::uint8_t sent[6];
        std::string setBits;
        for (int b = 0; b < 6; ++b) {
            sent[b] = static_cast<std::uint8_t>(0x80 | status[b]);
            for (int i = 0; i < 6; ++i)
                if (status[b] >> i & 1)
                    setBits += (setBits.empty() ? "" : ", ") + dissector::StatusBitName(b, i);
        }
        const int result = dissector::StatusResultOf(status);
        char frame[64];
        std::snprintf(frame, sizeof frame, "SEQ 0x%02X %d ", FrameSeq(f), FrameCmd(f));
        const std::string line = frame + names.at(FrameCmd(f));
        expected += "> request " + line + "|\n";
        expected += "< reply " + line +
                    (result == 0 ? "" : " [" + std::to_string(result) + " " + results.at(result) + "]") +
                    "|" + setBits + "\n";
        return std::vector<ScriptedPort::Piece>{{4, ReplyFrame(FrameSeq(f), FrameCmd(f), "", sent)}};
    };
    LinkSession session(&port);
    {
        trace::PcapWriter writer(file);
        trace::CaptureObserver capture(writer, 1'765'620'000'000'000LL);
        session.AddObserver(&capture);
        for (std::size_t k = 0; k < statuses.size(); ++k) {
            const int command = commands[k % commands.size()].Number;
            if (session.Record().SendCommand(command, "").ResultCode() !=
                dissector::StatusResultOf(statuses[k])) {
                std::fprintf(stderr, "make_capture: command %d gave %d\n", command,
                             session.Record().ResultCode());
                return 1;
            }
        }
        session.RemoveObserver(&capture);
    }
    std::ofstream out(expectedFile, std::ios::binary);
    out << expected;
    std::ofstream bytes(byteNamesFile, std::ios::binary);
    for (int b = 0; b < 6; ++b)
        bytes << dissector::StatusByteName(b) << '\n';
    out.close();
    bytes.close();
    if (!out || !bytes) {
        std::fprintf(stderr, "make_capture: %s or %s cannot be written\n", expectedFile, byteNamesFile);
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 5 && std::strcmp(argv[1], "--every-command") == 0)
        return EveryCommand(argv[2], argv[3], argv[4]);
    if (argc != 2) {
        std::fprintf(
            stderr,
            "usage: make_capture FILE\n       make_capture --every-command FILE EXPECTED BYTE_NAMES\n");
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
