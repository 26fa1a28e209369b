#pragma once

#include <cstdint>

class FPCommand00;

// How an attempt of an exchange ended.
enum class AttemptEnd {
    Reply,      // a reply that passed every check
    Rejected,   // a reply that failed a check (SEQ, CMD, fixed bytes, checksum): sent again
    Nak,        // the printer answered NAK
    Silent,     // seven empty reads while waiting for SOH or NAK
    Stray,      // only stray bytes while waiting, for as long as a silent wait
    WriteHeld,  // the request did not go out whole within its write time-out (XOFF, CTS): the exchange ends
    NoLength,   // seven empty reads while waiting for LEN
    BadLength,  // LEN below 0x20
    Incomplete, // the rest of the reply did not come within its reads
};

// Told of everything that crosses the line in the exchanges of the session it is registered
// on, as it happens. Times are microseconds on a clock that only moves forward (the port's:
// a test's virtual clock under a scripted port). Each call comes on the exchange's thread in
// the middle of the exchange: an observer must be quick and must never start an exchange.
class LinkObserver {
public:
    virtual ~LinkObserver() = default;
    // SendCommand has begun: the record holds the command and its data; the port is not yet
    // opened. ExchangeEnded follows, however the exchange ends.
    virtual void ExchangeStarted(const FPCommand00& record, long long us) { (void)record, (void)us; }
    virtual void AttemptStarted(int attempt, long long us) { (void)attempt, (void)us; }
    // The request as written; fewer bytes than the frame when the write came up short.
    virtual void RequestWritten(const std::uint8_t* bytes, int count, long long us) {
        (void)bytes, (void)count, (void)us;
    }
    // Every piece of bytes one read brought, in order, whatever they are.
    virtual void BytesReceived(const std::uint8_t* bytes, int count, long long us) {
        (void)bytes, (void)count, (void)us;
    }
    // What the bytes before a reply meant: NAK, SYN (the printer is busy), a stray byte.
    virtual void NakReceived(long long us) { (void)us; }
    virtual void SynReceived(long long us) { (void)us; }
    virtual void StrayReceived(std::uint8_t byte, long long us) { (void)byte, (void)us; }
    // An attempt ended; result is the exchange's result as it stands then.
    virtual void AttemptEnded(int attempt, AttemptEnd end, int result, long long us) {
        (void)attempt, (void)end, (void)result, (void)us;
    }
    // The exchange is over: the record holds its result, reply and status, or its port failure.
    virtual void ExchangeEnded(const FPCommand00& record, long long us) { (void)record, (void)us; }
};
