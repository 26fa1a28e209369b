/*
 * Launches the monitor program as a child process joined by a Unix sequenced-packet socket pair.
 * The child receives one end as descriptor 3, named by --feed 3, and the caller keeps the other
 * end and the pid.
 */
#include "trace/MonitorProcess.h"

#include <cerrno>
#include <cstring>
#include <spawn.h>
#include <sys/socket.h>
#include <unistd.h>

extern char** environ;

namespace trace {

bool StartMonitorProcess(const std::string& program, MonitorProcess& started, std::string& why) {
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0) {
        why = std::strerror(errno);
        return false;
    }
    const int room = 4 << 20;
    ::setsockopt(ends[0], SOL_SOCKET, SO_SNDBUF, &room, sizeof room);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // dup2 in the child clears close-on-exec on descriptor 3, so only that copy survives exec.
    posix_spawn_file_actions_adddup2(&actions, ends[1], 3);
    std::string path = program;
    char* argv[] = {path.data(), const_cast<char*>("--feed"), const_cast<char*>("3"), nullptr};
    pid_t pid = -1;
    const int spawned = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(ends[1]);
    if (spawned != 0) {
        ::close(ends[0]);
        // posix_spawn returns its error number rather than setting errno.
        why = std::strerror(spawned);
        return false;
    }
    started.Pid = pid;
    started.Socket = ends[0];
    return true;
}

} // namespace trace
