/*
 * Renders one recorded exchange attempt as text. AttemptLine builds the whole line from the other
 * helpers: the start time, SEQ, command, escaped request and reply data, status, result, duration
 * and notes. PiecesText lists the raw bytes of both directions beneath that line. The functions
 * keep no state of their own. Wall-clock times come from the attempt's monotonic microseconds plus
 * the offset the caller passes.
 */
#include "trace/AttemptText.h"

#include "link/P00_fpcommand.h"
#include "protocol/Commands.h"
#include "protocol/StatusBits.h"

#include <cstdio>
#include <ctime>

namespace trace {

std::string Escaped(const std::string& bytes) {
    std::string out;
    out.reserve(bytes.size());
    char hex[8];
    for (char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        // The backslash is escaped too, so a literal backslash in the data cannot be read as the
        // start of an escape; byte 0x1B becomes \x1B, four characters for one byte.
        if (b < 0x20 || b > 0x7E || c == '\\') {
            std::snprintf(hex, sizeof hex, "\\x%02X", b);
            out += hex;
        } else {
            out += c;
        }
    }
    return out;
}

std::string Hex(const std::string& bytes) {
    std::string out;
    // Two digits and a blank for each byte; the blank goes before every byte but the first, so
    // 0x01 0x24 gives "01 24".
    out.reserve(bytes.size() * 3);
    char hex[4];
    for (char c : bytes) {
        std::snprintf(hex, sizeof hex, "%02X", static_cast<unsigned char>(c));
        if (!out.empty())
            out += ' ';
        out += hex;
    }
    return out;
}

std::string ResultText(const Attempt& attempt) {
    // An attempt that was followed by another shows how it ended; the exchange's result is the
    // last attempt's.
    if (attempt.Result == FpResult::Ok || attempt.Result == UnknownResult) {
        if (attempt.End == static_cast<int>(AttemptEnd::Nak))
            return "NAK";
        if (attempt.End == static_cast<int>(AttemptEnd::Rejected))
            return "neispravan odgovor";
    }
    if (attempt.Result == UnknownResult)
        return attempt.HasReply ? "odgovor" : "bez odgovora";
    if (attempt.Result == FpResult::Ok)
        return "0 OK";
    char text[200];
    const char* format = FpResultTemplate(attempt.Result);
    // Codes 1 and 6 name the command and the length byte; an unknown code names itself.
    const int value = attempt.Result == FpResult::CommandOutOfRange ? attempt.Command
                      : attempt.Result == FpResult::BadLength       ? attempt.LengthByte
                                                                    : attempt.Result;
    // The template is filled with one integer and cut at 199 characters; the result's number then
    // leads the message.
    std::snprintf(text, sizeof text, format, value);
    return std::to_string(attempt.Result) + " " + text;
}

std::string StatusText(const Attempt& attempt) {
    if (!attempt.HasReply)
        return "";
    std::string out;
    char hex[4];
    for (std::uint8_t b : attempt.Status) {
        std::snprintf(hex, sizeof hex, "%02X", b);
        out += hex;
    }
    std::string bits;
    // Only bits 0 to 5 of the first six status bytes are named; 0x21 in byte 0 names bits 0 and 5,
    // shown in brackets after the hex.
    for (int b = 0; b < 6; ++b)
        for (int bit = 0; bit < 6; ++bit)
            if ((attempt.Status[b] >> bit) & 1)
                bits += std::string(bits.empty() ? "" : ", ") + StatusBitName(b, bit);
    return bits.empty() ? out : out + " [" + bits + "]";
}

std::string NotesText(const Attempt& attempt) {
    std::string out;
    const auto add = [&out](const std::string& note) { out += (out.empty() ? "" : ", ") + note; };
    if (attempt.Naks > 0)
        add("NAK x" + std::to_string(attempt.Naks));
    if (attempt.Syns > 0)
        add("SYN x" + std::to_string(attempt.Syns));
    if (attempt.Strays > 0)
        add("zalutali bajtovi x" + std::to_string(attempt.Strays));
    if (attempt.End == static_cast<int>(AttemptEnd::WriteHeld))
        add(WriteHeldText);
    // When reads were dropped from the middle, their counts replace the plain truncation note, so
    // at most one of the two appears.
    if (attempt.CutPieces > 0)
        add("izostavljeno iz sredine: citanja " + std::to_string(attempt.CutPieces) + ", bajtova " +
            std::to_string(attempt.CutBytes) + ", od toga SYN " + std::to_string(attempt.CutSyns));
    else if (attempt.PiecesCut)
        add("bajtovi skraceni");
    if (!attempt.PortFailure.empty())
        add("port: " + attempt.PortFailure.substr(0, attempt.PortFailure.find('\n')));
    return out;
}

std::string TimeText(long long us, long long wallOffsetUs) {
    // For wall 3723456789 µs, the seconds 3723 go to localtime_r and the milliseconds are 3723456
    // % 1000 = 456.
    const long long wall = us + wallOffsetUs;
    const std::time_t seconds = static_cast<std::time_t>(wall / 1000000);
    std::tm local{};
    localtime_r(&seconds, &local);
    char text[32];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d.%03d", local.tm_hour, local.tm_min, local.tm_sec,
                  static_cast<int>((wall / 1000) % 1000));
    return text;
}

std::string CommandText(int command) {
    const char* name = CommandName(command);
    // A command that CommandName does not know (null) shows as its number alone.
    return std::to_string(command) + (name ? std::string(" ") + name : std::string());
}

std::string AttemptLine(const Attempt& a, long long wallOffsetUs) {
    char seq[16] = "-";
    if (a.Sequence >= 0)
        std::snprintf(seq, sizeof seq, "0x%02X", a.Sequence);
    char duration[32];
    // Duration in milliseconds with one decimal: 12345 µs gives "12.3 ms".
    std::snprintf(duration, sizeof duration, "%.1f ms", static_cast<double>(a.EndUs - a.StartUs) / 1000.0);
    std::string line = TimeText(a.StartUs, wallOffsetUs) + "  " + seq + "  " + CommandText(a.Command) +
                       "  \"" + Escaped(a.Data) + "\"  ->  ";
    // No reply prints -, while an empty reply prints "", so the two cases stay apart.
    line += a.HasReply ? "\"" + Escaped(a.ReplyData) + "\"" : std::string("-");
    const std::string status = StatusText(a);
    if (!status.empty())
        line += "  " + status;
    line += "  " + ResultText(a) + "  " + duration;
    const std::string notes = NotesText(a);
    if (!notes.empty())
        line += "  (" + notes + ")";
    return line;
}

std::string PiecesText(const Attempt& a) {
    std::string out;
    char head[48];
    for (const Piece& piece : a.Pieces) {
        // Each piece's time is relative to the attempt's start; > marks bytes sent to the printer,
        // < bytes read from it.
        std::snprintf(head, sizeof head, "+%.3f ms  %s  ", static_cast<double>(piece.Us - a.StartUs) / 1000.0,
                      piece.Way == Direction::ToPrinter ? ">" : "<");
        out += head + Hex(piece.Bytes) + "\n";
    }
    return out;
}

} // namespace trace
