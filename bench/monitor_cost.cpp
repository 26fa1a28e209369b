// What the exchange monitor costs the program: the same exchanges with the monitor's feed on the
// program's session and the monitor itself (danovik-monitor, offscreen) reading it, and without.
//
//   monitor_cost flat [N]     N exchanges (default 20,000) of command 62 on the pseudo-terminal
//                             as fast as it goes, in blocks that take turns with and without the
//                             feed, once the monitor's ring holds its 100,000 attempts
//   monitor_cost dump         the fiscal-memory dump at 19200 bit/s, twice without the feed and
//                             twice with it, and the monitor's processor time
#include "bench/Clients.h"
#include "operations/FiscalMemoryDump.h"
#include "sim/PtyPrinter.h"
#include "trace/MonitorProcess.h"
#include "trace/PcapCapture.h"
#include "trace/TraceFeed.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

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
    if (std::getenv("MONITOR_COST_DRAIN")) {
        // For finding where the cost goes: the socket drained by a thread, no monitor.
        int ends[2];
        ::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends);
        std::thread([fd = ends[1]] {
            static char buffer[1 << 17];
            while (::recv(fd, buffer, sizeof buffer, 0) > 0) {
            }
        }).detach();
        return {-1, ends[0]};
    }
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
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

// Fills the monitor's ring: 100,000 attempts and some, in batches it can take without a drop.
void FillRing(bench::ProgramClient& client, trace::TraceFeed& feed) {
    for (int batch = 0; batch < 21; ++batch) {
        for (int i = 0; i < 5000; ++i)
            client.Exchange(62, "");
        feed.Flush();
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    std::this_thread::sleep_for(std::chrono::seconds(2));
    std::printf("ring filled with 105,000 attempts, %lld dropped\n", feed.Dropped());
}

int Flat(const char* self, int count) {
    sim::PtyPrinter printer;
    bench::ProgramClient client(printer.DevicePath());
    Monitor monitor = StartMonitor(MonitorProgram(self));
    trace::TraceFeed feed(monitor.Socket, trace::WallClockOffsetUs());
    LinkSession& session = client.Printer().Session();
    session.AddObserver(&feed);
    FillRing(client, feed);
    const long long droppedBefore = feed.Dropped();
    double seconds[2] = {0, 0};
    const int block = 1000;
    for (int done = 0; done < count; done += block) {
        for (int watched = 0; watched < 2; ++watched) {
            if (watched)
                session.AddObserver(&feed);
            else
                session.RemoveObserver(&feed);
            const auto start = Clock::now();
            for (int i = 0; i < block; ++i)
                client.Exchange(62, "");
            seconds[watched] += std::chrono::duration<double>(Clock::now() - start).count();
        }
    }
    session.RemoveObserver(&feed);
    feed.Flush();
    StopMonitor(monitor);
    std::printf(
        "| %d exchanges, pty flat out | without the monitor %.1f us | with it %.1f us | with / without "
        "%.4f | dropped %lld | failures %lld |\n",
        count, seconds[0] / count * 1e6, seconds[1] / count * 1e6, seconds[1] / seconds[0],
        feed.Dropped() - droppedBefore, client.Failures);
    return 0;
}

// The processor time a process has used so far, in seconds (user and system), from /proc.
double ProcessSeconds(pid_t pid) {
    if (pid < 0)
        return 0;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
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
    double seconds[2] = {0, 0};
    double monitorCpu = 0;
    for (const bool watched : {false, true, true, false}) {
        if (watched)
            session.AddObserver(&feed);
        else
            session.RemoveObserver(&feed);
        const double cpuBefore = ProcessSeconds(monitor.Pid);
        const auto start = Clock::now();
        const FiscalMemoryDump dump = DumpFiscalMemory(client.Printer());
        feed.Flush();
        seconds[watched] += std::chrono::duration<double>(Clock::now() - start).count();
        if (watched)
            monitorCpu += ProcessSeconds(monitor.Pid) - cpuBefore;
        if (dump.Lines.size() != static_cast<std::size_t>(FiscalMemoryBlocks))
            std::fprintf(stderr, "monitor_cost: the dump read %zu blocks\n", dump.Lines.size());
    }
    session.RemoveObserver(&feed);
    StopMonitor(monitor);
    std::printf(
        "| fiscal-memory dump at 19200 bit/s, two each | without the monitor %.2f s | with it %.2f s | "
        "with / without %.4f | the monitor's processor time %.2f s | dropped %lld |\n",
        seconds[0] / 2, seconds[1] / 2, seconds[1] / seconds[0], monitorCpu / 2, feed.Dropped());
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc >= 2 && std::strcmp(argv[1], "flat") == 0)
        return Flat(argv[0], argc >= 3 ? std::atoi(argv[2]) : 20000);
    if (argc == 2 && std::strcmp(argv[1], "dump") == 0)
        return Dump(argv[0]);
    std::fprintf(stderr, "usage: monitor_cost flat [N] | dump\n");
    return 2;
}
