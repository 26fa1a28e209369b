#pragma once

namespace sim {

// The rate in bit/s the host has set on the line, as the master side of a pseudo-terminal sees
// the slave's settings (rates without a termios constant included); 0 when it cannot be read.
int HostLineRate(int master);

} // namespace sim
