#pragma once

#include "link/LinkObserver.h"
#include "trace/TraceAttempt.h"

#include <cstddef>
#include <cstdint>

namespace trace {

// Sends every attempt of the session it observes, as records (TraceCodec), over a descriptor
// that takes whole messages (a SOCK_SEQPACKET socket to the monitor). It gathers them in a
// buffer of its own and sends when 50 ms have passed since it last sent, when the buffer fills,
// or when Flush is called (the program's timer does, so that the last exchange shows while
// the program is idle). It never waits for the other side: a message the socket cannot take
// at once is dropped and counted. It allocates nothing on the exchange's path.
//
// An attempt keeps every read and write up to HeadCapacity bytes of pieces (a busy printer's
// SYN up to the link's allowance fit there, one read each); a line that floods beyond it keeps
// those first pieces and the last ones, up to TailCapacity, and counts what it left out
// between them, so the reply that ends the attempt is always there.
class TraceFeed : public LinkObserver {
public:
    // fd stays the caller's; wallOffsetUs is the wall clock minus the monotonic clock.
    TraceFeed(int fd, long long wallOffsetUs);

    // Sends what is gathered, but for an attempt whose exchange has not ended.
    void Flush() { SendUpTo(lastPending_ ? lastRecordAt_ : size_); }
    // The other side has gone (it closed its end): nothing more is sent.
    bool Closed() const { return closed_; }
    // Messages the other side could not take at once, and records that found no room.
    long long Dropped() const { return dropped_; }

    void ExchangeStarted(const FPCommand00& record, long long us) override;
    void AttemptStarted(int attempt, long long us) override;
    void RequestWritten(const std::uint8_t* bytes, int count, long long us) override;
    void BytesReceived(const std::uint8_t* bytes, int count, long long us) override;
    void NakReceived(long long us) override;
    void SynReceived(long long us) override;
    void StrayReceived(std::uint8_t byte, long long us) override;
    void AttemptEnded(int attempt, AttemptEnd end, int result, long long us) override;
    void ExchangeEnded(const FPCommand00& record, long long us) override;

private:
    void AddPiece(Direction way, const std::uint8_t* bytes, int count, long long us);
    void Emit(int end, int result, long long endUs, const char* portFailure, std::size_t portFailureLength);
    void SendUpTo(std::size_t end);

    // Drops the oldest pieces of the tail until at most half of it is used and count bytes
    // more fit, counting them as left out.
    void MakeTailRoom(std::size_t count);

    static constexpr std::size_t Capacity = 64 * 1024;
    static constexpr std::size_t HeadCapacity = 24 * 1024;
    static constexpr std::size_t TailCapacity = 8 * 1024;
    static constexpr long long FlushEveryUs = 50'000;

    int fd_;
    long long wallOffsetUs_;
    bool closed_ = false;
    long long dropped_ = 0;
    long long lastSentUs_ = 0;

    // The exchange under way.
    const FPCommand00* record_ = nullptr;
    int attempts_ = 0;
    long long exchangeStartUs_ = 0;
    // The attempt under way.
    bool attemptOpen_ = false;
    int index_ = -1;
    int sequence_ = -1;
    long long startUs_ = 0;
    int naks_ = 0, syns_ = 0, strays_ = 0;
    // The pieces, encoded as EncodePiece writes them: the first ones, then, once those are
    // full, the last ones.
    std::uint8_t head_[HeadCapacity];
    std::size_t headSize_ = 0;
    int headCount_ = 0;
    std::uint8_t tail_[TailCapacity];
    std::size_t tailSize_ = 0;
    int tailCount_ = 0;
    int cutPieces_ = 0, cutBytes_ = 0, cutSyns_ = 0;

    // Gathered records; the last one's result is set again when its exchange ends.
    std::uint8_t buffer_[Capacity];
    std::size_t size_ = 0;
    std::size_t lastRecordAt_ = 0;
    std::size_t lastResultAt_ = 0;
    bool lastPending_ = false;
};

} // namespace trace
