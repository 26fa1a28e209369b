// What the exchange monitor costs: the same exchanges with the monitor's feed on the program's
// session and the monitor itself (danovik-monitor, its real window) reading it, and without.
// It needs a display; on a machine without one:
//
//   xvfb-run -a -s "-screen 0 1366x768x24" build/bench/monitor_cost flat
//
//   monitor_cost flat [N]   N exchanges (default 80,000) of command 62 on the pseudo-terminal as
//                           fast as they go, in blocks of 10,000 without and with the feed in the
//                           order without, with, with, without, once the monitor's ring holds its
//                           100,000 attempts; each block starts after the monitor has drained
//                           what came before (the socket empty, its processor idle). Reports the
//                           ratio of the times, the monitor's processor time per attempt and the
//                           program's own processor time per exchange either way.
//   monitor_cost feed [N]   the program's own added time alone: N exchanges (default 2,000,000)
//                           against a port that answers from memory, with and without the feed
//                           (its socket drained by a thread), in the same order
//   monitor_cost dump       the fiscal-memory dump at 19200 bit/s, without, with, with, without,
//                           and the monitor's processor time
#include "bench/Clients.h"
#include "operations/FiscalMemoryDump.h"
#include "sim/PtyPrinter.h"
#include "support/FrameEncoder.h"
#include "trace/MonitorProcess.h"
#include "trace/PcapCapture.h"
#include "trace/TraceFeed.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <linux/sockios.h>
#include <sstream>
#include <string>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// The monitor program beside this one's build: build/app/danovik-monitor.
std::string MonitorProgram(const char* self) {
    std::string dir = self;
    dir = dir.substr(0, dir.find_last_of('/'));
    return dir + "/../app/danovik-monitor";
}

using Monitor = trace::MonitorProcess;

Monitor StartMonitor(const std::string& program) {
    if (std::getenv("DISPLAY") == nullptr && std::getenv("WAYLAND_DISPLAY") == nullptr &&
        std::getenv("QT_QPA_PLATFORM") == nullptr) {
        std::fprintf(stderr, "monitor_cost: the monitor's window needs a display; run it under "
                             "xvfb-run -a -s \"-screen 0 1366x768x24\"\n");
        std::exit(2);
    }
    Monitor monitor;
    std::string why;
    if (!trace::StartMonitorProcess(program, monitor, why)) {
        std::fprintf(stderr, "monitor_cost: cannot start %s: %s\n", program.c_str(), why.c_str());
        std::exit(1);
    }
    return monitor;
}

void StopMonitor(Monitor& monitor) {
    ::close(monitor.Socket);
    if (monitor.Pid < 0)
        return;
    ::kill(monitor.Pid, SIGTERM);
    ::waitpid(monitor.Pid, nullptr, 0);
}

// The processor time a process's threads have used so far, in seconds, from their schedstat:
// to the nanosecond, for telling a monitor at work from one at rest (Qt reads the display's
// events in a thread of its own).
double ThreadsSeconds(pid_t pid) {
    if (pid < 0)
        return 0;
    double seconds = 0;
    std::error_code ignored;
    for (const auto& task :
         std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", ignored)) {
        std::ifstream stat(task.path() / "schedstat");
        double ns = 0;
        if (stat >> ns)
            seconds += ns * 1e-9;
    }
    return seconds;
}

// The processor time a process has used so far, user and system, threads that have ended
// included, in clock ticks of 10 ms: for totals over many blocks.
double ProcessSeconds(pid_t pid) {
    if (pid < 0)
        return 0;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    const std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // The fields after the command's name, which ends with the last ')': state is field 3,
    // utime 14 and stime 15.
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string field;
    double ticks = 0;
    for (int n = 3; n <= 15 && fields >> field; ++n)
        if (n >= 14)
            ticks += std::stod(field);
    return ticks / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

// The processor time of the calling thread: the program's own, without the simulated printer's
// thread beside it.
double ThreadSeconds() {
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

std::string LoadAverage() {
    std::ifstream load("/proc/loadavg");
    std::string one, five, fifteen;
    load >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

// Waits until the monitor has taken everything sent (the socket's queue empty) and done with it
// (less than 1 ms of processor time in each 100 ms for 1.2 s, longer than its slowest refresh),
// at most 30 s.
void Drain(trace::TraceFeed& feed, const Monitor& monitor) {
    feed.Flush();
    const auto until = Clock::now() + std::chrono::seconds(30);
    double before = ThreadsSeconds(monitor.Pid);
    int quiet = 0;
    while (quiet < 12 && Clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        int queued = 0;
        ::ioctl(monitor.Socket, SIOCOUTQ, &queued);
        const double now = ThreadsSeconds(monitor.Pid);
        quiet = queued == 0 && now - before < 0.001 ? quiet + 1 : 0;
        before = now;
    }
}

// Fills the monitor's ring: 100,000 attempts and some, in batches it can take without a drop.
void FillRing(bench::ProgramClient& client, trace::TraceFeed& feed, const Monitor& monitor) {
    for (int batch = 0; batch < 21; ++batch) {
        for (int i = 0; i < 5000; ++i)
            client.Exchange(62, "");
        Drain(feed, monitor);
    }
    std::printf("ring filled with 105,000 attempts, %lld dropped\n", feed.Dropped());
}

// Blocks in the order without, with, with, without, so that a drift of the machine's load weighs
// on both sides alike.
bool WatchedBlock(int block) {
    return block % 4 == 1 || block % 4 == 2;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n == 0 ? 0 : n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

int Flat(const char* self, int count) {
    sim::PtyPrinter printer;
    bench::ProgramClient client(printer.DevicePath());
    Monitor monitor = StartMonitor(MonitorProgram(self));
    trace::TraceFeed feed(monitor.Socket, trace::WallClockOffsetUs());
    LinkSession& session = client.Printer().Session();
    session.AddObserver(&feed);
    const std::string loadBefore = LoadAverage();
    FillRing(client, feed, monitor);
    const long long droppedBefore = feed.Dropped();
    const int block = 10'000;
    double wall[2] = {0, 0}, own[2] = {0, 0};
    double monitorCpu = 0;
    long long exchanges[2] = {0, 0};
    std::vector<double> blocks;
    Drain(feed, monitor);
    const double monitorStart = ProcessSeconds(monitor.Pid);
    for (int b = 0; b * block < count; ++b) {
        const bool watched = WatchedBlock(b);
        if (watched)
            session.AddObserver(&feed);
        else
            session.RemoveObserver(&feed);
        Drain(feed, monitor);
        const double ownBefore = ThreadSeconds();
        const auto start = Clock::now();
        for (int i = 0; i < block; ++i)
            client.Exchange(62, "");
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        own[watched] += ThreadSeconds() - ownBefore;
        wall[watched] += seconds;
        exchanges[watched] += block;
        blocks.push_back(seconds);
    }
    // What the monitor did for the blocks' attempts, done once it has drained; over the whole
    // run, where the ticks of its processor time weigh little (it rests in the blocks without).
    Drain(feed, monitor);
    monitorCpu = ProcessSeconds(monitor.Pid) - monitorStart;
    // Each block with the monitor over its neighbour without: the second over the first, the
    // third over the fourth.
    std::vector<double> pairs;
    for (std::size_t q = 0; q + 4 <= blocks.size(); q += 4) {
        pairs.push_back(blocks[q + 1] / blocks[q]);
        pairs.push_back(blocks[q + 2] / blocks[q + 3]);
    }
    session.RemoveObserver(&feed);
    StopMonitor(monitor);
    const double perWithout = wall[0] / static_cast<double>(exchanges[0]) * 1e6;
    const double perWith = wall[1] / static_cast<double>(exchanges[1]) * 1e6;
    std::printf("| %lld exchanges, pty flat out, ring full | without the monitor %.1f us | with it %.1f us | "
                "with / without %.4f (median of block pairs %.4f) |\n",
                exchanges[0] + exchanges[1], perWithout, perWith, perWith / perWithout, Median(pairs));
    std::printf(
        "| the monitor's processor time per attempt %.2f us | the program's own time per exchange "
        "%.2f us without, %.2f us with: %+.2f us |\n",
        monitorCpu / static_cast<double>(exchanges[1]) * 1e6,
        own[0] / static_cast<double>(exchanges[0]) * 1e6, own[1] / static_cast<double>(exchanges[1]) * 1e6,
        (own[1] / static_cast<double>(exchanges[1]) - own[0] / static_cast<double>(exchanges[0])) * 1e6);
    std::printf("| dropped %lld | failures %lld | load average %s before, %s after |\n",
                feed.Dropped() - droppedBefore, client.Failures, loadBefore.c_str(), LoadAverage().c_str());
    return 0;
}

// A port that answers every request at once from memory with a clean reply of 17 data bytes, in
// the three reads the program makes of it (SOH, LEN, the rest): the exchange without the line.
class MemoryPort : public SerialPort {
public:
    void Open() override {}
    bool Connected() const override { return true; }
    void Close() override {}
    void ClearBuffer(bool, bool) override { pos_ = len_ = 0; }
    int Write(const void* buffer, int count) override {
        const auto* f = static_cast<const std::uint8_t*>(buffer);
        const std::uint8_t status[6] = {0x80, 0x80, 0x80, 0x80, 0x80, 0x80};
        len_ = PutReplyFrame(reply_, f[2], f[3], "07-12-06 15:04:05", status);
        pos_ = 0;
        return count;
    }
    int Read(void* buffer, int count) override {
        const int n = std::min(count, len_ - pos_);
        std::memcpy(buffer, reply_ + pos_, static_cast<std::size_t>(n));
        pos_ += n;
        return n;
    }

private:
    std::uint8_t reply_[256];
    int pos_ = 0, len_ = 0;
};

int Feed(int count) {
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0)
        return 1;
    const int room = 4 << 20;
    ::setsockopt(ends[0], SOL_SOCKET, SO_SNDBUF, &room, sizeof room);
    std::thread drain([fd = ends[1]] {
        static char buffer[1 << 17];
        while (::recv(fd, buffer, sizeof buffer, 0) > 0) {
        }
    });
    MemoryPort port;
    LinkSession session(&port);
    trace::TraceFeed feed(ends[0], trace::WallClockOffsetUs());
    FPCommand00& fp = session.Record();
    const int block = 100'000;
    double own[2] = {0, 0};
    long long exchanges[2] = {0, 0};
    for (int b = 0; b * block < count; ++b) {
        const bool watched = WatchedBlock(b);
        if (watched)
            session.AddObserver(&feed);
        else
            session.RemoveObserver(&feed);
        const double before = ThreadSeconds();
        for (int i = 0; i < block; ++i)
            fp.SendCommand(62, "");
        own[watched] += ThreadSeconds() - before;
        exchanges[watched] += block;
    }
    session.RemoveObserver(&feed);
    feed.Flush();
    ::shutdown(ends[0], SHUT_RDWR);
    drain.join();
    ::close(ends[0]);
    ::close(ends[1]);
    const double without = own[0] / static_cast<double>(exchanges[0]) * 1e6;
    const double with = own[1] / static_cast<double>(exchanges[1]) * 1e6;
    std::printf(
        "| %lld exchanges from memory | the program's own time per exchange %.3f us without the feed, "
        "%.3f us with it: %+.3f us | dropped %lld | load average %s |\n",
        exchanges[0] + exchanges[1], without, with, with - without, feed.Dropped(), LoadAverage().c_str());
    return 0;
}

// Four dumps, without, with, with and without the monitor, so that a drift of the machine's load
// over the twelve minutes weighs on both sides alike.
int Dump(const char* self) {
    sim::PtyPrinter printer;
    bench::ProgramClient client(printer.DevicePath());
    printer.SetBaudRate(19200);
    client.Exchange(62, "");
    Monitor monitor = StartMonitor(MonitorProgram(self));
    trace::TraceFeed feed(monitor.Socket, trace::WallClockOffsetUs());
    LinkSession& session = client.Printer().Session();
    const std::string loadBefore = LoadAverage();
    double seconds[2] = {0, 0};
    double monitorCpu = 0;
    for (int b = 0; b < 4; ++b) {
        const bool watched = WatchedBlock(b);
        if (watched)
            session.AddObserver(&feed);
        else
            session.RemoveObserver(&feed);
        Drain(feed, monitor);
        const double cpuBefore = ProcessSeconds(monitor.Pid);
        const auto start = Clock::now();
        const FiscalMemoryDump dump = DumpFiscalMemory(client.Printer());
        seconds[watched] += std::chrono::duration<double>(Clock::now() - start).count();
        if (watched) {
            Drain(feed, monitor);
            monitorCpu += ProcessSeconds(monitor.Pid) - cpuBefore;
        }
        if (dump.Lines.size() != static_cast<std::size_t>(FiscalMemoryBlocks))
            std::fprintf(stderr, "monitor_cost: the dump read %zu blocks\n", dump.Lines.size());
    }
    session.RemoveObserver(&feed);
    StopMonitor(monitor);
    std::printf(
        "| fiscal-memory dump at 19200 bit/s, two each | without the monitor %.2f s | with it %.2f s | "
        "with / without %.4f | the monitor's processor time %.2f s | dropped %lld | load average %s before, "
        "%s "
        "after |\n",
        seconds[0] / 2, seconds[1] / 2, seconds[1] / seconds[0], monitorCpu / 2, feed.Dropped(),
        loadBefore.c_str(), LoadAverage().c_str());
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc >= 2 && std::strcmp(argv[1], "flat") == 0)
        return Flat(argv[0], argc >= 3 ? std::atoi(argv[2]) : 80000);
    if (argc >= 2 && std::strcmp(argv[1], "feed") == 0)
        return Feed(argc >= 3 ? std::atoi(argv[2]) : 2'000'000);
    if (argc == 2 && std::strcmp(argv[1], "dump") == 0)
        return Dump(argv[0]);
    std::fprintf(stderr, "usage: monitor_cost flat [N] | feed [N] | dump\n");
    return 2;
}
