#include "link/PortInfo.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <grp.h>
#include <pwd.h>
#include <sstream>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string GroupName(gid_t gid) {
    const group* g = ::getgrgid(gid);
    return g != nullptr ? g->gr_name : std::to_string(gid);
}

std::string UserName(uid_t uid) {
    const passwd* p = ::getpwuid(uid);
    return p != nullptr ? p->pw_name : std::to_string(uid);
}

bool SessionHoldsGroup(gid_t gid) {
    if (::getegid() == gid)
        return true;
    const int count = ::getgroups(0, nullptr);
    std::vector<gid_t> groups(static_cast<size_t>(count > 0 ? count : 0));
    if (count > 0 && ::getgroups(count, groups.data()) == count)
        for (gid_t g : groups)
            if (g == gid)
                return true;
    return false;
}

// Whether the group database lists the user in the group: what a new login would give.
bool UserListedInGroup(uid_t uid, gid_t gid) {
    const passwd* p = ::getpwuid(uid);
    if (p == nullptr)
        return false;
    int count = 64;
    std::vector<gid_t> groups(static_cast<size_t>(count));
    if (::getgrouplist(p->pw_name, p->pw_gid, groups.data(), &count) < 0) {
        groups.resize(static_cast<size_t>(count));
        if (::getgrouplist(p->pw_name, p->pw_gid, groups.data(), &count) < 0)
            return false;
    }
    for (int i = 0; i < count; ++i)
        if (groups[static_cast<size_t>(i)] == gid)
            return true;
    return false;
}

std::string SystemText(int error) {
    char buf[256];
    return ::strerror_r(error, buf, sizeof buf);
}

std::string ProgramName(int pid) {
    std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
    std::string name;
    std::getline(comm, name);
    return name;
}

// The number of the pseudo-terminal whose slave the device is (/dev/pts/N); -1 for any other device.
int PtyNumber(const std::string& device) {
    const std::string prefix = "/dev/pts/";
    if (device.size() <= prefix.size() || device.compare(0, prefix.size(), prefix) != 0 ||
        device.find_first_not_of("0123456789", prefix.size()) != std::string::npos ||
        device.size() - prefix.size() > 9)
        return -1;
    return std::stoi(device.substr(prefix.size()));
}

// The pseudo-terminal whose master the descriptor fd of the process folder is, from its fdinfo
// ("tty-index:"); -1 when it is none.
int MasterIndex(int processFolder, const char* fd) {
    char path[300];
    std::snprintf(path, sizeof path, "fdinfo/%s", fd);
    const int file = ::openat(processFolder, path, O_RDONLY | O_CLOEXEC);
    if (file < 0)
        return -1;
    char text[512];
    const ssize_t n = ::read(file, text, sizeof text - 1);
    ::close(file);
    if (n <= 0)
        return -1;
    text[n] = '\0';
    const char* index = std::strstr(text, "tty-index:");
    return index != nullptr ? std::atoi(index + 10) : -1;
}

// Whether the device is a terminal, as every serial port is, without opening it: its class in
// sysfs is tty, or it is a pseudo-terminal's slave, which sysfs does not list. Other devices (the
// null device) are open in many processes, and hold nothing.
bool IsTerminal(const struct stat& st) {
    if (!S_ISCHR(st.st_mode))
        return false;
    constexpr unsigned FirstPtySlaveMajor = 136, LastPtySlaveMajor = 143;
    if (major(st.st_rdev) >= FirstPtySlaveMajor && major(st.st_rdev) <= LastPtySlaveMajor)
        return true;
    char path[64], target[256];
    std::snprintf(path, sizeof path, "/sys/dev/char/%u:%u/subsystem", major(st.st_rdev), minor(st.st_rdev));
    const ssize_t n = ::readlink(path, target, sizeof target - 1);
    if (n <= 0)
        return false;
    target[n] = '\0';
    const char* name = std::strrchr(target, '/');
    return std::strcmp(name != nullptr ? name + 1 : target, "tty") == 0;
}

// What one process has open of the device: the device itself, and the master of its
// pseudo-terminal. Only for the processes whose descriptors this user may read: the user's own,
// every one for root. A look at every process's descriptors is made before each try of a search,
// so it is made with plain system calls and no allocation per descriptor.
struct Opened {
    bool Device = false;
    bool Master = false;
};

Opened OpenedIn(const char* process, const std::string& device, int pty) {
    Opened opened;
    const int folder = ::open(process, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0)
        return opened;
    const int fds = ::openat(folder, "fd", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* list = fds < 0 ? nullptr : ::fdopendir(fds);
    if (list == nullptr) {
        if (fds >= 0)
            ::close(fds);
        ::close(folder);
        return opened;
    }
    char target[PATH_MAX];
    while (const dirent* entry = ::readdir(list)) {
        if (entry->d_name[0] == '.')
            continue;
        const ssize_t n = ::readlinkat(fds, entry->d_name, target, sizeof target - 1);
        if (n <= 0)
            continue;
        target[n] = '\0';
        if (device == target)
            opened.Device = true;
        else if (pty >= 0 &&
                 (std::strcmp(target, "/dev/ptmx") == 0 || std::strcmp(target, "/dev/pts/ptmx") == 0) &&
                 MasterIndex(folder, entry->d_name) == pty)
            opened.Master = true;
    }
    ::closedir(list);
    ::close(folder);
    return opened;
}

// A process that uses the device as a port: it has the device open, and is not the one that owns
// the pseudo-terminal's master and keeps its slave open so that others may come and go (a
// simulated printer, a relay), which serves the port rather than holding it.
bool HoldsAsPort(const Opened& opened) {
    return opened.Device && !opened.Master;
}

// A process other than this one that holds the device as a port, among those this user may look
// at. 0 when none is seen.
int HeldByAnother(const std::string& device, int pty) {
    const int own = ::getpid();
    DIR* processes = ::opendir("/proc");
    if (processes == nullptr)
        return 0;
    int holder = 0;
    char path[32];
    while (const dirent* entry = ::readdir(processes)) {
        const char* name = entry->d_name;
        if (name[0] < '1' || name[0] > '9' || std::strspn(name, "0123456789") != std::strlen(name) ||
            std::strlen(name) > 9)
            continue;
        const int pid = std::atoi(name);
        std::snprintf(path, sizeof path, "/proc/%d", pid);
        if (pid != own && HoldsAsPort(OpenedIn(path, device, pty))) {
            holder = pid;
            break;
        }
    }
    ::closedir(processes);
    return holder;
}

// Exclusive use (TIOCEXCL) without a lock, and a lock of a process this user may not look at,
// show only as the refusal of an open or of a lock: the port is opened for that look and closed at
// once, without any setting, which a printer does not notice.
void CheckHolder(const std::string& devicePath, PortAccess& access) {
    const PortHolder holder = HolderOf(devicePath);
    // This program's own descriptor keeps its own lock and exclusive use: the look below would
    // take them for another's.
    const std::string device = ResolvedDevice(devicePath);
    if (holder.Pid == 0 && !OpenedIn("/proc/self", device, PtyNumber(device)).Device) {
        const int fd = ::open(devicePath.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) {
            access.Busy = errno == EBUSY;
        } else {
            access.Busy = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
            ::close(fd);
        }
    }
    if (holder.Pid != 0) {
        access.Busy = true;
        access.HolderPid = holder.Pid;
        access.Holder = holder.Program;
    }
}

} // namespace

int LockHolder(const std::string& locksText, unsigned deviceMajor, unsigned deviceMinor, unsigned long inode,
               int ownPid) {
    char wanted[64];
    std::snprintf(wanted, sizeof wanted, "%02x:%02x:%lu", deviceMajor, deviceMinor, inode);
    std::istringstream lines(locksText);
    for (std::string line; std::getline(lines, line);) {
        // "1: FLOCK  ADVISORY  WRITE 4321 00:05:1042 0 EOF"; a waiter's line has "->" after the number.
        std::istringstream words(line);
        std::string number, kind, mode, access, pid, file;
        if (!(words >> number >> kind) || kind == "->")
            continue;
        if (!(words >> mode >> access >> pid >> file) || file != wanted)
            continue;
        const int holder = std::atoi(pid.c_str());
        if (holder > 0 && holder != ownPid)
            return holder;
    }
    return 0;
}

PortHolder HolderOf(const std::string& devicePath) {
    PortHolder holder;
    struct stat st {};
    if (::stat(devicePath.c_str(), &st) != 0 || !IsTerminal(st))
        return holder;
    std::ifstream locksFile("/proc/locks");
    std::stringstream locks;
    locks << locksFile.rdbuf();
    holder.Pid = LockHolder(locks.str(), major(st.st_dev), minor(st.st_dev), st.st_ino, ::getpid());
    if (holder.Pid == 0) {
        const std::string device = ResolvedDevice(devicePath);
        holder.Pid = HeldByAnother(device, PtyNumber(device));
    }
    if (holder.Pid != 0)
        holder.Program = ProgramName(holder.Pid);
    return holder;
}

std::string ResolvedDevice(const std::string& devicePath) {
    std::error_code failed;
    const fs::path resolved = fs::canonical(devicePath, failed);
    return failed ? devicePath : resolved.string();
}

std::string StableDeviceName(const std::string& devicePath, const std::string& byIdFolder) {
    const std::string device = ResolvedDevice(devicePath);
    std::error_code failed;
    for (const fs::directory_entry& entry : fs::directory_iterator(byIdFolder, failed))
        if (ResolvedDevice(entry.path().string()) == device)
            return entry.path().string();
    return {};
}

PortAccess CheckPortAccess(const std::string& devicePath) {
    PortAccess access;
    access.User = UserName(::getuid());
    struct stat st {};
    if (::stat(devicePath.c_str(), &st) != 0)
        return access;
    access.Exists = true;
    access.MayOpen = ::access(devicePath.c_str(), R_OK | W_OK) == 0;
    access.Owner = UserName(st.st_uid);
    access.Group = GroupName(st.st_gid);
    access.GroupGrants = (st.st_mode & (S_IRGRP | S_IWGRP)) == (S_IRGRP | S_IWGRP) && st.st_gid != 0;
    access.MemberAfterLogin = !SessionHoldsGroup(st.st_gid) && UserListedInGroup(::getuid(), st.st_gid);
    if (access.MayOpen && S_ISCHR(st.st_mode))
        CheckHolder(devicePath, access);
    return access;
}

std::string AccessAdvice(const PortAccess& access) {
    if (access.Busy)
        return "Port je zauzet: koristi ga " +
               (access.HolderPid != 0
                    ? "program " + access.Holder + " (PID " + std::to_string(access.HolderPid) + ")"
                    : std::string("drugi program")) +
               "; zatvorite taj program, pa pokusajte ponovo.";
    if (access.MayOpen)
        return {};
    if (!access.Exists)
        return "Uredjaj ne postoji: proverite ime porta i da li je adapter prikljucen.";
    if (!access.GroupGrants)
        return "Korisnik " + access.User + " nema pravo pristupa; uredjaj pripada korisniku " + access.Owner +
               " i grupi " + access.Group + ", a ta grupa ga ne moze otvoriti.";
    if (access.MemberAfterLogin)
        return "Korisnik " + access.User + " je clan grupe " + access.Group +
               ", ali to vazi tek od sledece prijave: odjavite se i prijavite ponovo.";
    return "Korisnik " + access.User + " nema pravo pristupa; pristup daje grupa " + access.Group +
           ": sudo usermod -aG " + access.Group + " " + access.User + ", pa se odjavite i prijavite ponovo.";
}

std::string PortErrorText(const char* text, int error, const std::string& devicePath) {
    return PortErrorText(text, error, devicePath,
                         error == EACCES || error == EPERM || error == EBUSY ? CheckPortAccess(devicePath)
                                                                             : PortAccess{});
}

std::string PortErrorText(const char* text, int error, const std::string& devicePath,
                          const PortAccess& access) {
    char first[160];
    std::snprintf(first, sizeof first, "%s (win error code: %d)", text, error);
    std::string message = std::string(first) + "\n" + devicePath + ": " + SystemText(error);
    if (((error == EACCES || error == EPERM) && access.Exists && !access.MayOpen) ||
        (error == EBUSY && access.Busy))
        message += "\n" + AccessAdvice(access);
    return message;
}
