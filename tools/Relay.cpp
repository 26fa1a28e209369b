#include "tools/Relay.h"

#include "base/Exception.h"
#include "base/TextFile.h"
#include "link/TComPort.h"
#include "tools/danovik_cmd_lib.h"
#include "trace/AttemptText.h"
#include "trace/PcapCapture.h"
#include "trace/StreamDecoder.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <ostream>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace danovik_cmd {

namespace {

long long NowUs() {
    using namespace std::chrono;
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

// A side of the relay the bytes are written to whole: waits while the device cannot take more.
bool WriteAll(int fd, const std::uint8_t* bytes, ssize_t count) {
    while (count > 0) {
        const ssize_t n = ::write(fd, bytes, static_cast<size_t>(count));
        if (n > 0) {
            bytes += n;
            count -= n;
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EINTR)
            return false;
        pollfd p{fd, POLLOUT, 0};
        ::poll(&p, 1, 100);
    }
    return true;
}

// The other program's side when it has no port of its own: a pseudo-terminal in raw mode, its
// slave held open here too, so that the other program may close and open it again.
struct PseudoTerminal {
    int Master = -1;
    int Slave = -1;
    std::string Path;
    ~PseudoTerminal() {
        if (Slave >= 0)
            ::close(Slave);
        if (Master >= 0)
            ::close(Master);
    }
    bool Open(std::string& why) {
        Master = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (Master < 0 || ::grantpt(Master) != 0 || ::unlockpt(Master) != 0) {
            why = std::strerror(errno);
            return false;
        }
        Path = ::ptsname(Master);
        Slave = ::open(Path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        termios tio{};
        if (Slave < 0 || ::tcgetattr(Slave, &tio) != 0) {
            why = std::strerror(errno);
            return false;
        }
        ::cfmakeraw(&tio);
        ::tcsetattr(Slave, TCSANOW, &tio);
        return true;
    }
};

void RawLine(TComPort& port, const std::string& name, int baud) {
    port.Port = name;
    port.BaudRate = baud;
    port.FlowControl.XonXoffIn = false;
    port.FlowControl.XonXoffOut = false;
}

} // namespace

int RunRelay(const RelayOptions& options, int stopFd, std::ostream& out, std::ostream& err) {
    TComPort printer, host;
    RawLine(printer, options.Printer, options.Baud);
    PseudoTerminal pty;
    std::unique_ptr<trace::PcapWriter> capture;
    try {
        if (!options.Capture.empty())
            capture = std::make_unique<trace::PcapWriter>(options.Capture);
    } catch (const FileWriteError& e) {
        err << "danovik-cmd: relay: cannot write " << options.Capture << ": " << e.EnglishReason() << '\n';
        return CantCreateExit;
    } catch (const Exception& e) {
        err << "danovik-cmd: relay: " << e.Message() << '\n';
        return CantCreateExit;
    }
    try {
        printer.Open();
        if (!options.Host.empty()) {
            RawLine(host, options.Host, options.Baud);
            host.Open();
        }
    } catch (const Exception& e) {
        err << "danovik-cmd: relay: " << e.Message() << '\n';
        return PortErrorExit;
    }
    std::string why;
    if (options.Host.empty() && !pty.Open(why)) {
        err << "danovik-cmd: relay: no pseudo-terminal: " << why << '\n';
        return PortErrorExit;
    }
    const int printerFd = printer.Handle();
    const int hostFd = options.Host.empty() ? pty.Master : host.Handle();
    out << (options.Host.empty() ? pty.Path : TComPort::DevicePath(options.Host)) << std::endl;

    const long long wallOffset = trace::WallClockOffsetUs();
    trace::StreamDecoder decoder;
    decoder.OnAttempt = [&out, wallOffset](const trace::Attempt& a) {
        out << trace::AttemptLine(a, wallOffset) << std::endl;
    };
    std::uint8_t buffer[4096];
    for (;;) {
        pollfd fds[3] = {{hostFd, POLLIN, 0}, {printerFd, POLLIN, 0}, {stopFd, POLLIN, 0}};
        if (::poll(fds, 3, -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        if (fds[2].revents)
            break;
        for (int side = 0; side < 2; ++side) {
            if (!fds[side].revents)
                continue;
            const int from = side == 0 ? hostFd : printerFd;
            const int to = side == 0 ? printerFd : hostFd;
            const ssize_t n = ::read(from, buffer, sizeof buffer);
            if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) {
                if (side == 1) {
                    err << "danovik-cmd: relay: " << options.Printer
                        << ": the printer's port failed: " << (n == 0 ? "hung up" : std::strerror(errno))
                        << '\n';
                    decoder.Finish(NowUs());
                    return PortErrorExit;
                }
                continue; // the other program closed its side: wait for it to come back
            }
            if (n < 0)
                continue;
            const long long us = NowUs();
            if (!WriteAll(to, buffer, n) && side == 0) {
                err << "danovik-cmd: relay: " << options.Printer
                    << ": the printer's port failed: " << std::strerror(errno) << '\n';
                return PortErrorExit;
            }
            const auto way = side == 0 ? trace::Direction::ToPrinter : trace::Direction::FromPrinter;
            if (capture) {
                capture->Write(way, us + wallOffset, buffer, static_cast<int>(n));
                capture->Flush();
            }
            if (side == 0)
                decoder.ToPrinter(buffer, static_cast<int>(n), us);
            else
                decoder.FromPrinter(buffer, static_cast<int>(n), us);
        }
    }
    decoder.Finish(NowUs());
    return 0;
}

} // namespace danovik_cmd
