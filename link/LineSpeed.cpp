/*
 * Goes through the termios2 ioctls to set any bit rate and to save the whole line setup as opaque
 * bytes, then restore it exactly with WriteLineSettings.
 */
#include "link/LineSpeed.h"

#include <asm/termbits.h>
#include <cstring>
#include <sys/ioctl.h>

// Guarantees the memcpy calls below never run past the 64-byte buffer.
static_assert(sizeof(termios2) <= sizeof(KernelLineSettings::Bytes));

bool SetArbitraryLineSpeed(int fd, int baud) {
    termios2 tio{};
    if (::ioctl(fd, TCGETS2, &tio) != 0)
        return false;
    // BOTHER in the rate bits of both directions makes the driver take c_ispeed and c_ospeed.
    tio.c_cflag &= ~(CBAUD | (CBAUD << IBSHIFT));
    tio.c_cflag |= BOTHER | (BOTHER << IBSHIFT);
    // Both directions get the same rate.
    tio.c_ispeed = static_cast<speed_t>(baud);
    tio.c_ospeed = static_cast<speed_t>(baud);
    return ::ioctl(fd, TCSETS2, &tio) == 0;
}

int CurrentLineSpeed(int fd) {
    termios2 tio{};
    if (::ioctl(fd, TCGETS2, &tio) != 0)
        return -1;
    // Only the output rate is reported; the input rate may differ if something else set it.
    return static_cast<int>(tio.c_ospeed);
}

bool ReadLineSettings(int fd, KernelLineSettings& settings) {
    termios2 tio{};
    if (::ioctl(fd, TCGETS2, &tio) != 0)
        return false;
    std::memcpy(settings.Bytes, &tio, sizeof tio);
    return true;
}

bool WriteLineSettings(int fd, const KernelLineSettings& settings) {
    termios2 tio{};
    // Only bytes filled by ReadLineSettings make a valid termios2; other contents go to the driver
    // as they are.
    std::memcpy(&tio, settings.Bytes, sizeof tio);
    return ::ioctl(fd, TCSETS2, &tio) == 0;
}
