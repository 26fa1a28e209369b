#include "link/PortInfo.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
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

} // namespace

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
    return access;
}

std::string AccessAdvice(const PortAccess& access) {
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
                         error == EACCES || error == EPERM ? CheckPortAccess(devicePath) : PortAccess{});
}

std::string PortErrorText(const char* text, int error, const std::string& devicePath,
                          const PortAccess& access) {
    char first[160];
    std::snprintf(first, sizeof first, "%s (win error code: %d)", text, error);
    std::string message = std::string(first) + "\n" + devicePath + ": " + SystemText(error);
    if ((error == EACCES || error == EPERM) && access.Exists && !access.MayOpen)
        message += "\n" + AccessAdvice(access);
    return message;
}
