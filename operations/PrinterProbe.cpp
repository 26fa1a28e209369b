#include "operations/PrinterProbe.h"

#include "base/Exception.h"
#include "link/LinkSession.h"
#include "link/NetworkPort.h"
#include "link/PortInfo.h"
#include "operations/OperationHost.h"
#include "protocol/Commands.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <map>
#include <string_view>

namespace {

// What an attempt of the probe brought besides its result: whether any byte came, whether the
// printer's side framed an answer it did not mean (NAK, a frame that failed a check), and the
// sequence number of a reply that passed every check but that one: a reply to another request.
class TryWatch : public LinkObserver {
public:
    void AttemptStarted(int, long long) override { count_ = 0; }
    void BytesReceived(const std::uint8_t* bytes, int count, long long) override {
        heard = heard || count > 0;
        const int kept = std::min(count, static_cast<int>(sizeof bytes_) - count_);
        std::memcpy(bytes_ + count_, bytes, static_cast<size_t>(kept));
        count_ += kept;
    }
    void AttemptEnded(int, AttemptEnd end, int, long long) override {
        framed = end == AttemptEnd::Nak || end == AttemptEnd::Rejected;
        otherSequence = end == AttemptEnd::Rejected ? GoodReplySequence() : -1;
    }
    bool heard = false;
    bool framed = false;    // the last attempt ended with a NAK or a frame that failed its checks
    int otherSequence = -1; // the sequence number that alone failed the last attempt's reply

private:
    // A whole reply to the clock read among the bytes of the attempt, good in every check with
    // the sequence number it carries; -1 when there is none.
    int GoodReplySequence() const {
        for (int soh = count_ - 1; soh >= 0; --soh) {
            if (bytes_[soh] != frame::SOH || soh + 1 >= count_)
                continue;
            const std::uint8_t len = bytes_[soh + 1];
            const std::uint8_t* rest = bytes_ + soh + 2;
            const int restLength = len - 28;
            unsigned received = 0;
            if (restLength >= ReplyOverhead && soh + 2 + restLength <= count_ &&
                CheckReplyRest(len, rest, restLength, rest[0], Cmd::ReadDateTime, received) ==
                    ReplyCheck::Good)
                return rest[0];
        }
        return -1;
    }
    std::uint8_t bytes_[512];
    int count_ = 0;
};

// What the search remembers of one port between its tries: the sequence numbers its exchanges
// carried and the rate each was asked at, so that a late reply names its own rate.
struct PortState {
    int lastSequence = 31;    // the first exchange carries 0x20, as every session's first does
    int rateOf[128] = {};     // by sequence number; 0: not used on this port
    std::vector<int> patient; // the rates this port was asked at patiently

    bool AskedPatientlyAt(int baud) const {
        return std::find(patient.begin(), patient.end(), baud) != patient.end();
    }
};

// The quick pass's time-outs at the port's rate: the first byte is waited for in seven
// one-byte reads, as in every exchange, which together last the wire time of the request and of
// the reply's first bytes and the slack; every later read allows twice a byte's wire time per
// byte, so a reply that has begun is read whole at any rate.
TComTimeouts QuickTimeouts(const TComPort& port, int slackMs) {
    constexpr int RequestBytes = 10, FirstReplyBytes = 2;
    const int wait = static_cast<int>(port.WireMs(RequestBytes + FirstReplyBytes)) + slackMs;
    const int perByte = std::max(1, static_cast<int>(2 * port.WireMs(10) / 10));
    const int perRead =
        std::max(perByte + 1, (wait + FPCommand00::EmptyReadsPerWait - 1) / FPCommand00::EmptyReadsPerWait);
    TComTimeouts timeouts;
    timeouts.ReadTotalMultiplier = perByte;
    timeouts.ReadTotalConstant = perRead - perByte;
    // A line that flow control holds with nothing behind it (CTS low on an empty port) must not
    // keep each try for seconds.
    timeouts.WriteTotalMultiplier = perByte;
    timeouts.WriteTotalConstant = 50;
    return timeouts;
}

TryOutcome OpenFailure(int error) {
    switch (error) {
    case EACCES:
    case EPERM:
        return TryOutcome::Denied;
    case EBUSY:
        return TryOutcome::Busy;
    case ENOENT:
    case ENODEV:
    case ENXIO:
    case EIO:
        return TryOutcome::Gone;
    default:
        return TryOutcome::Failed;
    }
}

bool PrinterReplied(const FPCommand00& record) {
    // Paper out and the general error come with a good reply: the printer is here.
    const int result = record.ResultCode();
    return result == FpResult::Ok || result >= FpResult::DisplayNotConnected;
}

// One exchange of the clock read with a sequence number this port has not had in the search.
// There are 96 numbers; a search asks a port far fewer times.
void Exchange(LinkSession& session, PortState& state, int baud) {
    session.FrameSequence = state.lastSequence;
    session.Record().SendCommand(Cmd::ReadDateTime, "");
    state.lastSequence = session.FrameSequence;
    state.rateOf[state.lastSequence] = baud;
}

// Asks the port at this rate (twice when something answered that was not understood), and once
// more to confirm a printer that answered.
void AskPort(ProbeTry& tried, const ProbeOptions& options, PortState& state) {
    const std::string device = TComPort::DevicePath(tried.Port);
    // A program that has the port open, with a lock or without, would read the replies, and its
    // own requests would meet the probe's.
    if (const PortHolder holder = HolderOf(device); holder.Pid != 0) {
        PortAccess access;
        access.Busy = true;
        access.HolderPid = holder.Pid;
        access.Holder = holder.Program;
        tried.Outcome = TryOutcome::Busy;
        tried.Failure = AccessAdvice(access);
        tried.HolderPid = holder.Pid;
        tried.Holder = holder.Program;
        return;
    }
    TComPort port;
    port.Port = tried.Port;
    port.BaudRate = tried.BaudRate;
    port.DataBits = options.DataBits;
    port.Parity = options.Parity;
    port.StopBits = options.StopBits;
    port.FlowControl = options.FlowControl;
    port.RestoreOnClose = true;
    if (!tried.Patient)
        port.Timeouts = QuickTimeouts(port, options.SlackMs);
    else
        state.patient.push_back(tried.BaudRate);
    try {
        port.Open();
    } catch (const Exception& e) {
        tried.Failure = e.Message();
        tried.Outcome = OpenFailure(port.LastError());
        return;
    }

    LinkSession session(&port);
    session.AttemptsPerExchange = 1;
    session.SetWaitHook(options.WaitHook);
    TryWatch watch;
    session.AddObserver(&watch);
    for (LinkObserver* observer : options.Observers)
        session.AddObserver(observer);
    // A reply to an earlier try of this port: the printer heard that try's rate.
    const auto late = [&] {
        const int sequence = watch.otherSequence;
        if (sequence < 32 || sequence > 127 || state.rateOf[sequence] == 0)
            return false;
        tried.Outcome = TryOutcome::Late;
        tried.HeardRate = state.rateOf[sequence];
        return true;
    };
    bool answered = false;
    try {
        for (int round = 0; round < 2; ++round) {
            Exchange(session, state, tried.BaudRate);
            if (PrinterReplied(session.Record())) {
                // The confirmation waits as the program does: a printer that answered once in the
                // quick pass's time answers again.
                port.Timeouts = TComTimeouts{};
                Exchange(session, state, tried.BaudRate);
                if (PrinterReplied(session.Record()))
                    tried.Outcome = TryOutcome::Printer;
                else if (!late())
                    tried.Outcome = TryOutcome::Answers;
                return;
            }
            if (late())
                return;
            if (!watch.framed)
                break;
            answered = true;
        }
    } catch (const Exception& e) {
        tried.Failure = e.Message();
        tried.Outcome = TryOutcome::Gone;
        return;
    }
    tried.Outcome = answered ? TryOutcome::Answers : watch.heard ? TryOutcome::Noise : TryOutcome::Silent;
}

bool OpenFailed(TryOutcome outcome) {
    return outcome == TryOutcome::Denied || outcome == TryOutcome::Busy || outcome == TryOutcome::Gone ||
           outcome == TryOutcome::Failed;
}

PortVerdict VerdictOfFailure(TryOutcome outcome) {
    switch (outcome) {
    case TryOutcome::Denied:
        return PortVerdict::Denied;
    case TryOutcome::Busy:
        return PortVerdict::Busy;
    case TryOutcome::Gone:
        return PortVerdict::Gone;
    default:
        return PortVerdict::Failed;
    }
}

void Note(PortProbe& probe, const ProbeTry& tried) {
    if (tried.Outcome == TryOutcome::Printer) {
        probe.Verdict = PortVerdict::Found;
        probe.BaudRate = tried.BaudRate;
    } else if (OpenFailed(tried.Outcome)) {
        probe.Verdict = VerdictOfFailure(tried.Outcome);
        probe.Failure = tried.Failure;
        probe.HolderPid = tried.HolderPid;
        probe.Holder = tried.Holder;
    } else if (tried.Outcome == TryOutcome::Late) {
        probe.Verdict = PortVerdict::Late;
        probe.BaudRate = tried.HeardRate;
    } else if (!tried.Patient && probe.Verdict != PortVerdict::Late) {
        ++probe.Asked;
        if (tried.Outcome != TryOutcome::Silent)
            ++probe.Heard;
        probe.Verdict = probe.Heard == probe.Asked ? PortVerdict::SomethingElse : PortVerdict::Silent;
    }
}

bool StillToAsk(const PortProbe& probe) {
    return probe.Verdict == PortVerdict::NotAsked || probe.Verdict == PortVerdict::Silent ||
           probe.Verdict == PortVerdict::SomethingElse;
}

std::string PortLabel(const std::string& port) {
    const size_t slash = port.rfind('/');
    return slash == std::string::npos ? port : port.substr(slash + 1);
}

class Search {
public:
    Search(const std::vector<std::string>& ports, const ProbeOptions& options, OperationHost& host)
        : options_(options), host_(host) {
        for (const std::string& port : ports) {
            PortProbe probe;
            probe.Port = port;
            report_.Ports.push_back(probe);
            setsRate_.push_back(SetsItsRate(port));
            // Two names of one device (ttyUSB0 and its stable name) share its sequence numbers.
            states_.push_back(&devices_[ResolvedDevice(TComPort::DevicePath(port))]);
        }
    }

    ProbeReport Run() {
        const size_t tries =
            report_.Ports.size() * (options_.BaudRates.size() + options_.PatientRates.size());
        WorkScope work(host_, "Trazenje stampaca", static_cast<int>(tries));
        if (Pass(options_.BaudRates, false) && !report_.Found())
            Pass(options_.PatientRates, true);
        return report_;
    }

private:
    // False when the search is over: stopped, or the printer found and one is enough.
    bool Pass(const std::vector<int>& rates, bool patient) {
        for (int baud : rates) {
            for (size_t i = 0; i < report_.Ports.size(); ++i) {
                PortProbe& probe = report_.Ports[i];
                // Over raw TCP the rate is the server's: one try says all a port can.
                if (!setsRate_[i] && baud != rates.front()) {
                    ++done_;
                    continue;
                }
                if (StillToAsk(probe) && (!patient || probe.Verdict != PortVerdict::NotAsked) &&
                    !Try(probe, *states_[i], baud, patient))
                    return false;
                ++done_;
            }
        }
        return true;
    }

    bool Try(PortProbe& probe, PortState& state, int baud, bool patient) {
        std::string step = PortLabel(probe.Port) + ", " + std::to_string(baud) + " bit/s";
        if (patient)
            step += ", duze cekanje";
        if (!host_.Step(step, done_)) {
            report_.Cancelled = true;
            return false;
        }
        ProbeTry tried;
        tried.Port = probe.Port;
        tried.BaudRate = baud;
        tried.Patient = patient;
        AskPort(tried, options_, state);
        report_.Tries.push_back(tried);
        Note(probe, tried);
        if (options_.OnTry)
            options_.OnTry(tried);
        // The printer heard that rate and answered after the try had stopped waiting: asked there
        // again, waiting as the program does.
        if (tried.Outcome == TryOutcome::Late && !state.AskedPatientlyAt(tried.HeardRate))
            return Try(probe, state, tried.HeardRate, true);
        return probe.Verdict != PortVerdict::Found || options_.ListAll;
    }

    const ProbeOptions& options_;
    OperationHost& host_;
    ProbeReport report_;
    std::map<std::string, PortState> devices_;
    std::vector<PortState*> states_; // by port, into devices_
    std::vector<bool> setsRate_;     // by port: false behind a raw TCP server
    int done_ = 0;
};

} // namespace

std::vector<int> ProbeOptions::QuickRates() {
    return {19200, 9600, 14400, 38400, 56000, 57600, 115200, 128000, 256000, 4800, 2400, 1200, 600, 300, 110};
}

const PortProbe* ProbeReport::Found() const {
    for (const PortProbe& probe : Ports)
        if (probe.Verdict == PortVerdict::Found)
            return &probe;
    return nullptr;
}

ProbeReport FindPrinter(const std::vector<std::string>& ports, const ProbeOptions& options,
                        OperationHost& host) {
    return Search(ports, options, host).Run();
}

namespace {

constexpr std::string_view SerialPrefixes[] = {"ttyS", "ttyUSB", "ttyACM", "ttyAMA", "rfcomm"};

// The prefix's index and the number after it; false for a name that is not a serial device.
bool SerialName(std::string_view name, size_t& prefix, unsigned long& number) {
    for (prefix = 0; prefix < std::size(SerialPrefixes); ++prefix) {
        const std::string_view p = SerialPrefixes[prefix];
        if (name.size() > p.size() && name.substr(0, p.size()) == p && name.size() - p.size() <= 6 &&
            name.substr(p.size()).find_first_not_of("0123456789") == std::string_view::npos) {
            number = std::stoul(std::string(name.substr(p.size())));
            return true;
        }
    }
    return false;
}

} // namespace

std::vector<std::string> SerialDevices(const std::string& folder) {
    struct Device {
        size_t prefix;
        unsigned long number;
        std::string path;
    };
    std::vector<Device> devices;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        Device device;
        if (SerialName(entry.path().filename().string(), device.prefix, device.number)) {
            device.path = entry.path().string();
            devices.push_back(device);
        }
    }
    std::sort(devices.begin(), devices.end(), [](const Device& a, const Device& b) {
        return a.prefix != b.prefix ? a.prefix < b.prefix : a.number < b.number;
    });
    std::vector<std::string> paths;
    for (const Device& device : devices)
        paths.push_back(device.path);
    return paths;
}

const char* TryOutcomeWord(TryOutcome outcome) {
    switch (outcome) {
    case TryOutcome::Printer:
        return "printer";
    case TryOutcome::Answers:
        return "answers";
    case TryOutcome::Late:
        return "late";
    case TryOutcome::Noise:
        return "noise";
    case TryOutcome::Silent:
        return "silent";
    case TryOutcome::Denied:
        return "denied";
    case TryOutcome::Busy:
        return "busy";
    case TryOutcome::Gone:
        return "gone";
    case TryOutcome::Failed:
        return "failed";
    }
    return "";
}
