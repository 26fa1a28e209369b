/*
 * Bridges one TCP client on the loopback interface to a serial device, optionally speaking telnet
 * with RFC 2217 port control. The constructor binds the listener, makes a wake pipe and starts a
 * thread running Serve. Serve polls the wake pipe, the listener, the client socket and the device
 * line in a single loop, and Stop writes to the pipe and joins the thread. The device is opened
 * for each accepted client and closed with it, and a second client is turned away. The thread
 * reads drop_ and frozen_ on every pass.
 */
#include "sim/NetworkServer.h"

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <string_view>
#include <sys/socket.h>
#include <system_error>
#include <termios.h>
#include <unistd.h>

namespace sim {

namespace {

// These are the telnet command bytes; apart from IAC, only the verbs WILL through DONT lie at or
// above 251.
constexpr unsigned char IAC = 255, DONT = 254, DO = 253, WONT = 252, WILL = 251, SB = 250, SE = 240;
// These are the telnet options for binary transmission, suppress go-ahead and the RFC 2217
// com-port option.
constexpr unsigned char BINARY = 0, SGA = 3, COM_PORT = 44;

// This maps a rate to its termios constant, with B0 marking a rate that has none.
speed_t SpeedOf(unsigned baud) {
    switch (baud) {
    case 1200:
        return B1200;
    case 2400:
        return B2400;
    case 4800:
        return B4800;
    case 9600:
        return B9600;
    case 19200:
        return B19200;
    case 38400:
        return B38400;
    case 57600:
        return B57600;
    case 115200:
        return B115200;
    default:
        return B0;
    }
}

void SendAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        // MSG_NOSIGNAL keeps a closed peer from raising SIGPIPE.
        const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(n));
        } else if (n < 0 && errno == EAGAIN) {
            pollfd p{fd, POLLOUT, 0};
            ::poll(&p, 1, 1000);
        } else if (!(n < 0 && errno == EINTR)) {
            return;
        }
    }
}

// One client's connection: the line opened for it, and the telnet reader's state.
struct Client {
    int Socket = -1;
    // This is the file descriptor of the device opened for this client.
    int Line = -1;
    bool Rfc2217 = false;
    // The telnet parser state is carried across calls because a command can be split between
    // reads.
    enum { Data, Iac, Verb, Sub, SubIac } State = Data;
    unsigned char VerbByte = 0;
    // These are the suboption bytes between IAC SB and IAC SE, with doubled IACs already undone.
    std::string SubBytes;
    // These bytes wait to be written to the line, and a partial write leaves the rest here.
    std::string ToLine;

    void Answer(unsigned char command, std::string_view value) {
        // A server answer uses the client's command code plus 100, so SET-BAUDRATE (1) is answered
        // as 101. An IAC inside the value is doubled.
        std::string out{static_cast<char>(IAC), static_cast<char>(SB), static_cast<char>(COM_PORT),
                        static_cast<char>(command + 100)};
        for (char c : value) {
            out += c;
            if (static_cast<unsigned char>(c) == IAC)
                out += c;
        }
        out += std::string{static_cast<char>(IAC), static_cast<char>(SE)};
        SendAll(Socket, out);
    }

    void ComPort() {
        // SubBytes holds the option code, then the command, then its value; anything for another
        // option is ignored.
        if (SubBytes.size() < 2 || static_cast<unsigned char>(SubBytes[0]) != COM_PORT)
            return;
        const unsigned char command = static_cast<unsigned char>(SubBytes[1]);
        const std::string value = SubBytes.substr(2);
        // The current line settings are read first, so each command changes only its own fields.
        termios tio{};
        ::tcgetattr(Line, &tio);
        switch (command) {
        case 1: { // SET-BAUDRATE; 0 asks for the rate
            unsigned baud = 0;
            for (char c : value)
                baud = baud << 8 | static_cast<unsigned char>(c);
            if (baud != 0 && SpeedOf(baud) != B0) {
                ::cfsetispeed(&tio, SpeedOf(baud));
                ::cfsetospeed(&tio, SpeedOf(baud));
                ::tcsetattr(Line, TCSANOW, &tio);
            }
            // A supported rate is applied and echoed, and a request of 0 is echoed too. A
            // four-byte rate without a termios constant is answered with four zero bytes and
            // leaves the line unchanged.
            Answer(command,
                   value.size() == 4 && baud != 0 && SpeedOf(baud) == B0 ? std::string(4, '\0') : value);
            break;
        }
        case 5: { // SET-CONTROL: XON/XOFF out (2) and in (15), or none (1, 14), are what this line has
            const unsigned char asked = value.empty() ? 0 : static_cast<unsigned char>(value[0]);
            if (asked == 1 || asked == 2)
                tio.c_iflag = asked == 2 ? tio.c_iflag | IXON : tio.c_iflag & ~IXON;
            if (asked == 14 || asked == 15)
                tio.c_iflag = asked == 15 ? tio.c_iflag | IXOFF : tio.c_iflag & ~IXOFF;
            ::tcsetattr(Line, TCSANOW, &tio);
            // A request of 0 asks for the outbound flow control and is answered 2 when IXON is set
            // and 1 otherwise. Other requests are echoed as given.
            const char now =
                asked == 0 ? static_cast<char>(tio.c_iflag & IXON ? 2 : 1) : static_cast<char>(asked);
            Answer(command, std::string(1, now));
            break;
        }
        case 12: // PURGE-DATA
            if (!value.empty())
                ::tcflush(Line, value[0] == 1 ? TCIFLUSH : value[0] == 2 ? TCOFLUSH : TCIOFLUSH);
            Answer(command, value);
            break;
        default: // the data size, parity and stop bits the line has whatever is asked
            Answer(command, value);
            break;
        }
    }

    // Bytes from the client: data for the line, telnet commands taken out in RFC 2217.
    void FromClient(const unsigned char* bytes, ssize_t count) {
        for (ssize_t i = 0; i < count; ++i) {
            const unsigned char b = bytes[i];
            // Without RFC 2217 every byte is data, IAC included.
            if (!Rfc2217) {
                ToLine += static_cast<char>(b);
                continue;
            }
            switch (State) {
            case Data:
                if (b == IAC)
                    State = Iac;
                else
                    ToLine += static_cast<char>(b);
                break;
            case Iac:
                if (b == IAC) {
                    ToLine += static_cast<char>(b);
                    State = Data;
                } else if (b >= WILL) {
                    VerbByte = b;
                    State = Verb;
                } else if (b == SB) {
                    SubBytes.clear();
                    State = Sub;
                } else {
                    State = Data;
                }
                break;
            case Verb:
                State = Data; // the options were offered at the start; the answers change nothing
                break;
            case Sub:
                if (b == IAC)
                    State = SubIac;
                else
                    SubBytes += static_cast<char>(b);
                break;
            case SubIac:
                // IAC SE ends the suboption. IAC followed by any other byte keeps that byte, so a
                // doubled IAC yields a single 255.
                if (b == SE) {
                    ComPort();
                    State = Data;
                } else {
                    SubBytes += static_cast<char>(b);
                    State = Sub;
                }
                break;
            }
        }
    }
};

} // namespace

NetworkServer::NetworkServer(std::string devicePath, int port, bool rfc2217, int rawRate)
    : device_(std::move(devicePath)), rfc2217_(rfc2217), rawRate_(rawRate > 0 ? rawRate : 19200) {
    listen_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listen_ < 0)
        throw std::system_error(errno, std::generic_category(), "socket");
    const int on = 1;
    ::setsockopt(listen_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    socklen_t length = sizeof address;
    // getsockname reads back the port actually bound, so with port 0 the kernel chooses one and
    // port_ reports it.
    if (::bind(listen_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listen_, 4) != 0 ||
        ::getsockname(listen_, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
        ::pipe2(wake_, O_CLOEXEC) != 0) {
        // errno is saved before close, which may change it.
        const int error = errno;
        ::close(listen_);
        throw std::system_error(error, std::generic_category(),
                                "listen on 127.0.0.1:" + std::to_string(port));
    }
    port_ = ntohs(address.sin_port);
    // The thread starts last, once every member it uses is set.
    thread_ = std::thread([this] { Serve(); });
}

NetworkServer::~NetworkServer() {
    // The thread is stopped before the descriptors it polls are closed.
    Stop();
    for (int fd : {listen_, wake_[0], wake_[1]})
        if (fd >= 0)
            ::close(fd);
}

void NetworkServer::Stop() {
    // Stop returns at once when the thread has already been joined, so it can be called again, as
    // the destructor does.
    if (!thread_.joinable())
        return;
    const char byte = 0;
    (void)::write(wake_[1], &byte, 1);
    thread_.join();
}

void NetworkServer::Serve() {
    Client client;
    // This closes both descriptors and resets Client, which also drops the parser state and any
    // bytes still queued for the line.
    const auto hangUp = [&client] {
        if (client.Socket >= 0)
            ::close(client.Socket);
        if (client.Line >= 0)
            ::close(client.Line);
        client = Client{};
    };
    for (;;) {
        if (drop_.exchange(false))
            hangUp();
        // frozen_ is read once per pass. While it is set, the client and line entries get -1 so
        // poll skips them, and the shorter 20 ms timeout notices an unfreeze sooner.
        const bool frozen = frozen_;
        pollfd fds[4] = {{wake_[0], POLLIN, 0},
                         {listen_, POLLIN, 0},
                         {frozen ? -1 : client.Socket, POLLIN, 0},
                         {frozen ? -1 : client.Line, POLLIN, 0}};
        if (!client.ToLine.empty() && !frozen)
            fds[3].events |= POLLOUT;
        // A poll failure other than EINTR ends the thread.
        if (::poll(fds, 4, frozen ? 20 : 50) < 0 && errno != EINTR)
            break;
        if (fds[0].revents)
            break;
        // A client that has gone is let go before the next is taken, which would be turned away.
        unsigned char bytes[4096];
        if (client.Socket >= 0 && !frozen && fds[2].revents) {
            const ssize_t n = ::recv(client.Socket, bytes, sizeof bytes, 0);
            if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR))
                hangUp();
            else if (n > 0)
                client.FromClient(bytes, n);
        }
        if (fds[1].revents & POLLIN) {
            // The new socket is non-blocking, which the EAGAIN handling in SendAll expects.
            const int socket = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
            if (socket >= 0) {
                // Every accepted connection is counted, including those turned away.
                ++connections_;
                const int on = 1;
                ::setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
                if (client.Socket >= 0) {
                    SendAll(socket, "Port already in use\r\n");
                    ::close(socket);
                } else {
                    client.Socket = socket;
                    client.Rfc2217 = rfc2217_;
                    client.Line = ::open(device_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
                    // The line is set to raw mode at rawRate_ before any data flows.
                    termios tio{};
                    // If the device cannot be opened or its settings cannot be read, the new
                    // client is hung up at once.
                    if (client.Line < 0 || ::tcgetattr(client.Line, &tio) != 0) {
                        hangUp();
                        continue;
                    }
                    ::cfmakeraw(&tio);
                    ::cfsetispeed(&tio, SpeedOf(static_cast<unsigned>(rawRate_)));
                    ::cfsetospeed(&tio, SpeedOf(static_cast<unsigned>(rawRate_)));
                    tio.c_cc[VMIN] = 1;
                    tio.c_cc[VTIME] = 0;
                    ::tcsetattr(client.Line, TCSANOW, &tio);
                    // In telnet mode the server offers binary and suppress go-ahead in both
                    // directions and asks the client to use the com-port option.
                    if (rfc2217_)
                        SendAll(socket, std::string{static_cast<char>(IAC), static_cast<char>(WILL), BINARY,
                                                    static_cast<char>(IAC), static_cast<char>(DO), BINARY,
                                                    static_cast<char>(IAC), static_cast<char>(WILL), SGA,
                                                    static_cast<char>(IAC), static_cast<char>(DO), SGA,
                                                    static_cast<char>(IAC), static_cast<char>(DO), COM_PORT});
                }
            }
        }
        // Data moves only while a client is connected and the server is not frozen.
        if (client.Socket < 0 || frozen)
            continue;
        if (!client.ToLine.empty()) {
            // A short or failed write leaves the unwritten bytes in ToLine for the next pass.
            const ssize_t n = ::write(client.Line, client.ToLine.data(), client.ToLine.size());
            if (n > 0)
                client.ToLine.erase(0, static_cast<std::size_t>(n));
        }
        if (fds[3].revents & POLLIN) {
            const ssize_t n = ::read(client.Line, bytes, sizeof bytes);
            if (n > 0) {
                std::string out;
                for (ssize_t i = 0; i < n; ++i) {
                    out += static_cast<char>(bytes[i]);
                    // In telnet mode a 255 from the line is doubled, so the client takes it as
                    // data.
                    if (client.Rfc2217 && bytes[i] == IAC)
                        out += static_cast<char>(IAC);
                }
                SendAll(client.Socket, out);
            }
        }
    }
    // The loop ends only on the wake pipe or a poll error, and the client is then closed.
    hangUp();
}

} // namespace sim
