/*
 * Tests the helpers that explain why a serial port cannot be opened. AccessAdvice turns a
 * PortAccess into one line of advice, and PortErrorText builds the full error text from it.
 * StableDeviceName and ResolvedDevice run against a temporary folder of fake devices with a by-id
 * link. CheckPortAccess runs against real device files.
 */
#include "link/PortInfo.h"

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// Sets up a device that exists but that the user may not open, since MayOpen is left unset; the
// two flags choose which advice applies.
PortAccess Denied(bool groupGrants, bool memberAfterLogin) {
    PortAccess access;
    access.Exists = true;
    access.User = "tehnicar";
    access.Owner = "root";
    access.Group = "dialout";
    access.GroupGrants = groupGrants;
    access.MemberAfterLogin = memberAfterLogin;
    return access;
}

TEST(PortInfo, AccessAdviceNamesTheGroupAndTheNewLogin) {
    // An openable port gets no advice even when its group would grant access. A default PortAccess
    // has Exists false, so it gets the missing-device text.
    PortAccess open = Denied(true, false);
    open.MayOpen = true;
    const std::pair<PortAccess, std::string> cases[] = {
        {open, ""},
        {PortAccess{}, "Uredjaj ne postoji: proverite ime porta i da li je adapter prikljucen."},
        {Denied(true, false),
         "Korisnik tehnicar nema pravo pristupa; pristup daje grupa dialout: sudo usermod "
         "-aG dialout tehnicar, pa se odjavite i prijavite ponovo."},
        {Denied(true, true), "Korisnik tehnicar je clan grupe dialout, ali to vazi tek od sledece prijave: "
                             "odjavite se i prijavite ponovo."},
        {Denied(false, false),
         "Korisnik tehnicar nema pravo pristupa; uredjaj pripada korisniku root i grupi "
         "dialout, a ta grupa ga ne moze otvoriti."},
    };
    for (const auto& [access, advice] : cases)
        EXPECT_EQ(AccessAdvice(access), advice);
}

// Each text is the caller's first line with the errno number as "win error code", then the device
// and the system's words for that error. In these cases only EACCES adds an advice line; ENOENT
// with an empty PortAccess adds none.
TEST(PortInfo, PortErrorsKeepTheirFirstLineAndAddTheDeviceAndTheSystemsWords) {
    const struct {
        int error;
        PortAccess access;
        std::string text;
    } cases[] = {
        {ENOENT, PortAccess{},
         "Unable to open com port (win error code: 2)\n/dev/ttyUSB0: No such file or directory"},
        {EBUSY, PortAccess{},
         "Unable to open com port (win error code: 16)\n/dev/ttyUSB0: Device or resource busy"},
        {EACCES, Denied(true, false),
         "Unable to open com port (win error code: 13)\n/dev/ttyUSB0: Permission denied\n" +
             AccessAdvice(Denied(true, false))},
        {EACCES, Denied(true, true),
         "Unable to open com port (win error code: 13)\n/dev/ttyUSB0: Permission denied\n" +
             AccessAdvice(Denied(true, true))},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PortErrorText("Unable to open com port", c.error, "/dev/ttyUSB0", c.access), c.text);
}

class DeviceFolder : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps parallel test runs apart, and remove_all first clears any folder a
        // failed run left behind.
        root = fs::temp_directory_path() / ("danovik-ports-" + std::to_string(::getpid()));
        fs::remove_all(root);
        fs::create_directories(root / "by-id");
        std::ofstream(root / "ttyUSB0").put('x');
        std::ofstream(root / "ttyUSB1").put('x');
        // The relative target resolves from by-id, so only ttyUSB1 has a stable name.
        fs::create_symlink("../ttyUSB1", root / "by-id" / "usb-FTDI_FT232R_USB_UART_A9K1ZX7Q-if00-port0");
    }
    void TearDown() override { fs::remove_all(root); }
    fs::path root;
};

TEST_F(DeviceFolder, TheStableNameIsTheByIdLinkToTheSameDevice) {
    const std::string byId = (root / "by-id").string();
    const std::string link = (root / "by-id" / "usb-FTDI_FT232R_USB_UART_A9K1ZX7Q-if00-port0").string();
    // A linked device yields its link, a link yields itself, an unlinked device or a missing by-id
    // folder yields empty, and ResolvedDevice returns an unresolvable name unchanged.
    EXPECT_EQ(StableDeviceName((root / "ttyUSB1").string(), byId), link);
    EXPECT_EQ(StableDeviceName(link, byId), link);
    EXPECT_EQ(StableDeviceName((root / "ttyUSB0").string(), byId), "");
    EXPECT_EQ(StableDeviceName((root / "ttyUSB1").string(), (root / "none").string()), "");
    EXPECT_EQ(ResolvedDevice(link), fs::canonical(root / "ttyUSB1").string());
    EXPECT_EQ(ResolvedDevice("/dev/danovik-no-such-port"), "/dev/danovik-no-such-port");
}

TEST(PortInfo, AccessOfRealFiles) {
    // Relies on the host's /dev/null existing, being owned by root and being writable by the test
    // user.
    const PortAccess null = CheckPortAccess("/dev/null");
    EXPECT_TRUE(null.Exists);
    EXPECT_TRUE(null.MayOpen);
    EXPECT_EQ(null.Owner, "root");
    EXPECT_FALSE(null.GroupGrants) << "membership of root's group is no advice to give";
    EXPECT_EQ(AccessAdvice(null), "");
    EXPECT_FALSE(CheckPortAccess("/dev/danovik-no-such-port").Exists);
}

} // namespace
