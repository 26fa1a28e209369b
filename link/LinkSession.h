#pragma once

#include "link/LinkObserver.h"
#include "link/P00_fpcommand.h"
#include "link/P00_fpsend.h"

#include <cstdint>
#include <string>
#include <vector>

class SerialPort;

// One link to one printer: the port it goes through, the sequence count, the frame and field
// buffers, the exchange record, and the observers told of every byte. Exchanges run through
// the record (Record().SendCommand), one at a time, on the caller's thread. The program has one
// session for its printer (ProgramLink); another may be opened on another port (a probe, a
// tool) without touching it. No Qt.
class LinkSession {
public:
    explicit LinkSession(SerialPort* port = nullptr);
    LinkSession(const LinkSession&) = delete;
    LinkSession& operator=(const LinkSession&) = delete;

    SerialPort* Port() const { return port_; }
    void SetPort(SerialPort* port) { port_ = port; }
    // The slot itself, for the program's name for its port (PrinterPort).
    SerialPort*& PortSlot() { return port_; }

    FPCommand00& Record() { return record_; }
    const FPCommand00& Record() const { return record_; }

    // Observers are told in the order they were added. Adding or removing one while an
    // exchange runs is not allowed. With none, an exchange costs nothing for them: no clock
    // read, no call.
    void AddObserver(LinkObserver* observer);
    void RemoveObserver(LinkObserver* observer);
    bool Observed() const { return !observers_.empty(); }

    // The exchange log: failed exchanges appended to the file, one line each; an empty name
    // (or a single blank) keeps none. The log is one of the session's observers while it writes.
    void SetLogFile(const std::string& fileName);

    // Advanced once per transfer that passes the command range check; the first frame carries
    // 0x20. Public so that a test can start a session where the program starts.
    int FrameSequence = 31;

    // Attempts an exchange makes before it gives up; four unless set. A probe that only asks
    // whether anything answers makes one, so a silent port costs one wait, not four. With one
    // attempt a NAK ends the exchange at once (result 4).
    int AttemptsPerExchange = FPCommand00::Attempts;

private:
    friend class FPCommand00;

    // Steps of one exchange of the record's command, writing its outcome into the record.
    void TransferFrame();
    enum class Attempt { Done, Retry, Abort };
    Attempt RunAttempt(int attempt, int& nakCount, int& signsOfLife);
    enum class Wait { Started, Silent, Stray };
    Wait WaitForReplyStart(std::uint8_t& byte, int& signsOfLife);
    bool ReadLength();
    bool ReadRest(int rest);
    bool AcceptReply(int rest);
    Attempt EndAttempt(int attempt, AttemptEnd end, Attempt next);
    // A read of the port, told to the observers.
    int Read(std::uint8_t* bytes, int count);
    int ReadPart(std::uint8_t* bytes, int count, long long untilMs);
    long long Now() const;
    // Calls tell(observer, now) for each observer; without observers it reads no clock.
    template <class F> void Tell(F tell) {
        if (observers_.empty())
            return;
        const long long us = Now();
        for (LinkObserver* observer : observers_)
            tell(*observer, us);
    }

    void ExchangeStarted();
    void ExchangeEnded();

    SerialPort* port_;
    int frameLength_ = 0;
    // The request, formatted once per exchange and written as it is by every attempt.
    std::uint8_t FrameBuffer[FrameCapacity];
    // The reply after its LEN byte.
    std::uint8_t replyBuffer_[FrameCapacity];
    TFieldBuffer FieldBuffer;
    // Sequence byte of the reply whose data FieldBuffer holds split; -1 when none.
    int FieldSequence = 0;
    std::vector<LinkObserver*> observers_;
    FPCommand00 record_{*this};
};

// The program's one session with its printer.
LinkSession& ProgramLink();

// The port of the program's session; the main window sets it once at start.
extern SerialPort*& PrinterPort;
