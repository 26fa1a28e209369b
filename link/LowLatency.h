#pragma once

#include <linux/serial.h>

// The serial driver's low-latency mode. Many USB-serial adapters hold received bytes back
// until their latency timer runs out (16 ms on common chips), which a reply waits for on every
// exchange, unless the driver is asked for low latency.
namespace LowLatency {

// The ioctl() behind the request, TIOCGSERIAL and TIOCSSERIAL; a test passes a fake.
using SerialIoctl = int (*)(int fd, unsigned long request, serial_struct* serial);
int SystemIoctl(int fd, unsigned long request, serial_struct* serial);

// Asks the driver behind fd for low latency; returns whether the mode is on afterwards. A
// device that does not offer it (a pseudo-terminal, a driver without the mode) or that refuses
// the change is not an error: the line works, only slower.
bool Request(int fd, SerialIoctl serialIoctl = SystemIoctl);

} // namespace LowLatency
