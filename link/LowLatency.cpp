/*
 * Sets the low-latency flag only when it is off, reading the serial flags first.
 */
#include "link/LowLatency.h"

#include <sys/ioctl.h>

namespace LowLatency {

int SystemIoctl(int fd, unsigned long request, serial_struct* serial) {
    return ::ioctl(fd, request, serial);
}

bool Request(int fd, SerialIoctl serialIoctl) {
    serial_struct serial{};
    if (serialIoctl(fd, TIOCGSERIAL, &serial) != 0)
        return false;
    // Already on needs no write.
    if (serial.flags & ASYNC_LOW_LATENCY)
        return true;
    serial.flags |= ASYNC_LOW_LATENCY;
    return serialIoctl(fd, TIOCSSERIAL, &serial) == 0;
}

} // namespace LowLatency
