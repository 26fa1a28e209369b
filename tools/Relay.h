#pragma once

#include <iosfwd>
#include <string>

namespace danovik_cmd {

struct RelayOptions {
    std::string Printer; // the printer's port
    int Baud = 19200;    // the printer side's rate
    std::string Host;    // a second port for the other program; empty: a pseudo-terminal
    std::string Capture; // a pcap file of everything relayed; empty: none
};

// Passes bytes both ways between the other program's side and the printer, unchanged and at
// once (both sides raw, no flow control), and prints every attempt decoded, one line each, as
// the monitor shows it. The first line printed is the device the other program opens: the
// pseudo-terminal's, or the second port's. The lines go to outFd from a thread of their own, so
// that an output nobody reads never holds the bytes up. Runs until stopFd becomes readable (a
// signal's pipe) or a port fails; returns the exit status.
int RunRelay(const RelayOptions& options, int stopFd, int outFd, std::ostream& err);

} // namespace danovik_cmd
