#include "tools/Relay.h"

#include "base/Exception.h"
#include "base/TextFile.h"
#include "link/NetworkPort.h"
#include "link/TComPort.h"
#include "tools/LineOutput.h"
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

// One way through the relay: the bytes of the last read from one side not yet written to the
// other. Nothing more is read from a side until its last read has been passed on whole, so a side
// that takes nothing (a pseudo-terminal nobody reads) holds back the other instead of the
// relay's memory, and the relay never blocks in a write: it waits in poll, where a signal's
// pipe is always heard.
struct Way {
    int From = -1, To = -1;
    // A printer behind a network server is written through its port, which escapes what telnet
    // needs and keeps what the connection has not taken yet.
    NetworkPort* ToNetwork = nullptr;
    std::uint8_t Bytes[4096];
    ssize_t Begin = 0, End = 0;
    bool Waiting() const { return Begin < End || (ToNetwork && ToNetwork->OutputPending()); }
    // Writes what the other side takes now; false when it failed (a network port raises).
    bool Pass() {
        if (ToNetwork) {
            ToNetwork->Queue(Bytes + Begin, static_cast<int>(End - Begin));
            Begin = End;
            ToNetwork->SendPending();
            return true;
        }
        while (Waiting()) {
            const ssize_t n = ::write(To, Bytes + Begin, static_cast<size_t>(End - Begin));
            if (n > 0) {
                Begin += n;
                continue;
            }
            if (n < 0 && errno == EINTR)
                continue;
            return n == 0 || errno == EAGAIN;
        }
        return true;
    }
};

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

int RunRelay(const RelayOptions& options, int stopFd, int outFd, std::ostream& err) {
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
    LineOutput out(outFd);
    out.Line(options.Host.empty() ? pty.Path : TComPort::DevicePath(options.Host));

    const long long wallOffset = trace::WallClockOffsetUs();
    trace::StreamDecoder decoder;
    decoder.OnAttempt = [&out, wallOffset](const trace::Attempt& a) {
        out.Line(trace::AttemptLine(a, wallOffset));
    };
    // 0 from the other program to the printer, 1 back.
    Way ways[2];
    ways[0].From = ways[1].To = hostFd;
    ways[1].From = ways[0].To = printerFd;
    NetworkPort* const network = printer.Network();
    ways[0].ToNetwork = network;
    const auto failed = [&](int side, const char* why) {
        err << "danovik-cmd: relay: "
            << (side == 1
                    ? options.Printer + ": the printer's port failed: "
                    : (options.Host.empty() ? pty.Path : options.Host) + ": the other side's port failed: ")
            << why << '\n';
        decoder.Finish(NowUs());
        return PortErrorExit;
    };
    for (;;) {
        // A side is read while its way is empty and written while the other way waits.
        pollfd fds[3] = {{hostFd, 0, 0}, {printerFd, 0, 0}, {stopFd, POLLIN, 0}};
        for (int side = 0; side < 2; ++side) {
            fds[side].events = static_cast<short>((ways[side].Waiting() ? 0 : POLLIN) |
                                                  (ways[1 - side].Waiting() ? POLLOUT : 0));
            if (fds[side].events == 0)
                fds[side].fd = -1;
        }
        if (::poll(fds, 3, -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        if (fds[2].revents)
            break;
        try {
            for (int side = 0; side < 2; ++side) {
                Way& way = ways[side];
                if (way.Waiting()) {
                    if (fds[1 - side].revents && !way.Pass())
                        return failed(1 - side, std::strerror(errno));
                    continue;
                }
                if (!fds[side].revents)
                    continue;
                const ssize_t n = side == 1 && network
                                      ? network->ReadAvailable(way.Bytes, static_cast<int>(sizeof way.Bytes))
                                      : ::read(way.From, way.Bytes, sizeof way.Bytes);
                // A network port's read that brought only telnet's commands has no bytes.
                if ((n < 0 && (errno == EAGAIN || errno == EINTR)) || (n == 0 && side == 1 && network))
                    continue;
                if (n <= 0)
                    return failed(side, n == 0 ? "hung up" : std::strerror(errno));
                const long long us = NowUs();
                way.Begin = 0;
                way.End = n;
                if (!way.Pass())
                    return failed(1 - side, std::strerror(errno));
                const auto direction =
                    side == 0 ? trace::Direction::ToPrinter : trace::Direction::FromPrinter;
                if (capture) {
                    capture->Write(direction, us + wallOffset, way.Bytes, static_cast<int>(n));
                    capture->Flush();
                }
                if (side == 0)
                    decoder.ToPrinter(way.Bytes, static_cast<int>(n), us);
                else
                    decoder.FromPrinter(way.Bytes, static_cast<int>(n), us);
            }
        } catch (const Exception& e) {
            // Only the network printer's port raises: a connection lost or a server stopped.
            return failed(1, e.Message().c_str());
        }
    }
    decoder.Finish(NowUs());
    return 0;
}

} // namespace danovik_cmd
