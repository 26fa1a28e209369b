#include "sim/HostLineRate.h"

// termios2 holds the rate as a number, which the termios interface of the C library cannot give
// for a rate set by number; the two headers do not mix, hence a file of its own.
#include <asm/termbits.h>
#include <sys/ioctl.h>

namespace sim {

int HostLineRate(int master) {
    termios2 settings{};
    if (::ioctl(master, TCGETS2, &settings) != 0)
        return 0;
    return static_cast<int>(settings.c_ospeed);
}

} // namespace sim
