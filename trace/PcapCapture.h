#pragma once
// Captures of the line for Wireshark: a pcap file of link type USER0 (147), one packet for every
// write to the line and every read from it, with its time. Each packet's bytes are led by one
// byte that says the direction: 0 from the host to the printer, 1 from the printer to the host.

#include "link/LinkObserver.h"
#include "trace/TraceAttempt.h"

#include <cstdint>
#include <string>

class LinkSession;
struct pcap;
struct pcap_dumper;

namespace trace {

constexpr int CaptureLinkType = 147; // DLT_USER0

class PcapWriter {
public:
    // Creates (or replaces) the file; raises Exception with the reason when it cannot.
    explicit PcapWriter(const std::string& fileName);
    ~PcapWriter();
    PcapWriter(const PcapWriter&) = delete;
    PcapWriter& operator=(const PcapWriter&) = delete;

    // One packet; wallUs is microseconds since the epoch.
    void Write(Direction way, long long wallUs, const std::uint8_t* bytes, int count);
    // Puts what is written so far into the file.
    void Flush();

private:
    pcap* dead_ = nullptr;
    pcap_dumper* dumper_ = nullptr;
};

// Writes every write and read of the session it observes into a capture, and puts them into the
// file at the end of each exchange, so that a program that dies loses at most the one under way.
class CaptureObserver : public LinkObserver {
public:
    CaptureObserver(PcapWriter& writer, long long wallOffsetUs)
        : writer_(writer), wallOffsetUs_(wallOffsetUs) {}
    void RequestWritten(const std::uint8_t* bytes, int count, long long us) override {
        writer_.Write(Direction::ToPrinter, us + wallOffsetUs_, bytes, count);
    }
    void BytesReceived(const std::uint8_t* bytes, int count, long long us) override {
        writer_.Write(Direction::FromPrinter, us + wallOffsetUs_, bytes, count);
    }
    void ExchangeEnded(const FPCommand00&, long long) override { writer_.Flush(); }

private:
    PcapWriter& writer_;
    long long wallOffsetUs_;
};

// A capture of one session into a file for as long as it lives: made with the file (raising
// Exception with the reason when it cannot be), told every write and read of the session, and
// told nothing more once it goes.
class SessionCapture {
public:
    SessionCapture(LinkSession& session, const std::string& fileName);
    ~SessionCapture();
    SessionCapture(const SessionCapture&) = delete;
    SessionCapture& operator=(const SessionCapture&) = delete;

private:
    LinkSession& session_;
    PcapWriter writer_;
    CaptureObserver observer_;
};

// The wall clock minus the monotonic clock, in microseconds: what turns the line's times into
// times of day.
long long WallClockOffsetUs();

} // namespace trace
