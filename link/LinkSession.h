#pragma once

#include "link/LineWait.h"
#include "link/LinkObserver.h"
#include "link/P00_fpcommand.h"
#include "link/P00_fpsend.h"
#include "link/P00_log.h"

#include <cstdint>
#include <string>
#include <vector>

class SerialPort;

// One link to one printer: the port it goes through, the hook its waits run, the sequence count,
// the frame buffers, the exchange record, the exchange log and the observers told of every byte.
// Exchanges run through the record (Record().SendCommand), one at a time, on the caller's thread.
// The program has one session for its printer (ProgramLink); another may be opened on another
// port (a probe, a tool) without touching it. No Qt.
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
    const Log& ExchangeLog() const { return log_; }

    // What the port runs between the slices of a wait while this session's exchange waits (the
    // windows keep painted); nullptr, the default, waits without slices. The port has it only
    // for the exchange, so another session's waits never run it.
    void SetWaitHook(LineWait::Hook hook) { waitHook_ = hook; }
    LineWait::Hook WaitHook() const { return waitHook_; }

    // Whether an exchange is under way; a hook or an observer that tries to start another while
    // one waits is refused (Exception), since the buffers and the sequence count serve one.
    bool ExchangeUnderWay() const { return busy_; }
    void RefuseWhileBusy() const;

    // Runs one exchange of record's request (its command and data as it holds them) and writes
    // what came of it into outcome: opens the port if needed, sends the frame with its retries,
    // derives 97..100 from the status flags. The observers are told of it through record.
    // FPCommand00::SendCommand is the caller; serial port errors leave as Exception, with the
    // port's message kept in outcome.PortFailure.
    void Exchange(const FPCommand00& record, ExchangeOutcome& outcome);

    // Advanced once per transfer that passes the command range check; the first frame carries
    // 0x20. Public so that a test can start a session where the program starts.
    int FrameSequence = 31;

    // Attempts an exchange makes before it gives up; four unless set. A probe that only asks
    // whether anything answers makes one, so a silent port costs one wait, not four. With one
    // attempt a NAK ends the exchange at once (result 4).
    int AttemptsPerExchange = FPCommand00::Attempts;

private:
    // Steps of one exchange, writing what came of it into out.
    void TransferFrame(int command, std::string_view data, int dataLength, ExchangeOutcome& out);
    enum class Attempt { Done, Retry, Abort };
    Attempt RunAttempt(int attempt, int& nakCount, int& signsOfLife, ExchangeOutcome& out);
    enum class Wait { Started, Silent, Stray };
    Wait WaitForReplyStart(std::uint8_t& byte, int& signsOfLife);
    bool ReadLength(std::uint8_t& length);
    bool ReadRest(int rest);
    bool AcceptReply(int rest, ExchangeOutcome& out);
    Attempt EndAttempt(int attempt, AttemptEnd end, int result, Attempt next);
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

    SerialPort* port_;
    LineWait::Hook waitHook_ = nullptr;
    bool busy_ = false;
    int frameLength_ = 0;
    // The request, formatted once per exchange and written as it is by every attempt.
    std::uint8_t FrameBuffer[FrameCapacity];
    // The reply after its LEN byte.
    std::uint8_t replyBuffer_[FrameCapacity];
    std::vector<LinkObserver*> observers_;
    Log log_;
    FPCommand00 record_{*this};
};

// The program's one session with its printer.
LinkSession& ProgramLink();

// The port of the program's session; the main window sets it once at start.
extern SerialPort*& PrinterPort;
