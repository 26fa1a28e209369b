#include "operations/PrinterProbe.h"

#include "base/Exception.h"
#include "link/CommandTable.h"
#include "link/LinkSession.h"
#include "operations/OperationHost.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <string_view>

namespace {

// What an exchange of the probe brought besides its result.
class TryWatch : public LinkObserver {
public:
    void BytesReceived(const std::uint8_t*, int count, long long) override { heard = heard || count > 0; }
    void AttemptEnded(int, AttemptEnd end, int, long long) override {
        framed = end == AttemptEnd::Nak || end == AttemptEnd::Rejected;
    }
    bool heard = false;
    bool framed = false; // the last attempt ended with a NAK or a frame that failed its checks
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

// Asks the port once at this rate (twice when something answered that was not understood).
TryOutcome AskPort(const std::string& name, int baud, bool patient, const ProbeOptions& options,
                   std::string& failure) {
    TComPort port;
    port.Port = name;
    port.BaudRate = baud;
    port.DataBits = options.DataBits;
    port.Parity = options.Parity;
    port.StopBits = options.StopBits;
    port.FlowControl = options.FlowControl;
    port.RestoreOnClose = true;
    if (!patient)
        port.Timeouts = QuickTimeouts(port, options.SlackMs);
    try {
        port.Open();
    } catch (const Exception& e) {
        failure = e.Message();
        return OpenFailure(port.LastError());
    }

    LinkSession session(&port);
    session.AttemptsPerExchange = 1;
    TryWatch watch;
    session.AddObserver(&watch);
    bool answered = false;
    try {
        for (int round = 0; round < 2; ++round) {
            session.Record().SendCommand(Cmd::ReadDateTime, "");
            // Paper out and the general error come with a good reply: the printer is here.
            const int result = session.Record().ResultCode();
            if (result == FpResult::Ok || result >= FpResult::DisplayNotConnected)
                return TryOutcome::Printer;
            if (!watch.framed)
                break;
            answered = true;
        }
    } catch (const Exception& e) {
        failure = e.Message();
        return TryOutcome::Gone;
    }
    if (answered)
        return TryOutcome::Answers;
    return watch.heard ? TryOutcome::Noise : TryOutcome::Silent;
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
    } else if (!tried.Patient) {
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
            for (PortProbe& probe : report_.Ports) {
                if (StillToAsk(probe) && (!patient || probe.Verdict != PortVerdict::NotAsked) &&
                    !Try(probe, baud, patient))
                    return false;
                ++done_;
            }
        }
        return true;
    }

    bool Try(PortProbe& probe, int baud, bool patient) {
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
        tried.Outcome = AskPort(probe.Port, baud, patient, options_, tried.Failure);
        report_.Tries.push_back(tried);
        Note(probe, tried);
        if (options_.OnTry)
            options_.OnTry(tried);
        return tried.Outcome != TryOutcome::Printer || options_.ListAll;
    }

    const ProbeOptions& options_;
    OperationHost& host_;
    ProbeReport report_;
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
