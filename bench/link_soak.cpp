// A long run of exchanges between the host's exchange record and the simulated printer, with
// faults injected at random: every result must be the one the injected faults call for, every
// request must carry the next sequence number, every good reply must be the printer's answer,
// and memory must stay flat.
//
//   link_soak [exchanges] [seed]            (default 200000 exchanges, seed from the clock)
//
// The line between the two is virtual: bytes pass at once and a read that comes up short costs
// the time-out a real port would wait, on a clock of its own. The frame code, the retries and
// the printer's session with its fault knobs are the program's own; only the kernel's tty and
// the wall clock are left out, so that a silent attempt costs 1.4 s of line time but no real
// time, and a soak of every fault at a few percent runs in seconds rather than hours.

#include "link/LinkSession.h"
#include "link/SerialPort.h"
#include "operations/FiscalMemoryDump.h"
#include "protocol/Commands.h"
#include "protocol/Requests.h"
#include "sim/PrinterSession.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <map>
#include <random>
#include <string>

namespace {

using namespace std::chrono_literals;

enum class Fault { None, Nak, Silence, WrongSequence, BadChecksum, ShortBody };
constexpr std::array<const char*, 6> FaultNames = {"none",      "NAK",          "silence",
                                                   "wrong SEQ", "bad checksum", "short body"};
constexpr int FaultKinds = 5;

// Each fault hits one attempt with this chance; a few exchanges meet a fault in every attempt,
// so that the results of exhausted retries come up too.
constexpr double FaultPerAttempt = 0.02;
constexpr double EveryAttemptFaulty = 0.01;

struct AttemptPlan {
    Fault fault = Fault::None;
    std::size_t keep = 0; // bytes of the reply that arrive, for a short body
};

// The printer's end of the line: the simulator's session on a virtual clock.
class SimulatedLine : public SerialPort {
public:
    SimulatedLine(sim::PrinterSession& session, sim::Faults& faults) : session_(session), faults_(faults) {}

    std::array<AttemptPlan, FPCommand00::Attempts> Plan{};
    int WritesThisExchange = 0;
    long long ClockMs = 0;
    // How often the printer must have run this exchange's command: once for the first frame that
    // gets past NAK and silence, and again for a repeat that comes after its retry window.
    int ExpectedRuns = 0;

    void StartExchange() {
        WritesThisExchange = 0;
        ExpectedRuns = 0;
    }

    void Open() override { open_ = true; }
    bool Connected() const override { return open_; }
    void Close() override { open_ = false; }
    void ClearBuffer(bool input, bool) override {
        if (input)
            input_.clear();
    }
    int Write(const void* buffer, int count) override {
        const AttemptPlan plan =
            WritesThisExchange < FPCommand00::Attempts ? Plan[WritesThisExchange] : AttemptPlan{};
        ++WritesThisExchange;
        if (plan.fault != Fault::Nak && plan.fault != Fault::Silence) {
            if (ExpectedRuns == 0 || Now() - lastAnswered_ >= sim::PrinterSession::RetryWindow)
                ++ExpectedRuns;
            lastAnswered_ = Now();
        }
        Arm(plan);
        const std::string reply =
            session_.Receive(std::string_view(static_cast<const char*>(buffer), count), Now());
        faults_.SetSilent(false);
        input_.insert(input_.end(), reply.begin(), reply.end());
        return count;
    }
    // Windows time-outs: the whole read may take 100 ms per byte plus 100 ms; after the first
    // byte a gap of 100 ms ends it.
    int Read(void* buffer, int count) override {
        const int got = Take(buffer, count);
        if (got < count)
            ClockMs += got == 0 ? 100LL * count + 100 : 100;
        return got;
    }
    // A read of a reply's rest waits for its first byte no longer than a one-byte read, and
    // never past untilMs.
    int ReadPart(void* buffer, int count, long long untilMs) override {
        const int got = Take(buffer, count);
        if (got < count)
            ClockMs = std::max(ClockMs, std::min(ClockMs + (got == 0 ? 200 : 100), untilMs));
        return got;
    }
    long long NowUs() const override { return ClockMs * 1000; }

private:
    // The bytes waiting, as many as asked for.
    int Take(void* buffer, int count) {
        auto* out = static_cast<char*>(buffer);
        int got = 0;
        while (got < count && !input_.empty()) {
            out[got++] = input_.front();
            input_.pop_front();
        }
        return got;
    }
    sim::PrinterSession::TimePoint Now() const {
        return sim::PrinterSession::TimePoint{} + std::chrono::milliseconds(ClockMs);
    }
    void Arm(const AttemptPlan& plan) {
        switch (plan.fault) {
        case Fault::None:
            break;
        case Fault::Nak:
            faults_.NakNext(1);
            break;
        case Fault::Silence:
            faults_.SetSilent(true);
            break;
        case Fault::WrongSequence:
            faults_.WrongSequence(1);
            break;
        case Fault::BadChecksum:
            faults_.BadChecksum(1);
            break;
        case Fault::ShortBody:
            faults_.CutShort(1, plan.keep);
            break;
        }
    }

    sim::PrinterSession& session_;
    sim::Faults& faults_;
    bool open_ = false;
    std::deque<char> input_;
    sim::PrinterSession::TimePoint lastAnswered_{};
};

// The result an exchange must end with, given what each attempt met and the printer's reply.
int ExpectedResult(const std::array<AttemptPlan, FPCommand00::Attempts>& plan,
                   const sim::StatusFlags& status) {
    int naks = 0, last = FpResult::Inconsistent;
    for (const AttemptPlan& attempt : plan) {
        switch (attempt.fault) {
        case Fault::None:
            if (status.Test(sim::status::NoPaper))
                return status.Test(sim::status::NoJournalPaper) ? FpResult::NoJournalPaper
                                                                : FpResult::NoReceiptPaper;
            if (status.Test(sim::status::GeneralError))
                return status.Test(sim::status::DisplayNotConnected) ? FpResult::DisplayNotConnected
                                                                     : FpResult::GeneralError;
            return FpResult::Ok;
        case Fault::Nak:
            if (++naks == FPCommand00::Attempts)
                return FpResult::TooManyNaks;
            break;
        case Fault::Silence:
            last = FpResult::NoAnswer;
            break;
        case Fault::ShortBody:
            last = attempt.keep == 1 ? FpResult::NoLength : FpResult::ReplyIncomplete;
            break;
        case Fault::WrongSequence:
        case Fault::BadChecksum:
            break;
        }
    }
    return last;
}

struct Command {
    int Number;
    std::string Data;
};

// A mix of what the program sends: queries, fiscal-memory blocks and display texts.
Command PickCommand(std::mt19937& random) {
    switch (std::uniform_int_distribution<int>(0, 7)(random)) {
    case 0:
        return {Cmd::ReadDateTime, ""};
    case 1:
        return {Cmd::ReadTaxNumber, ""};
    case 2:
        return {Cmd::Diagnostic, Request::Diagnostic};
    case 3:
        return {Cmd::ReadStatus, ""};
    case 4:
        return {Cmd::Articles, Request::ArticleCount};
    case 5:
        return {Cmd::ReceiptStatus, Request::ReceiptStatus};
    case 6:
        return {Cmd::ReadFiscalMemory, Request::FiscalMemoryBlock(std::uniform_int_distribution<int>(
                                           0, FiscalMemoryBlocks - 1)(random))};
    default:
        return {Cmd::DisplayLowerLine, std::string(std::uniform_int_distribution<int>(0, 20)(random), 'A')};
    }
}

AttemptPlan PickAttempt(std::mt19937& random, bool faulty, std::size_t replySize) {
    std::uniform_real_distribution<double> chance(0, 1);
    AttemptPlan plan;
    if (faulty) {
        plan.fault = static_cast<Fault>(1 + std::uniform_int_distribution<int>(0, FaultKinds - 1)(random));
    } else {
        const double roll = chance(random);
        for (int kind = 0; kind < FaultKinds; ++kind)
            if (roll >= kind * FaultPerAttempt && roll < (kind + 1) * FaultPerAttempt)
                plan.fault = static_cast<Fault>(1 + kind);
    }
    if (plan.fault == Fault::ShortBody)
        plan.keep = std::uniform_int_distribution<std::size_t>(1, replySize - 1)(random);
    return plan;
}

long ResidentKiB() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * 4;
}

int NextSequence(int sequence) {
    return sequence + 1 > 127 ? 32 : sequence + 1;
}

} // namespace

int main(int argc, char** argv) {
    const long exchanges = argc > 1 ? std::atol(argv[1]) : 200000;
    const unsigned seed =
        argc > 2 ? static_cast<unsigned>(std::atol(argv[2]))
                 : static_cast<unsigned>(std::chrono::system_clock::now().time_since_epoch().count());
    std::printf("link_soak: %ld exchanges, seed %u\n", exchanges, seed);
    std::mt19937 random(seed);

    // The printer and its twin: the twin runs each command once, directly, and so says what
    // the reply must be. A fixed host clock keeps both answers alike.
    const auto fixedClock = [] { return std::time_t{1773478800}; };
    sim::PrinterModel model(fixedClock), twin(fixedClock);
    sim::Faults faults;
    sim::PrinterSession session(model, faults);
    SimulatedLine line(session, faults);
    LinkSession link(&line);
    FPCommand00& record = link.Record();

    std::map<Fault, long> attemptsWith;
    std::map<int, long> results;
    long failures = 0, allFaulty = 0, runAgain = 0;
    int sequence = link.FrameSequence;
    const auto start = std::chrono::steady_clock::now();
    std::map<std::string, long> failuresBy;
    const auto fail = [&](long i, const char* what, long expected, long got) {
        ++failuresBy[what];
        if (++failures <= 10)
            std::printf("exchange %ld: %s: expected %ld, got %ld\n", i, what, expected, got);
    };

    for (long i = 0; i < exchanges; ++i) {
        const Command command = PickCommand(random);
        const sim::Reply expected = twin.Execute(command.Number, command.Data);
        const std::size_t replySize = expected.Data.size() + 17;
        const bool faulty = std::uniform_real_distribution<double>(0, 1)(random) < EveryAttemptFaulty;
        allFaulty += faulty;
        for (AttemptPlan& attempt : line.Plan) {
            attempt = PickAttempt(random, faulty, replySize);
            ++attemptsWith[attempt.fault];
        }
        line.StartExchange();

        record.SendCommand(command.Number, command.Data);
        sequence = NextSequence(sequence);

        const int want = ExpectedResult(line.Plan, expected.Status);
        const int got = record.ResultCode();
        ++results[got];
        if (got != want)
            fail(i, "result", want, got);
        const long runs = static_cast<long>(session.Requests().size());
        if (runs != line.ExpectedRuns)
            fail(i, "commands run", line.ExpectedRuns, runs);
        runAgain += runs > 1;
        if (!session.Requests().empty() && session.Requests().back().Sequence != sequence)
            fail(i, "sequence received", sequence, session.Requests().back().Sequence);
        if (got == FpResult::Ok || got >= 97) {
            if (record.ReplySequence() != sequence)
                fail(i, "reply sequence", sequence, record.ReplySequence());
            if (record.ReplyData() != expected.Data)
                fail(i, "reply data differs, length", static_cast<long>(expected.Data.size()),
                     static_cast<long>(record.ReplyData().size()));
            for (int b = 0; b < 6; ++b)
                if (record.StatusByte(b) != expected.Status.Byte(b))
                    fail(i, "status byte", expected.Status.Byte(b), record.StatusByte(b));
        }
        // The twin ran it; where the printer never did, run it there too so that both stay alike.
        if (runs == 0)
            model.Execute(command.Number, command.Data);
        session.ClearRequests();
        if ((i + 1) % (exchanges / 10 > 0 ? exchanges / 10 : 1) == 0)
            std::printf("  %8ld exchanges, resident %ld KiB\n", i + 1, ResidentKiB());
    }

    const double realS = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("attempts by injected fault:\n");
    for (const auto& [fault, count] : attemptsWith)
        std::printf("  %-13s %9ld\n", FaultNames[static_cast<int>(fault)], count);
    std::printf("exchanges with a fault in every attempt: %ld\n", allFaulty);
    std::printf("exchanges whose command the printer ran twice, an attempt having outlasted its %lld s "
                "retry window: %ld\n",
                static_cast<long long>(sim::PrinterSession::RetryWindow.count()), runAgain);
    std::printf("results:\n");
    for (const auto& [code, count] : results)
        std::printf("  %3d %9ld\n", code, count);
    std::printf("session: %d frames, %d answered again from the last reply, %d NAKs, %d unanswered\n",
                session.Counters().Frames, session.Counters().Retries, session.Counters().Naks,
                session.Counters().Ignored);
    for (const auto& [what, count] : failuresBy)
        std::printf("mismatch: %s: %ld\n", what.c_str(), count);
    std::printf("line time %.1f h virtual, %.1f s real; %ld mismatches\n", line.ClockMs / 3.6e6, realS,
                failures);
    return failures == 0 ? 0 : 1;
}
