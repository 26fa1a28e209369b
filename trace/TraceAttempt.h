#pragma once
// One attempt of an exchange as a trace shows it: the request, what came back, how it ended,
// and every read and write on the line with its time. The monitor shows one row an attempt,
// the relay prints one line an attempt, a capture writes each piece as a packet.

#include "link/LinkObserver.h"

#include <cstdint>
#include <string>
#include <vector>

namespace trace {

enum class Direction : std::uint8_t { ToPrinter = 0, FromPrinter = 1 };

// One write to the line or one read from it.
struct Piece {
    Direction Way = Direction::ToPrinter;
    long long Us = 0; // on the monotonic clock of the trace
    std::string Bytes;
};

// How an attempt ended, as far as the trace knows: the values of AttemptEnd, or Unknown when
// the exchange ended inside it (a port that failed) or a relay could not tell.
constexpr int UnknownEnd = -1;
// The result is not known: a relay sees only bytes.
constexpr int UnknownResult = -1;

struct Attempt {
    long long StartUs = 0;
    long long EndUs = 0;
    int Command = 0;
    std::string Data;
    int Sequence = -1;    // the request's SEQ; -1 when nothing was sent
    int Index = -1;       // 0..3 within its exchange; -1 for an exchange that sent nothing
    int End = UnknownEnd; // an AttemptEnd
    int Result = UnknownResult;
    int LengthByte = 0;    // the reply's LEN as read, for result 6
    bool HasReply = false; // a reply that passed its checks
    std::string ReplyData;
    std::uint8_t Status[6] = {};
    int Naks = 0, Syns = 0, Strays = 0;
    std::string PortFailure;
    std::vector<Piece> Pieces;
    bool PiecesCut = false; // more bytes crossed than the trace kept
    // What the trace left out between the first pieces and the last, when it counted it: the
    // reads, their bytes, and how many of those bytes were SYN from the printer.
    int CutPieces = 0, CutBytes = 0, CutSyns = 0;

    // An attempt that did not bring the printer's good answer: a failed result, a NAK, a reply
    // that failed its checks, silence; also when the exchange went on and succeeded.
    bool Failed() const {
        if (Result != UnknownResult && Result != 0)
            return true;
        if (End == UnknownEnd)
            return Result == UnknownResult && !HasReply;
        return End != static_cast<int>(AttemptEnd::Reply);
    }
};

} // namespace trace
