// The search for the printer against the simulated printer, a line where nothing answers, a
// port held by another program and ports that do not exist.
#include "operations/PrinterProbe.h"
#include "link/LineSpeed.h"
#include "link/LinkSession.h"
#include "link/TComPort.h"
#include "operations/OperationHost.h"
#include "sim/PtyPrinter.h"

#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <poll.h>
#include <set>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

// Records the steps and stops the search before the step numbered stopAt (-1: never).
class RecordingHost : public OperationHost {
public:
    void BeginWork(const std::string& title, int total) override {
        this->title = title;
        this->total = total;
    }
    bool Step(const std::string& step, int done) override {
        if (static_cast<int>(steps.size()) == stopAt)
            return false;
        steps.push_back(step);
        lastDone = done;
        return true;
    }
    void EndWork() override { ended = true; }
    bool PaperOut() override { return false; }
    void ShowFailure(const std::string&) override {}
    void PrinterLost(const std::string&) override {}
    bool Ending() const override { return false; }
    void RestateEnd(const std::string&) override {}

    std::string title;
    int total = -1;
    int lastDone = -1;
    int stopAt = -1;
    bool ended = false;
    std::vector<std::string> steps;
};

// A serial line with nothing on the other end: what is written goes nowhere, nothing comes back.
class EmptyLine {
public:
    EmptyLine() {
        master_ = posix_openpt(O_RDWR | O_NOCTTY);
        if (master_ >= 0 && grantpt(master_) == 0 && unlockpt(master_) == 0)
            path_ = ptsname(master_);
    }
    ~EmptyLine() {
        if (master_ >= 0)
            close(master_);
    }
    const std::string& Path() const { return path_; }

private:
    int master_ = -1;
    std::string path_;
};

std::string Name(const std::string& path) {
    return path.substr(path.rfind('/') + 1);
}

std::vector<std::string> Lines(const ProbeReport& report) {
    std::vector<std::string> lines;
    for (const ProbeTry& t : report.Tries)
        lines.push_back(Name(t.Port) + " " + std::to_string(t.BaudRate) + (t.Patient ? " patient " : " ") +
                        TryOutcomeWord(t.Outcome));
    return lines;
}

long long MsSince(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

class PrinterProbeTest : public ::testing::Test {
protected:
    ProbeReport Find(const std::vector<std::string>& ports) { return FindPrinter(ports, options, host); }

    sim::PtyPrinter printer;
    EmptyLine empty[3];
    ProbeOptions options;
    RecordingHost host;
};

TEST_F(PrinterProbeTest, FindsThePrinterAt9600OnTheLastOfFourPortsWithoutTouchingTheProgramsLink) {
    printer.SetLineRate(9600);
    printer.SetBaudRate(9600); // the bytes take their wire time
    const int programSequence = ProgramLink().FrameSequence;
    SerialPort* programPort = ProgramLink().Port();
    const std::string e0 = Name(empty[0].Path()), e1 = Name(empty[1].Path()), e2 = Name(empty[2].Path()),
                      p = Name(printer.DevicePath());

    const ProbeReport report =
        Find({empty[0].Path(), empty[1].Path(), empty[2].Path(), printer.DevicePath()});

    ASSERT_NE(report.Found(), nullptr);
    EXPECT_EQ(report.Found()->Port, printer.DevicePath());
    EXPECT_EQ(report.Found()->BaudRate, 9600);
    EXPECT_EQ(Lines(report),
              (std::vector<std::string>{e0 + " 19200 silent", e1 + " 19200 silent", e2 + " 19200 silent",
                                        p + " 19200 silent", e0 + " 9600 silent", e1 + " 9600 silent",
                                        e2 + " 9600 silent", p + " 9600 printer"}));
    // The printer heard the clock read at its rate, and once more to confirm it, each time with a
    // sequence number of its own; the clock read changes nothing.
    ASSERT_EQ(printer.Requests().size(), 2u);
    EXPECT_EQ(printer.Requests()[0].Command, 62);
    EXPECT_EQ(printer.Requests()[1].Command, 62);
    EXPECT_NE(printer.Requests()[0].Sequence, printer.Requests()[1].Sequence);
    EXPECT_EQ(host.title, "Trazenje stampaca");
    EXPECT_EQ(host.steps.at(0), e0 + ", 19200 bit/s");
    EXPECT_EQ(host.steps.back(), p + ", 9600 bit/s");
    EXPECT_EQ(host.lastDone, 7);
    EXPECT_EQ(host.total, 4 * static_cast<int>(options.BaudRates.size() + options.PatientRates.size()));
    EXPECT_TRUE(host.ended);
    EXPECT_EQ(report.Ports[0].Verdict, PortVerdict::Silent);
    EXPECT_EQ(ProgramLink().FrameSequence, programSequence);
    EXPECT_EQ(ProgramLink().Port(), programPort);
}

TEST_F(PrinterProbeTest, AnEmptyPortGetsTheQuickWaitNotThePatientOneAt19200And9600) {
    options.BaudRates = {19200, 9600};
    options.PatientRates = {};
    const auto start = Clock::now();
    const ProbeReport report = Find({empty[0].Path()});
    const long long ms = MsSince(start);
    EXPECT_EQ(Lines(report), (std::vector<std::string>{Name(empty[0].Path()) + " 19200 silent",
                                                       Name(empty[0].Path()) + " 9600 silent"}));
    // The quick pass waits the wire time and the slack, never the patient 1.4 s of a try: two
    // patient tries would take 2.8 s. The bound leaves room for a loaded machine and for the look
    // at the port's holders; README.md gives the figure measured by hand.
    EXPECT_LT(ms, 1000);
    // The wait is the wire time and the slack, not less: a printer gets its time to answer.
    EXPECT_GE(ms, 2 * options.SlackMs);
}

TEST_F(PrinterProbeTest, NothingFoundInTheQuickPassGoesOnPatientlyAt19200And9600) {
    options.BaudRates = {19200, 38400};
    const std::string e = Name(empty[0].Path());
    const auto start = Clock::now();
    const ProbeReport report = Find({empty[0].Path(), "/dev/danovik-no-such-port"});
    const long long ms = MsSince(start);
    EXPECT_EQ(report.Found(), nullptr);
    EXPECT_FALSE(report.Cancelled);
    // The missing port is reported once and never asked again.
    EXPECT_EQ(Lines(report), (std::vector<std::string>{e + " 19200 silent", "danovik-no-such-port 19200 gone",
                                                       e + " 38400 silent", e + " 19200 patient silent",
                                                       e + " 9600 patient silent"}));
    EXPECT_EQ(report.Ports[1].Verdict, PortVerdict::Gone);
    EXPECT_NE(report.Ports[1].Failure.find("Unable to open com port"), std::string::npos)
        << report.Ports[1].Failure;
    EXPECT_EQ(host.steps.at(3), e + ", 19200 bit/s, duze cekanje");
    // Each patient try waits as the program's silent attempt does, 1.4 s.
    EXPECT_GE(ms, 2800);
    EXPECT_LT(ms, 3600);
}

int searchHookCalls = 0;
void CountSearchWait() {
    ++searchHookCalls;
}

// The setup dialog hands the search the windows' hook, so that they stay painted while a port
// is waited for; the search's sessions run it between the slices of their waits.
TEST_F(PrinterProbeTest, TheSearchRunsTheHookItIsHandedInItsWaits) {
    options.BaudRates = {19200};
    options.PatientRates = {19200};
    options.WaitHook = &CountSearchWait;
    searchHookCalls = 0;
    const ProbeReport report = Find({empty[0].Path()});
    ASSERT_EQ(report.Tries.size(), 2u);
    // The patient try alone makes seven empty reads of 200 ms, each several slices.
    EXPECT_GE(searchHookCalls, 2 * FPCommand00::EmptyReadsPerWait);
}

TEST_F(PrinterProbeTest, APrinterThatOnlyRefusesIsAskedTwiceAtEachRateAndIsSomethingElse) {
    printer.faults().NakAfter(0);
    options.BaudRates = {19200, 9600};
    options.PatientRates = {};
    const ProbeReport report = Find({printer.DevicePath()});
    EXPECT_EQ(report.Found(), nullptr);
    const std::string p = Name(printer.DevicePath());
    EXPECT_EQ(Lines(report), (std::vector<std::string>{p + " 19200 answers", p + " 9600 answers"}));
    EXPECT_EQ(printer.Counters().Naks, 4);
    EXPECT_EQ(report.Ports[0].Verdict, PortVerdict::SomethingElse);
}

TEST_F(PrinterProbeTest, ADeviceThatAnswersGarbageAtEveryRateIsSomethingElse) {
    printer.faults().BabbleAfter(0);
    options.BaudRates = {19200, 9600};
    options.PatientRates = {};
    const ProbeReport report = Find({printer.DevicePath()});
    EXPECT_EQ(Lines(report), (std::vector<std::string>{Name(printer.DevicePath()) + " 19200 noise",
                                                       Name(printer.DevicePath()) + " 9600 noise"}));
    EXPECT_EQ(report.Ports[0].Verdict, PortVerdict::SomethingElse);
}

TEST_F(PrinterProbeTest, APortHeldByAnotherProgramIsReportedBusyAndNotAskedAgain) {
    TComPort holder;
    holder.Port = printer.DevicePath();
    holder.Open();
    options.PatientRates = {};
    const ProbeReport report = Find({printer.DevicePath()});
    EXPECT_EQ(Lines(report), (std::vector<std::string>{Name(printer.DevicePath()) + " 19200 busy"}));
    EXPECT_EQ(report.Ports[0].Verdict, PortVerdict::Busy);
    EXPECT_NE(report.Ports[0].Failure.find("Unable to open com port"), std::string::npos);
    EXPECT_TRUE(printer.Requests().empty());
}

// Another program that has the port open without a lock, as a cash-register program reading the
// line: a process of its own that has only the port open, and counts what it reads there.
class Reader {
public:
    explicit Reader(const std::string& path) {
        int ready[2];
        if (::pipe(ready) != 0 || ::pipe(stop_) != 0 || ::pipe(count_) != 0)
            return;
        pid_ = ::fork();
        if (pid_ == 0) {
            // Nothing of the test process's but its own pipes: no pseudo-terminal master.
            for (int fd = 3; fd < 1024; ++fd)
                if (fd != ready[1] && fd != stop_[0] && fd != count_[1])
                    ::close(fd);
            ::prctl(PR_SET_NAME, "kasa");
            const int port = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
            const char answer = port >= 0 ? 'y' : 'n';
            (void)!::write(ready[1], &answer, 1);
            long received = 0;
            for (;;) {
                pollfd fds[2] = {{port, POLLIN, 0}, {stop_[0], POLLIN, 0}};
                if (::poll(fds, 2, -1) < 0 || (fds[1].revents != 0))
                    break;
                char bytes[256];
                const ssize_t n = ::read(port, bytes, sizeof bytes);
                if (n > 0)
                    received += n;
            }
            (void)!::write(count_[1], &received, sizeof received);
            ::_exit(0);
        }
        ::close(ready[1]);
        ::close(stop_[0]);
        ::close(count_[1]);
        char answer = 'n';
        open_ = ::read(ready[0], &answer, 1) == 1 && answer == 'y';
        ::close(ready[0]);
    }
    ~Reader() { Received(); }
    bool Open() const { return open_; }
    pid_t Pid() const { return pid_; }
    // Stops it; the bytes it read from the port.
    long Received() {
        if (pid_ > 0) {
            ::close(stop_[1]);
            if (::read(count_[0], &received_, sizeof received_) != sizeof received_)
                received_ = -1;
            ::close(count_[0]);
            ::waitpid(pid_, nullptr, 0);
            pid_ = -1;
        }
        return received_;
    }

private:
    pid_t pid_ = -1;
    int stop_[2] = {-1, -1};
    int count_[2] = {-1, -1};
    bool open_ = false;
    long received_ = -1;
};

TEST_F(PrinterProbeTest, APortAnotherProgramHasOpenWithoutALockIsBusyWithItsNameAndNeverAsked) {
    Reader reader(printer.DevicePath());
    ASSERT_TRUE(reader.Open());
    const pid_t pid = reader.Pid();
    const ProbeReport report = Find({printer.DevicePath()});
    EXPECT_EQ(Lines(report), (std::vector<std::string>{Name(printer.DevicePath()) + " 19200 busy"}));
    EXPECT_EQ(report.Ports[0].Verdict, PortVerdict::Busy);
    EXPECT_EQ(report.Ports[0].Holder, "kasa");
    EXPECT_EQ(report.Ports[0].HolderPid, pid);
    EXPECT_EQ(report.Ports[0].Failure, "Port je zauzet: koristi ga program kasa (PID " + std::to_string(pid) +
                                           "); zatvorite taj program, pa pokusajte ponovo.");
    EXPECT_EQ(reader.Received(), 0) << "the other program read nothing of the search";
    EXPECT_TRUE(printer.Requests().empty());
    // Once it has gone, the port is asked.
    EXPECT_EQ(Find({printer.DevicePath()}).Ports[0].Verdict, PortVerdict::Found);
}

// A printer that hears only 19200 bit/s and answers late: a late reply meets a later try at
// another rate, but carries the sequence number of the try that asked.
TEST_F(PrinterProbeTest,
       APrinterThatAnswersLateIsFoundAtTheRateItHeardOrSaidToAnswerLateThereNeverAtAnother) {
    printer.SetLineRate(19200);
    // The rates a late reply was once taken for (9600, 57600, 300) among others, in the search's
    // order.
    options.BaudRates = {19200, 9600, 38400, 57600, 115200, 2400, 1200, 600, 300};
    for (int delayMs : {50, 300, 1000, 1700}) {
        printer.SetReplyDelay(std::chrono::milliseconds(delayMs));
        const ProbeReport report = Find({printer.DevicePath()});
        const PortProbe& port = report.Ports[0];
        // Within the program's own wait (1.4 s) the printer is found; beyond it, it answers late.
        if (delayMs < 1400)
            EXPECT_EQ(port.Verdict, PortVerdict::Found) << delayMs << " ms";
        else
            EXPECT_EQ(port.Verdict, PortVerdict::Late) << delayMs << " ms";
        EXPECT_EQ(port.BaudRate, 19200) << delayMs << " ms";
        for (const ProbeTry& t : report.Tries) {
            if (t.Outcome == TryOutcome::Printer)
                EXPECT_EQ(t.BaudRate, 19200) << delayMs << " ms";
            if (t.Outcome == TryOutcome::Late)
                EXPECT_EQ(t.HeardRate, 19200) << delayMs << " ms";
        }
        // Every request the printer ran had a sequence number of its own.
        std::set<int> sequences;
        for (const sim::Request& r : printer.Requests())
            EXPECT_TRUE(sequences.insert(r.Sequence).second) << delayMs << " ms: " << r.Sequence;
        printer.ClearRequests();
        // The late replies of this search must not meet the next.
        std::this_thread::sleep_for(std::chrono::milliseconds(delayMs + 100));
    }
}

TEST_F(PrinterProbeTest, StoppingBetweenTwoTriesAsksNothingMore) {
    host.stopAt = 1;
    const ProbeReport report = Find({empty[0].Path(), printer.DevicePath()});
    EXPECT_TRUE(report.Cancelled);
    EXPECT_EQ(report.Found(), nullptr);
    EXPECT_EQ(report.Tries.size(), 1u);
    EXPECT_EQ(report.Ports[1].Verdict, PortVerdict::NotAsked);
    EXPECT_TRUE(printer.Requests().empty());
    EXPECT_TRUE(host.ended);
}

TEST_F(PrinterProbeTest, ListingAllFindsEveryPrinterEachAtItsRate) {
    sim::PtyPrinter second;
    second.SetLineRate(9600);
    options.ListAll = true;
    options.BaudRates = {19200, 9600};
    const ProbeReport report = Find({second.DevicePath(), printer.DevicePath()});
    EXPECT_EQ(report.Ports[0].Verdict, PortVerdict::Found);
    EXPECT_EQ(report.Ports[0].BaudRate, 9600);
    EXPECT_EQ(report.Ports[1].Verdict, PortVerdict::Found);
    EXPECT_EQ(report.Ports[1].BaudRate, 19200);
    EXPECT_EQ(report.Tries.size(), 3u) << "a port found is not asked again";
}

TEST_F(PrinterProbeTest, TwoNamesOfOneDeviceNeverCarryTheSameSequenceNumber) {
    printer.SetLineRate(9600);
    char folder[] = "/tmp/danovik-by-id-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string stable = std::string(folder) + "/usb-Danovik-if00-port0";
    std::filesystem::create_symlink(printer.DevicePath(), stable);
    options.ListAll = true;
    options.BaudRates = {19200, 9600};
    const ProbeReport report = Find({printer.DevicePath(), stable});
    std::filesystem::remove_all(folder);
    EXPECT_EQ(report.Ports[0].BaudRate, 9600);
    EXPECT_EQ(report.Ports[1].BaudRate, 9600);
    ASSERT_EQ(printer.Requests().size(), 4u);
    std::set<int> sequences;
    for (const sim::Request& r : printer.Requests())
        EXPECT_TRUE(sequences.insert(r.Sequence).second) << r.Sequence;
}

TEST_F(PrinterProbeTest, EveryPortIsLeftWithTheSettingsItHadItsRateIncluded) {
    const int slave = open(empty[0].Path().c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(slave, 0);
    options.BaudRates = {19200, 115200, 14400};
    options.PatientRates = {};
    // A classic rate, and rates that only the driver's own settings carry (termios2).
    for (int rate : {2400, 14400, 250000}) {
        termios before{};
        ASSERT_EQ(tcgetattr(slave, &before), 0);
        before.c_lflag |= ECHO;
        ASSERT_EQ(tcsetattr(slave, TCSANOW, &before), 0);
        ASSERT_TRUE(SetArbitraryLineSpeed(slave, rate));
        ASSERT_EQ(tcgetattr(slave, &before), 0);
        ASSERT_EQ(CurrentLineSpeed(slave), rate);
        Find({empty[0].Path()});
        termios after{};
        ASSERT_EQ(tcgetattr(slave, &after), 0);
        EXPECT_EQ(CurrentLineSpeed(slave), rate);
        EXPECT_EQ(after.c_cflag, before.c_cflag) << rate;
        EXPECT_EQ(after.c_iflag, before.c_iflag) << rate;
        EXPECT_EQ(after.c_lflag, before.c_lflag) << rate;
    }
    close(slave);
}

TEST(ProbeRates, Start19200ThenTheListFrom9600UpThenTheSlowOnes) {
    EXPECT_EQ(ProbeOptions::QuickRates(),
              (std::vector<int>{19200, 9600, 14400, 38400, 56000, 57600, 115200, 128000, 256000, 4800, 2400,
                                1200, 600, 300, 110}));
}

TEST(SerialDevices, ListsTheSerialNamesInNaturalOrder) {
    char folder[] = "/tmp/danovik-dev-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    for (const char* name : {"ttyS10", "ttyS2", "ttyUSB0", "ttyACM1", "rfcomm0", "ttyAMA0", "tty0", "ttySX",
                             "console", "ttyUSB", "ttyS2.bak"})
        std::ofstream(std::string(folder) + "/" + name).put('\n');
    const std::string f = folder;
    EXPECT_EQ(SerialDevices(f), (std::vector<std::string>{f + "/ttyS2", f + "/ttyS10", f + "/ttyUSB0",
                                                          f + "/ttyACM1", f + "/ttyAMA0", f + "/rfcomm0"}));
    std::filesystem::remove_all(f);
    EXPECT_TRUE(SerialDevices(f).empty()) << "a folder that is not there has no devices";
}

} // namespace
