#pragma once
// The printer's side of the serial conversation, without the serial line: bytes from the
// host go in, the bytes the printer sends back come out. Checks and frames requests, runs
// them on the model, answers a repeated request from the last reply, keeps the request log
// and applies the fault knobs.

#include "sim/Faults.h"
#include "sim/PrinterModel.h"
#include "sim/RequestReader.h"

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sim {

struct Request {
    int Command = 0;
    std::string Data;
    int Sequence = 0;
    bool operator==(const Request&) const = default;
};

struct SessionCounters {
    int Frames = 0;  // well-formed request frames received
    int Retries = 0; // frames answered again from the last reply, not run twice
    int Naks = 0;    // NAKs sent, for broken frames and by the knobs
    int Ignored = 0; // frames left unanswered by the knobs
};

class PrinterSession {
public:
    using TimePoint = std::chrono::steady_clock::time_point;
    // A request that repeats the last one byte for byte within this time is the host's
    // retry; later it is a new request (a new host process starts again at SEQ 0x20).
    static constexpr std::chrono::seconds RetryWindow{10};

    PrinterSession(PrinterModel& model, Faults& faults);

    // Takes bytes from the host; returns the bytes to send back.
    std::string Receive(std::string_view bytes, TimePoint now);
    // Gives up on a frame that stopped arriving; call when Deadline() has passed.
    std::string Tick(TimePoint now);
    std::optional<TimePoint> Deadline() const { return reader_.Deadline(); }

    const std::vector<Request>& Requests() const { return requests_; }
    void ClearRequests() { requests_.clear(); }
    const SessionCounters& Counters() const { return counters_; }
    // Makes the next request run even when it repeats the last one.
    void ForgetLastReply() { lastFrame_.clear(); }

private:
    std::string Answer(const std::string& frame, TimePoint now);
    std::string Nak();

    PrinterModel& model_;
    Faults& faults_;
    RequestReader reader_;
    std::vector<Request> requests_;
    SessionCounters counters_;
    std::string lastFrame_;
    std::string lastReply_;
    TimePoint lastAt_{};
};

} // namespace sim
