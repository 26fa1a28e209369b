/*
 * Tests LowLatency::Request, which reads a serial driver's settings with TIOCGSERIAL and, where
 * the low-latency flag is off, sets it with TIOCSSERIAL, returning whether the mode ends up on.
 * FakeIoctl replaces the driver through the global FakeDriver, recording each request and
 * descriptor and refusing as told. The parameterised cases trace four driver behaviours. Two more
 * tests open a pseudo-terminal: one checks that TComPort::Open makes the request on its own
 * descriptor, the other that a real pseudo-terminal refuses and the port opens anyway.
 */
#include "link/LowLatency.h"
#include "link/TComPort.h"

#include <cerrno>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <unistd.h>
#include <vector>

namespace {

// A serial driver as the fake ioctl sees it: its flags, whether it offers the serial
// settings at all, whether it takes a change, and every call made.
struct FakeDriver {
    bool Offers = true;
    bool TakesChanges = true;
    serial_struct Settings{};
    std::vector<unsigned long> Requests;
    std::vector<int> Fds;
};
// Global so FakeIoctl, passed as a plain function pointer, can reach it; each test resets it with
// driver = {}.
FakeDriver driver;

int FakeIoctl(int fd, unsigned long request, serial_struct* serial) {
    driver.Requests.push_back(request);
    driver.Fds.push_back(fd);
    // A driver without serial settings fails every request, the read included, with ENOTTY, so the
    // NoSerialSettings case expects the one read only.
    if (!driver.Offers) {
        errno = ENOTTY;
        return -1;
    }
    if (request == TIOCGSERIAL) {
        *serial = driver.Settings;
        return 0;
    }
    // Only a set reaches here; refusing it with EPERM leaves Settings as they were, so flagsAfter
    // equals flagsBefore in ChangeRefused.
    if (!driver.TakesChanges) {
        errno = EPERM;
        return -1;
    }
    // A set that is taken replaces the whole struct, so the baud_base check shows Request wrote
    // back what it read with only the flag changed.
    driver.Settings = *serial;
    return 0;
}

struct LowLatencyCase {
    const char* name;
    bool offers, takesChanges;
    int flagsBefore;
    bool on;
    std::vector<unsigned long> requests;
    int flagsAfter;
};

void PrintTo(const LowLatencyCase& c, std::ostream* os) {
    *os << c.name;
}

class LowLatencyRequest : public ::testing::TestWithParam<LowLatencyCase> {};

TEST_P(LowLatencyRequest, IsMadeWhereOfferedAndARefusalIsNoError) {
    const auto& c = GetParam();
    // Reset so requests and descriptors from earlier cases do not add to this case's list.
    driver = {};
    driver.Offers = c.offers;
    driver.TakesChanges = c.takesChanges;
    driver.Settings.flags = c.flagsBefore;
    // A value no case touches; it must survive the write back unchanged.
    driver.Settings.baud_base = 24000000;
    EXPECT_EQ(LowLatency::Request(7, FakeIoctl), c.on);
    EXPECT_EQ(driver.Requests, c.requests);
    EXPECT_EQ(driver.Settings.flags, c.flagsAfter);
    EXPECT_EQ(driver.Settings.baud_base, 24000000); // the rest of the settings stays as read
}

// ModeOffIsSwitchedOn starts from this flag so the case shows the low-latency bit is added to the
// flags already there, not written over them.
constexpr int Spd = ASYNC_SPD_HI;
INSTANTIATE_TEST_SUITE_P(
    Driver, LowLatencyRequest,
    ::testing::Values(LowLatencyCase{"ModeOffIsSwitchedOn",
                                     true,
                                     true,
                                     Spd,
                                     true,
                                     {TIOCGSERIAL, TIOCSSERIAL},
                                     Spd | ASYNC_LOW_LATENCY},
                      LowLatencyCase{"ModeAlreadyOnIsLeftAlone",
                                     true,
                                     true,
                                     ASYNC_LOW_LATENCY,
                                     true,
                                     {TIOCGSERIAL},
                                     ASYNC_LOW_LATENCY},
                      LowLatencyCase{"NoSerialSettings", false, true, 0, false, {TIOCGSERIAL}, 0},
                      LowLatencyCase{"ChangeRefused", true, false, 0, false, {TIOCGSERIAL, TIOCSSERIAL}, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LowLatencyRequest, IsMadeByOpenOnThePortsDescriptor) {
    // The master end is opened only so its slave has a path; grantpt and unlockpt make that path
    // openable.
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(::grantpt(master), 0);
    ASSERT_EQ(::unlockpt(master), 0);
    driver = {};
    TComPort port;
    port.Port = ::ptsname(master);
    // The fake is installed on the port so Open's request is recorded instead of reaching the
    // pseudo-terminal.
    port.LowLatencyIoctl = FakeIoctl;
    port.Open();
    ASSERT_FALSE(driver.Requests.empty());
    EXPECT_EQ(driver.Requests.front(), static_cast<unsigned long>(TIOCGSERIAL));
    EXPECT_TRUE(driver.Settings.flags & ASYNC_LOW_LATENCY);
    // The descriptor asked is the port's own: it still answers as a terminal.
    EXPECT_EQ(::isatty(driver.Fds.front()), 1);
    port.Close();
    ::close(master);
}

TEST(LowLatencyRequest, APseudoTerminalRefusesItAndStillOpens) {
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(::grantpt(master), 0);
    ASSERT_EQ(::unlockpt(master), 0);
    const int slave = ::open(::ptsname(master), O_RDWR | O_NOCTTY);
    ASSERT_GE(slave, 0);
    // A real pseudo-terminal does not take the request; Request reports false rather than
    // throwing.
    EXPECT_FALSE(LowLatency::Request(slave));
    ::close(slave);
    TComPort port;
    port.Port = ::ptsname(master);
    EXPECT_NO_THROW(port.Open());
    EXPECT_TRUE(port.Connected());
    port.Close();
    ::close(master);
}

} // namespace
