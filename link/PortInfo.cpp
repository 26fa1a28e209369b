#include "link/PortInfo.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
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

// A process other than this one that has the device open, among those whose descriptors this user
// may read (the user's own; every one for root). 0 when none is seen.
int OpenedBy(const std::string& device, bool self) {
    std::error_code failed;
    const int own = ::getpid();
    const auto holds = [&](const fs::path& process) {
        std::error_code unreadable;
        for (const fs::directory_entry& fd : fs::directory_iterator(process / "fd", unreadable)) {
            std::error_code gone;
            if (fs::read_symlink(fd.path(), gone) == device && !gone)
                return true;
        }
        return false;
    };
    if (self)
        return holds("/proc/self") ? own : 0;
    for (const fs::directory_entry& process : fs::directory_iterator("/proc", failed)) {
        const std::string name = process.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos || std::stoi(name) == own)
            continue;
        if (holds(process.path()))
            return std::stoi(name);
    }
    return 0;
}

// Whether another process holds the terminal device, and which where the system tells it. The
// advisory locks of every process are public; the open descriptors only of this user's processes.
// Exclusive use (TIOCEXCL) without a lock shows only as the refusal of an open: the port is opened
// for that look and closed at once, without any setting, which a printer does not notice.
void CheckHolder(const std::string& devicePath, const struct stat& st, PortAccess& access) {
    const std::string device = ResolvedDevice(devicePath);
    if (OpenedBy(device, true) != 0)
        return; // this program's own port
    std::ifstream locksFile("/proc/locks");
    std::stringstream locks;
    locks << locksFile.rdbuf();
    int holder = LockHolder(locks.str(), major(st.st_dev), minor(st.st_dev), st.st_ino, ::getpid());
    if (holder == 0) {
        const int fd = ::open(devicePath.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        bool terminal = false;
        if (fd < 0) {
            access.Busy = errno == EBUSY;
        } else {
            access.Busy = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
            terminal = ::isatty(fd) != 0;
            ::close(fd);
        }
        if (access.Busy || terminal)
            holder = OpenedBy(device, false);
    }
    if (holder != 0) {
        access.Busy = true;
        access.HolderPid = holder;
        access.Holder = ProgramName(holder);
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
        CheckHolder(devicePath, st, access);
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
