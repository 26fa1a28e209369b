#pragma once

#include "link/LineWait.h"
#include "link/TComPort.h"

class LinkObserver;
#include <functional>
#include <string>
#include <vector>

class OperationHost;

// Looking for the printer: which serial port it hangs on and at which rate it talks. Each port
// is asked with the clock read (command 62, which changes nothing in the printer) over a session
// and a port of the probe's own, so the program's session and port are never touched, and each
// port is left as it was found: its settings put back (the driver's own, every rate included),
// closed. A port that another program holds (PortHolder) is never asked: that program would read
// the replies.
//
// Every exchange on a port carries a sequence number that no earlier exchange of the search on
// that port carried, and a reply counts only when it carries the number of the request it
// answers: a reply that comes after its try has given up, and meets a later try at another rate,
// names the rate it was asked at, never the later one. A printer that answers is asked once more
// at that rate, with a new number, before it counts as found.
//
// The quick pass asks every port at one rate before it goes to the next, most likely rate first,
// with one attempt whose wait for the first byte is the frames' wire time and a few tens of
// milliseconds more. A port whose reply comes late is asked at once again at the rate that reply
// names, with an attempt of the program's own (1.4 s of silence); if that is late too, the port
// is reported as answering late at that rate. Only when the quick pass finds nothing, the patient
// pass asks each other port that opened once more at 19200 and 9600 with such an attempt, for a
// slow link. No Qt.

// What one try (a port at a rate) brought.
enum class TryOutcome {
    Printer, // a good reply: the printer is here at this rate
    Answers, // NAK or a broken frame, twice, or a reply that a second exchange did not confirm:
             // something answers here, not understood
    Late,    // a good reply, but to an earlier try (its sequence number): HeardRate is that try's
             // rate
    Noise,   // bytes, but no frame
    Silent,  // nothing
    Denied,  // the port may not be opened by this user
    Busy,    // another program holds the port
    Gone,    // there is no such device (any more), or it failed while asked
    Failed,  // the port could not be set up
};

struct ProbeTry {
    std::string Port;
    int BaudRate = 0;
    bool Patient = false;
    TryOutcome Outcome = TryOutcome::Silent;
    // Denied, Busy, Gone, Failed: the port's error text, for Denied with the group that grants
    // access, for Busy the program that holds the port.
    std::string Failure;
    // Late: the rate of the try whose sequence number the late reply carried, the rate the
    // printer heard.
    int HeardRate = 0;
    // Busy: the process that holds the port, where the system shows it (0: not shown).
    int HolderPid = 0;
    std::string Holder;
};

// What a port came to in the whole search.
enum class PortVerdict {
    Found,         // the printer answered
    SomethingElse, // something answered at every rate of the quick pass, never as the printer
    Late,          // good replies came, but never to the try that asked, even when asked patiently
    Silent,        // nothing found (silence, or noise at some rates only)
    Denied,
    Busy,
    Gone,
    Failed,
    NotAsked, // the search ended (found, or stopped) before this port was asked
};

struct PortProbe {
    std::string Port;
    PortVerdict Verdict = PortVerdict::NotAsked;
    int BaudRate = 0;    // Found: the rate the printer answered at; Late: the rate it heard
    std::string Failure; // Denied, Busy, Gone, Failed: as the try said it
    int HolderPid = 0;   // Busy: as the try said it
    std::string Holder;
    int Asked = 0; // tries of the quick pass
    int Heard = 0; // of them, those that brought any bytes
};

struct ProbeOptions {
    // The quick pass's rates in the order tried.
    std::vector<int> BaudRates = QuickRates();
    // The patient pass's rates, when the quick pass found nothing.
    std::vector<int> PatientRates = {19200, 9600};
    // Go on after the first printer found, to list every one.
    bool ListAll = false;
    // How much longer than the wire time of the request and of the reply's first bytes the quick
    // pass waits for the first byte: the printer's time to answer, an adapter's latency.
    int SlackMs = 40;
    // The line's framing and flow control for every port asked.
    int DataBits = 8;
    TParityBits Parity = TParityBits::prNone;
    TStopBits StopBits = TStopBits::sbOneStopBit;
    TComFlowControl FlowControl;
    // Told of every try as it ends (a line on the terminal).
    std::function<void(const ProbeTry&)> OnTry;
    // Told of everything that crosses the line in every exchange of the search (a capture), in
    // the order of the tries.
    std::vector<LinkObserver*> Observers;
    // Run between the slices of every wait of the search (the windows keep painted); none waits
    // in one poll.
    LineWait::Hook WaitHook = nullptr;

    // 19200, then the rates of the setup dialog's list from 9600 up, then the slow ones.
    static std::vector<int> QuickRates();
};

struct ProbeReport {
    // The ports in the order given.
    std::vector<PortProbe> Ports;
    std::vector<ProbeTry> Tries;
    // The technician stopped the search before it had asked everything.
    bool Cancelled = false;
    // The first port where the printer was found; nullptr when none was.
    const PortProbe* Found() const;
};

// Asks the ports for the printer. The host shows the progress (a step per try: the port and the
// rate) and may stop the search between two tries. A port that cannot be opened is reported with
// its reason and not asked again.
ProbeReport FindPrinter(const std::vector<std::string>& ports, const ProbeOptions& options,
                        OperationHost& host);

// The serial devices in folder by their names (ttyS*, ttyUSB*, ttyACM*, ttyAMA*, rfcomm*), as
// device paths in natural order: ttyS2 before ttyS10.
std::vector<std::string> SerialDevices(const std::string& folder = "/dev");

// One word for the command line: printer, answers, late, noise, silent, denied, busy, gone,
// failed.
const char* TryOutcomeWord(TryOutcome outcome);
