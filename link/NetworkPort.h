#pragma once

#include "link/SerialPort.h"
#include "link/TComPort.h"

#include <chrono>
#include <optional>
#include <string>

// A printer behind a network serial server: a device server in the shop, or a shop PC that shares
// its port. "tcp://HOST:PORT" passes the bytes as they are (the line settings are the server's);
// "rfc2217://HOST:PORT" speaks telnet with the com-port option, which sets the rate, the data
// bits, the parity, the stop bits and XON/XOFF on the server's line and purges its buffers.
struct NetworkAddress {
    bool Rfc2217 = false;
    std::string Host;    // without the brackets of an IPv6 address
    std::string Service; // the TCP port
    std::string Name;    // the name as written, for the texts the technician reads
};

// The address a port name stands for; none for a local device's name. A name with a network
// scheme that does not parse (no host, no port, a port out of range) is an address with an empty
// Service, so that opening it fails with a clear text rather than looking for a device.
std::optional<NetworkAddress> ParseNetworkAddress(const std::string& name);
bool IsNetworkPortName(const std::string& name);
// Whether opening this port sets the line's rate: a local port and an RFC 2217 server do; behind a
// raw TCP server the rate is the server's own.
bool SetsItsRate(const std::string& name);

class NetworkPort : public SerialPort {
public:
    explicit NetworkPort(NetworkAddress address);
    ~NetworkPort() override;
    NetworkPort(const NetworkPort&) = delete;
    NetworkPort& operator=(const NetworkPort&) = delete;

    // The line's settings, as TComPort has them: sent to an RFC 2217 server at Open and checked
    // against its answers; over raw TCP the server's own rule and these only time the reads.
    int BaudRate = 19200;
    int DataBits = 8;
    TParityBits Parity = TParityBits::prNone;
    TStopBits StopBits = TStopBits::sbOneStopBit;
    bool XonXoffOut = true;
    bool XonXoffIn = true;
    TComTimeouts Timeouts;

    // How long a connection, and then the RFC 2217 negotiation, may take.
    int ConnectMs = 3000;
    int NegotiationMs = 3000;
    // The connection's own bounds: unacknowledged data or an idle peer that stops answering the
    // keep-alive ends it within this time, less than the four silent attempts of an exchange.
    int UserTimeoutMs = 5000;
    // RFC 2217: a read that has heard nothing from the server for ProbeAfterMs asks it for its
    // flow-control setting; no answer within ProbeAnswerMs is a server that has stopped, told
    // apart from a printer that is silent behind a server that answers.
    int ProbeAfterMs = 500;
    int ProbeAnswerMs = 2000;
    // Raw TCP: how long Open listens for a server that turns the connection away at once because
    // it serves another client.
    int BusyListenMs = 100;

    const NetworkAddress& Address() const { return address_; }

    void Open() override;
    bool Connected() const override { return fd_ >= 0; }
    int Handle() const { return fd_; }
    void Close() override;
    void ClearBuffer(bool input, bool output) override;
    int Write(const void* buffer, int count) override;
    void ReleaseHeldOutput() override;
    int Read(void* buffer, int count) override;
    int ReadPart(void* buffer, int count, long long untilMs) override;
    long long WireMs(int count) const override;
    long long SilentReadMs(int count) const override {
        return 1LL * Timeouts.ReadTotalMultiplier * count + Timeouts.ReadTotalConstant;
    }
    int LastError() const { return lastError_; }

    // For a program that waits on several lines at once (the relay): the printer's bytes that
    // have come, without waiting (0: none yet), and bytes queued for the printer, sent as the
    // connection takes them; OutputPending says whether some still wait for POLLOUT.
    int ReadAvailable(void* buffer, int count);
    void Queue(const void* buffer, int count);
    bool OutputPending() const { return sent_ < pending_.size(); }
    void SendPending();

private:
    using Clock = std::chrono::steady_clock;

    void Connect();
    void Negotiate();
    void ListenForRefusal();
    void WaitForAnswers(const unsigned char* commands, int count);
    void CheckAnswer(unsigned char command, unsigned value) const;
    void SendOption(unsigned char verb, unsigned char option);
    void SendComPort(unsigned char command, const unsigned char* value, int length);
    void SendComPort(unsigned char command, unsigned char value) { SendComPort(command, &value, 1); }
    bool Flush(Clock::time_point deadline);
    int ReadTimed(unsigned char* bytes, int count, Clock::time_point firstByteDeadline,
                  Clock::time_point totalDeadline);
    int Take(unsigned char* bytes, int count);
    bool Receive(const char* text);
    void Parse(const unsigned char* bytes, int count);
    void Verb(unsigned char verb, unsigned char option);
    void SubNegotiation();
    int WaitSliceMs(Clock::time_point deadline);
    void CheckServer(const char* text);
    [[noreturn]] void Fail(const char* text, int error, const std::string& advice = {});
    [[noreturn]] void FailClosed(const char* text);

    NetworkAddress address_;
    int fd_ = -1;
    int lastError_ = 0;
    // Data from the printer, the telnet commands taken out.
    std::string data_;
    std::size_t taken_ = 0;
    // What the connection has not taken yet: data (escaped in RFC 2217) and telnet commands.
    std::string pending_;
    std::size_t sent_ = 0;
    // The telnet reader's state between two pieces of the stream.
    enum class Telnet { Data, Iac, Verb, Sub, SubIac } telnet_ = Telnet::Data;
    unsigned char verb_ = 0;
    std::string sub_;
    // Options agreed: ours (we WILL) and the server's (it WILL), and the requests sent.
    bool local_[256] = {};
    bool remote_[256] = {};
    bool asked_[4][256] = {};
    bool refusedComPort_ = false;
    // Open has ended: a close from now on is a lost connection, not a client turned away.
    bool opened_ = false;
    bool Negotiated() const { return opened_; }
    // The server's last answer to each com-port command (its code less 100), -1 while none came.
    long long answer_[16];
    // Bytes of the last sub-negotiation not understood, and any text the server sent at the
    // start: a server that turns the connection away often says why.
    std::string serverText_;
    long long lastHeardMs_ = 0;
    long long probeSentMs_ = -1;
};
