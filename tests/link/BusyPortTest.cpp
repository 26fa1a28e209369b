// A port held by another process told apart from a forbidden and a missing one, looked at as an
// unprivileged user would: root passes every permission and every exclusive use, so under root the
// look is taken by a child that has become the user nobody.
#include "link/PortInfo.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <grp.h>
#include <string>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

namespace {

constexpr uid_t Nobody = 65534;

// A pseudo-terminal's slave: a terminal device that any user may open.
class Terminal {
public:
    Terminal() {
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0)
            return;
        path_ = ::ptsname(master_);
        ::chmod(path_.c_str(), 0666);
    }
    ~Terminal() {
        if (master_ >= 0)
            ::close(master_);
    }
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;
    const std::string& Path() const { return path_; }

private:
    int master_ = -1;
    std::string path_;
};

enum Hold { Lock = 1, Exclusive = 2 };

// Another program with the port open, under the name "porthalter", holding it as asked.
class Holder {
public:
    Holder(const std::string& path, int hold) {
        int ready[2];
        if (::pipe(ready) != 0 || ::pipe(stop_) != 0)
            return;
        pid_ = ::fork();
        if (pid_ == 0) {
            // Nothing of the test process's but its own pipes: a master it kept would make it the
            // pseudo-terminal's owner.
            for (int fd = 3; fd < 1024; ++fd)
                if (fd != stop_[0] && fd != ready[1])
                    ::close(fd);
            ::prctl(PR_SET_NAME, "porthalter");
            const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
            bool held = fd >= 0;
            if (held && (hold & Lock))
                held = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
            if (held && (hold & Exclusive))
                held = ::ioctl(fd, TIOCEXCL) == 0;
            const char answer = held ? 'y' : 'n';
            (void)!::write(ready[1], &answer, 1);
            char c;
            (void)!::read(stop_[0], &c, 1);
            ::_exit(0);
        }
        ::close(ready[1]);
        ::close(stop_[0]);
        char answer = 'n';
        held_ = ::read(ready[0], &answer, 1) == 1 && answer == 'y';
        ::close(ready[0]);
    }
    ~Holder() {
        ::close(stop_[1]);
        if (pid_ > 0)
            ::waitpid(pid_, nullptr, 0);
    }
    Holder(const Holder&) = delete;
    Holder& operator=(const Holder&) = delete;
    bool Held() const { return held_; }
    pid_t Pid() const { return pid_; }

private:
    pid_t pid_ = -1;
    int stop_[2] = {-1, -1};
    bool held_ = false;
};

// What an unprivileged user is told of the port: the advice, or "open" when there is none.
std::string LookAsUser(const std::string& path) {
    if (::geteuid() != 0) {
        const std::string advice = AccessAdvice(CheckPortAccess(path));
        return advice.empty() ? "open" : advice;
    }
    int out[2];
    if (::pipe(out) != 0)
        return "no pipe";
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(out[0]);
        std::string seen;
        if (::setgroups(0, nullptr) != 0 || ::setgid(Nobody) != 0 || ::setuid(Nobody) != 0) {
            seen = "cannot become nobody";
        } else {
            seen = AccessAdvice(CheckPortAccess(path));
            if (seen.empty())
                seen = "open";
        }
        (void)!::write(out[1], seen.data(), seen.size());
        ::_exit(0);
    }
    ::close(out[1]);
    std::string seen;
    char buffer[512];
    for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;)
        seen.append(buffer, static_cast<std::size_t>(n));
    ::close(out[0]);
    ::waitpid(child, nullptr, 0);
    return seen;
}

const std::string Closing = "; zatvorite taj program, pa pokusajte ponovo.";

TEST(BusyPort, TheHolderOfALockIsNamedExclusiveUseAloneIsBusyAndAFreePortIsOpen) {
    const struct {
        const char* name;
        int hold;
    } cases[] = {{"LockAndExclusive", Lock | Exclusive}, {"Exclusive", Exclusive}, {"Lock", Lock}};
    for (const auto& c : cases) {
        // A new terminal each: a pseudo-terminal keeps exclusive use until its master closes.
        Terminal terminal;
        ASSERT_FALSE(terminal.Path().empty());
        EXPECT_EQ(LookAsUser(terminal.Path()), "open") << c.name;
        {
            Holder holder(terminal.Path(), c.hold);
            ASSERT_TRUE(holder.Held()) << c.name;
            const std::string named = "Port je zauzet: koristi ga program porthalter (PID " +
                                      std::to_string(holder.Pid()) + ")" + Closing;
            // The advisory locks of every process are public; another user's exclusive use shows
            // only as a refused open, while the user's own process is named.
            const bool anonymous = !(c.hold & Lock) && ::geteuid() == 0;
            EXPECT_EQ(LookAsUser(terminal.Path()),
                      anonymous ? "Port je zauzet: koristi ga drugi program" + Closing : named)
                << c.name;
        }
        if (!(c.hold & Exclusive))
            EXPECT_EQ(LookAsUser(terminal.Path()), "open") << c.name << ": the holder has gone";
    }
}

// A simulated printer or a relay in a process of its own: it owns a pseudo-terminal's master and
// keeps the slave open, so that a program may open and close the port as it pleases.
class PtyServer {
public:
    PtyServer() {
        int path[2];
        if (::pipe(path) != 0 || ::pipe(stop_) != 0)
            return;
        pid_ = ::fork();
        if (pid_ == 0) {
            for (int fd = 3; fd < 1024; ++fd)
                if (fd != stop_[0] && fd != path[1])
                    ::close(fd);
            ::prctl(PR_SET_NAME, "ptyserver");
            const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
            std::string slavePath;
            if (master >= 0 && ::grantpt(master) == 0 && ::unlockpt(master) == 0)
                slavePath = ::ptsname(master);
            const int slave = slavePath.empty() ? -1 : ::open(slavePath.c_str(), O_RDWR | O_NOCTTY);
            if (slave >= 0)
                ::chmod(slavePath.c_str(), 0666);
            else
                slavePath.clear();
            (void)!::write(path[1], slavePath.c_str(), slavePath.size() + 1);
            char c;
            (void)!::read(stop_[0], &c, 1);
            ::_exit(0);
        }
        ::close(path[1]);
        ::close(stop_[0]);
        for (char c; ::read(path[0], &c, 1) == 1 && c != '\0';)
            path_ += c;
        ::close(path[0]);
    }
    ~PtyServer() {
        ::close(stop_[1]);
        if (pid_ > 0)
            ::waitpid(pid_, nullptr, 0);
    }
    PtyServer(const PtyServer&) = delete;
    PtyServer& operator=(const PtyServer&) = delete;
    const std::string& Path() const { return path_; }

private:
    pid_t pid_ = -1;
    int stop_[2] = {-1, -1};
    std::string path_;
};

TEST(BusyPort, TheOwnerOfAPseudoTerminalsMasterHoldsNoPortAProgramWithThePortOpenDoes) {
    PtyServer server;
    ASSERT_FALSE(server.Path().empty());
    EXPECT_EQ(HolderOf(server.Path()).Pid, 0);
    EXPECT_EQ(LookAsUser(server.Path()), "open");
    EXPECT_EQ(AccessAdvice(CheckPortAccess(server.Path())), "");
    {
        Holder holder(server.Path(), 0); // open, without a lock or exclusive use
        ASSERT_TRUE(holder.Held());
        EXPECT_EQ(HolderOf(server.Path()).Pid, holder.Pid());
        EXPECT_EQ(HolderOf(server.Path()).Program, "porthalter");
        EXPECT_EQ(AccessAdvice(CheckPortAccess(server.Path())),
                  "Port je zauzet: koristi ga program porthalter (PID " + std::to_string(holder.Pid()) + ")" +
                      Closing);
        // Another user's open port is not shown to this one: root's holder stays out of nobody's
        // sight, and the port looks free to nobody.
        if (::geteuid() == 0)
            EXPECT_EQ(LookAsUser(server.Path()), "open");
    }
    EXPECT_EQ(HolderOf(server.Path()).Pid, 0) << "the holder has gone";
}

TEST(BusyPort, AForbiddenPortAndAMissingOneAreNotBusy) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can make a terminal this user may not open";
    Terminal terminal;
    ASSERT_FALSE(terminal.Path().empty());
    Holder holder(terminal.Path(), Lock | Exclusive);
    ASSERT_TRUE(holder.Held());
    ::chmod(terminal.Path().c_str(), 0600);
    EXPECT_EQ(LookAsUser(terminal.Path()).rfind("Korisnik nobody nema pravo pristupa", 0), 0u)
        << LookAsUser(terminal.Path());
    EXPECT_EQ(LookAsUser("/dev/danovik-no-such-port"),
              "Uredjaj ne postoji: proverite ime porta i da li je adapter prikljucen.");
}

TEST(BusyPort, LocksAreReadForTheDeviceAndNotForItsWaiters) {
    const std::string locks = "1: FLOCK  ADVISORY  WRITE 4321 00:05:1042 0 EOF\n"
                              "1: -> FLOCK  ADVISORY  WRITE 5555 00:18:7 0 EOF\n"
                              "2: POSIX  ADVISORY  WRITE 777 00:18:7 0 EOF\n"
                              "3: OFDLCK ADVISORY  READ  -1 00:18:9 0 EOF\n"
                              "4: FLOCK  ADVISORY  WRITE 99 0a:1b:12 0 EOF\n";
    const struct {
        unsigned major, minor;
        unsigned long inode;
        int own, holder;
    } cases[] = {
        {0, 5, 1042, 1, 4321}, {0, 0x18, 7, 1, 777}, // the waiter 5555 holds nothing
        {0, 0x18, 9, 1, 0},                          // a lock of no process
        {10, 27, 12, 1, 99},   {10, 27, 12, 99, 0},  // this process's own lock
        {0, 5, 104, 1, 0},                           // another file
    };
    for (const auto& c : cases)
        EXPECT_EQ(LockHolder(locks, c.major, c.minor, c.inode, c.own), c.holder)
            << c.inode << " own " << c.own;
}

} // namespace
