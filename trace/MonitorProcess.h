#pragma once
// The exchange monitor as a process of its own, fed over a socket: the program starts it on F2,
// the benchmark to measure what it costs.

#include <string>
#include <sys/types.h>

namespace trace {

struct MonitorProcess {
    pid_t Pid = -1;
    int Socket = -1; // the program's end of the socket pair, for a TraceFeed
};

// Starts program --feed 3 with the other end of a SOCK_SEQPACKET socket pair as its descriptor
// 3, the program's end given room for a burst while the monitor is busy drawing (beyond it the
// feed drops, never waits). False, with why (the system's words), when it cannot.
bool StartMonitorProcess(const std::string& program, MonitorProcess& started, std::string& why);

} // namespace trace
