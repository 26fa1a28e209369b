#include "link/NetworkPort.h"

#include "base/Exception.h"
#include "link/LineWait.h"
#include "link/PortInfo.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;
using Millis = std::chrono::milliseconds;

// Telnet (RFC 854) and its com-port option (RFC 2217).
constexpr unsigned char IAC = 255, DONT = 254, DO = 253, WONT = 252, WILL = 251, SB = 250, SE = 240;
constexpr unsigned char BINARY = 0, SGA = 3, COM_PORT = 44;
constexpr unsigned char SET_BAUDRATE = 1, SET_DATASIZE = 2, SET_PARITY = 3, SET_STOPSIZE = 4, SET_CONTROL = 5,
                        PURGE_DATA = 12;
constexpr unsigned char SERVER_ANSWER = 100;
// SET-CONTROL values: the outbound and the inbound flow control, and the request for the first.
constexpr unsigned char FLOW_OUT_NONE = 1, FLOW_OUT_XONXOFF = 2, FLOW_IN_NONE = 14, FLOW_IN_XONXOFF = 15,
                        FLOW_REQUEST = 0;

int MillisUntil(Clock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline - Clock::now()).count();
    return left <= 0 ? 0 : static_cast<int>((left + 999) / 1000);
}

// The row of asked_ for one of the four option verbs, which are the numbers 251 to 254.
int VerbIndex(unsigned char verb) {
    return verb - WILL; // WILL 0, WONT 1, DO 2, DONT 3
}

bool WeOffer(unsigned char option) {
    return option == BINARY || option == SGA || option == COM_PORT;
}

bool WeAccept(unsigned char option) {
    return option == BINARY || option == SGA;
}

const char* const ConnectText = "Unable to open com port";
const char* const ReadText = "ReadFile function failed";
const char* const WriteText = "WriteFile function failed";

std::string ClosedAdvice() {
    return "Server na mrezi je prekinuo vezu: proverite da li server radi i da li je mreza do njega u redu.";
}

} // namespace

std::optional<NetworkAddress> ParseNetworkAddress(const std::string& name) {
    NetworkAddress address;
    std::string rest;
    const auto lower = [&](std::size_t n) {
        std::string head = name.substr(0, n);
        std::transform(head.begin(), head.end(), head.begin(),
                       [](unsigned char c) { return std::tolower(c); });
        return head;
    };
    if (lower(6) == "tcp://") {
        rest = name.substr(6);
    } else if (lower(10) == "rfc2217://") {
        address.Rfc2217 = true;
        rest = name.substr(10);
    } else {
        return std::nullopt;
    }
    address.Name = name;
    while (!rest.empty() && rest.back() == '/')
        rest.pop_back();
    std::string host, service;
    if (!rest.empty() && rest.front() == '[') {
        const auto close = rest.find(']');
        if (close == std::string::npos || close + 1 >= rest.size() || rest[close + 1] != ':')
            return address;
        host = rest.substr(1, close - 1);
        service = rest.substr(close + 2);
    } else {
        const auto colon = rest.rfind(':');
        if (colon == std::string::npos || rest.find(':') != colon)
            return address;
        host = rest.substr(0, colon);
        service = rest.substr(colon + 1);
    }
    if (host.empty() || service.empty() || service.size() > 5 ||
        service.find_first_not_of("0123456789") != std::string::npos || std::stoi(service) < 1 ||
        std::stoi(service) > 65535)
        return address;
    address.Host = host;
    address.Service = service;
    return address;
}

bool IsNetworkPortName(const std::string& name) {
    return ParseNetworkAddress(name).has_value();
}

bool SetsItsRate(const std::string& name) {
    const auto network = ParseNetworkAddress(name);
    return !network || network->Rfc2217;
}

NetworkPort::NetworkPort(NetworkAddress address) : address_(std::move(address)) {
    std::fill(std::begin(answer_), std::end(answer_), -1);
}

NetworkPort::~NetworkPort() {
    Close();
}

void NetworkPort::Fail(const char* text, int error, const std::string& advice) {
    lastError_ = error;
    Close();
    std::string message = PortErrorText(text, error, address_.Name, PortAccess{});
    if (!advice.empty())
        message += "\n" + advice;
    throw Exception(message);
}

// The server ended the connection. At the start that is a server that serves someone else (it
// may say so first); later, a server that stopped or a connection the network dropped.
void NetworkPort::FailClosed(const char* text) {
    if (!opened_) {
        std::string said = serverText_.empty() ? data_.substr(taken_) : serverText_;
        said.erase(
            std::remove_if(said.begin(), said.end(), [](unsigned char c) { return c < 0x20 || c > 0x7e; }),
            said.end());
        Fail(text, EBUSY,
             "Server na mrezi je zauzet: port vec koristi drugi program (kasa); zatvorite taj program, pa "
             "pokusajte ponovo." +
                 (said.empty() ? std::string() : " Server kaze: \"" + said + "\"."));
    }
    Fail(text, ECONNRESET, ClosedAdvice());
}

void NetworkPort::Open() {
    if (Connected())
        return;
    if (address_.Service.empty())
        Fail(ConnectText, EINVAL,
             "Mrezni port se pise tcp://ADRESA:PORT ili rfc2217://ADRESA:PORT, na primer "
             "rfc2217://192.168.1.20:4001.");
    data_.clear();
    taken_ = 0;
    pending_.clear();
    sent_ = 0;
    telnet_ = Telnet::Data;
    sub_.clear();
    serverText_.clear();
    std::fill(std::begin(local_), std::end(local_), false);
    std::fill(std::begin(remote_), std::end(remote_), false);
    for (auto& asked : asked_)
        std::fill(std::begin(asked), std::end(asked), false);
    refusedComPort_ = false;
    std::fill(std::begin(answer_), std::end(answer_), -1);
    probeSentMs_ = -1;
    opened_ = false;
    Connect();
    lastHeardMs_ = NowMs();
    if (address_.Rfc2217)
        Negotiate();
    else
        ListenForRefusal();
    serverText_.clear();
    opened_ = true;
}

void NetworkPort::Connect() {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const int resolved = ::getaddrinfo(address_.Host.c_str(), address_.Service.c_str(), &hints, &found);
    if (resolved != 0)
        Fail(ConnectText, resolved == EAI_SYSTEM ? errno : EHOSTUNREACH,
             "Adresa servera " + address_.Host + " nije poznata (" + ::gai_strerror(resolved) +
                 "): proverite ime ili upisite IP adresu.");
    int error = ETIMEDOUT;
    for (addrinfo* a = found; a != nullptr && fd_ < 0; a = a->ai_next) {
        const int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0) {
            error = errno;
            continue;
        }
        // Every request is one small write the printer waits for: never held back to be joined
        // with the next. A peer gone quiet (a cable pulled, a server stopped) ends the connection
        // within UserTimeoutMs, with data in flight or idle.
        const int on = 1, idle = std::max(1, UserTimeoutMs / 2000), interval = 1,
                  probes = std::max(1, (UserTimeoutMs / 1000 - idle) / interval);
        const unsigned userTimeout = static_cast<unsigned>(UserTimeoutMs);
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        ::setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
        ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof idle);
        ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &interval, sizeof interval);
        ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &probes, sizeof probes);
        ::setsockopt(fd, IPPROTO_TCP, TCP_USER_TIMEOUT, &userTimeout, sizeof userTimeout);
        if (::connect(fd, a->ai_addr, a->ai_addrlen) != 0 && errno != EINPROGRESS) {
            error = errno;
            ::close(fd);
            continue;
        }
        pollfd p{fd, POLLOUT, 0};
        const int r = LineWait::Poll(p, ConnectMs, WaitHook());
        int soError = 0;
        socklen_t length = sizeof soError;
        if (r == 0)
            soError = ETIMEDOUT;
        else if (r < 0)
            soError = errno;
        else if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &soError, &length) != 0)
            soError = errno;
        if (soError != 0) {
            error = soError;
            ::close(fd);
            continue;
        }
        fd_ = fd;
    }
    ::freeaddrinfo(found);
    if (fd_ >= 0)
        return;
    std::string advice;
    if (error == ECONNREFUSED)
        advice = "Server " + address_.Host + " ne prima vezu na portu " + address_.Service +
                 ": proverite port i da li server radi.";
    else if (error == ETIMEDOUT || error == EHOSTUNREACH || error == ENETUNREACH)
        advice = "Server " + address_.Host +
                 " se ne javlja: proverite adresu, mrezu i da li mreza propusta port " + address_.Service +
                 ".";
    Fail(ConnectText, error, advice);
}

// A server that serves another client turns a new one away at once, often with a line of text.
void NetworkPort::ListenForRefusal() {
    const auto deadline = Clock::now() + Millis(BusyListenMs);
    for (int wait; (wait = MillisUntil(deadline)) > 0;) {
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, wait) <= 0)
            break;
        Receive(ConnectText);
    }
    serverText_ = data_.substr(taken_);
}

void NetworkPort::Negotiate() {
    for (unsigned char option : {BINARY, SGA, COM_PORT})
        SendOption(WILL, option);
    for (unsigned char option : {BINARY, SGA})
        SendOption(DO, option);
    const auto deadline = Clock::now() + Millis(NegotiationMs);
    const auto silent = [&] {
        Fail(ConnectText, ETIMEDOUT,
             "Server " + address_.Host +
                 " prima vezu, ali ne odgovara na podesavanje porta (RFC 2217): "
                 "proverite da li je na serveru ukljucen RFC 2217 (telnet), ili koristite tcp://" +
                 address_.Name.substr(address_.Name.find("//") + 2) + ".");
    };
    if (!Flush(deadline))
        silent();
    while (!local_[COM_PORT]) {
        if (refusedComPort_)
            Fail(ConnectText, EPROTONOSUPPORT,
                 "Server " + address_.Host + " ne podrzava podesavanje porta (RFC 2217): koristite tcp://" +
                     address_.Name.substr(address_.Name.find("//") + 2) + " i podesite brzinu na serveru.");
        pollfd p{fd_, POLLIN, 0};
        const int wait = MillisUntil(deadline);
        if (wait == 0)
            silent();
        if (LineWait::Poll(p, wait, WaitHook()) > 0)
            Receive(ConnectText);
    }
    const unsigned baud = static_cast<unsigned>(BaudRate);
    const unsigned char rate[4] = {static_cast<unsigned char>(baud >> 24),
                                   static_cast<unsigned char>(baud >> 16),
                                   static_cast<unsigned char>(baud >> 8), static_cast<unsigned char>(baud)};
    SendComPort(SET_BAUDRATE, rate, 4);
    SendComPort(SET_DATASIZE, static_cast<unsigned char>(DataBits));
    SendComPort(SET_PARITY, static_cast<unsigned char>(static_cast<int>(Parity) + 1));
    SendComPort(SET_STOPSIZE, StopBits == TStopBits::sbOneStopBit    ? 1
                              : StopBits == TStopBits::sbTwoStopBits ? 2
                                                                     : 3);
    SendComPort(SET_CONTROL, XonXoffOut ? FLOW_OUT_XONXOFF : FLOW_OUT_NONE);
    if (!Flush(deadline))
        silent();
    const unsigned char settings[] = {SET_BAUDRATE, SET_DATASIZE, SET_PARITY, SET_STOPSIZE, SET_CONTROL};
    for (;;) {
        const bool all = std::all_of(std::begin(settings), std::end(settings),
                                     [this](unsigned char c) { return answer_[c] >= 0; });
        if (all)
            break;
        pollfd p{fd_, POLLIN, 0};
        const int wait = MillisUntil(deadline);
        if (wait == 0)
            silent();
        if (LineWait::Poll(p, wait, WaitHook()) > 0)
            Receive(ConnectText);
    }
    CheckAnswer(SET_BAUDRATE, baud);
    CheckAnswer(SET_DATASIZE, static_cast<unsigned>(DataBits));
    CheckAnswer(SET_PARITY, static_cast<unsigned>(static_cast<int>(Parity) + 1));
    CheckAnswer(SET_STOPSIZE, StopBits == TStopBits::sbOneStopBit    ? 1u
                              : StopBits == TStopBits::sbTwoStopBits ? 2u
                                                                     : 3u);
    CheckAnswer(SET_CONTROL, XonXoffOut ? FLOW_OUT_XONXOFF : FLOW_OUT_NONE);
    // The inbound flow control has its own SET-CONTROL; its answer comes as the same command, so
    // it is asked for and checked after the outbound one.
    answer_[SET_CONTROL] = -1;
    SendComPort(SET_CONTROL, XonXoffIn ? FLOW_IN_XONXOFF : FLOW_IN_NONE);
    if (!Flush(deadline))
        silent();
    while (answer_[SET_CONTROL] < 0) {
        pollfd p{fd_, POLLIN, 0};
        const int wait = MillisUntil(deadline);
        if (wait == 0)
            silent();
        if (LineWait::Poll(p, wait, WaitHook()) > 0)
            Receive(ConnectText);
    }
    // A server that keeps XON/XOFF on its line for both directions at once (ser2net answers every
    // inbound setting with one fixed value) has taken it with the outbound one; only an answer
    // that names the other setting is a refusal.
    if (answer_[SET_CONTROL] == (XonXoffIn ? FLOW_IN_NONE : FLOW_IN_XONXOFF))
        CheckAnswer(SET_CONTROL, XonXoffIn ? FLOW_IN_XONXOFF : FLOW_IN_NONE);
}

void NetworkPort::CheckAnswer(unsigned char command, unsigned value) const {
    if (answer_[command] == static_cast<long long>(value))
        return;
    static const char* const names[] = {"",        "brzinu",      "broj bitova",
                                        "parnost", "stop bitove", "kontrolu toka"};
    const_cast<NetworkPort*>(this)->Fail(ConnectText, EINVAL,
                                         "Server " + address_.Host + " nije prihvatio " + names[command] +
                                             " (trazeno " + std::to_string(value) + ", server javlja " +
                                             std::to_string(answer_[command]) +
                                             "): proverite podesavanje porta na serveru.");
}

void NetworkPort::SendOption(unsigned char verb, unsigned char option) {
    bool& asked = asked_[VerbIndex(verb)][option];
    if (asked)
        return;
    asked = true;
    pending_ += static_cast<char>(IAC);
    pending_ += static_cast<char>(verb);
    pending_ += static_cast<char>(option);
}

void NetworkPort::SendComPort(unsigned char command, const unsigned char* value, int length) {
    pending_ += std::string{static_cast<char>(IAC), static_cast<char>(SB), static_cast<char>(COM_PORT),
                            static_cast<char>(command)};
    for (int i = 0; i < length; ++i) {
        pending_ += static_cast<char>(value[i]);
        if (value[i] == IAC)
            pending_ += static_cast<char>(IAC);
    }
    pending_ += std::string{static_cast<char>(IAC), static_cast<char>(SE)};
}

// Sends what is pending until the deadline; false when some is still left.
bool NetworkPort::Flush(Clock::time_point deadline) {
    while (sent_ < pending_.size()) {
        const ssize_t n = ::send(fd_, pending_.data() + sent_, pending_.size() - sent_, MSG_NOSIGNAL);
        if (n > 0) {
            sent_ += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno != EAGAIN) {
            if ((errno == EPIPE || errno == ECONNRESET) && !Negotiated())
                FailClosed(ConnectText);
            Fail(WriteText, errno, errno == EPIPE || errno == ECONNRESET ? ClosedAdvice() : std::string());
        }
        const int wait = MillisUntil(deadline);
        if (wait == 0)
            return false;
        pollfd p{fd_, POLLOUT, 0};
        if (LineWait::Poll(p, wait, WaitHook()) < 0 && errno != EINTR)
            Fail(WriteText, errno);
    }
    pending_.clear();
    sent_ = 0;
    return true;
}

void NetworkPort::SendPending() {
    Flush(Clock::now());
}

void NetworkPort::Queue(const void* buffer, int count) {
    const auto* bytes = static_cast<const unsigned char*>(buffer);
    for (int i = 0; i < count; ++i) {
        pending_ += static_cast<char>(bytes[i]);
        if (address_.Rfc2217 && bytes[i] == IAC)
            pending_ += static_cast<char>(IAC);
    }
    SendPending();
}

void NetworkPort::Close() {
    if (fd_ < 0)
        return;
    ::close(fd_);
    fd_ = -1;
    data_.clear();
    taken_ = 0;
    pending_.clear();
    sent_ = 0;
}

// Drops what has come and, with RFC 2217, has the server drop what its line holds, in the
// order the purge asks it: what it received from the printer, what it has yet to send there.
void NetworkPort::ClearBuffer(bool input, bool output) {
    if (!input && !output)
        return;
    if (input) {
        // What has come so far, not what keeps coming: a server that floods must not hold the purge.
        for (int piece = 0; piece < 16; ++piece) {
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, 0) <= 0 || !Receive(ReadText))
                break;
        }
        data_.clear();
        taken_ = 0;
    }
    if (address_.Rfc2217) {
        SendComPort(PURGE_DATA, input && output ? 3 : input ? 1 : 2);
        Flush(Clock::now() + Millis(Timeouts.WriteTotalConstant));
    }
}

int NetworkPort::Write(const void* buffer, int count) {
    const auto* bytes = static_cast<const unsigned char*>(buffer);
    const std::size_t before = pending_.size() - sent_;
    for (int i = 0; i < count; ++i) {
        pending_ += static_cast<char>(bytes[i]);
        if (address_.Rfc2217 && bytes[i] == IAC)
            pending_ += static_cast<char>(IAC);
    }
    const auto deadline =
        Clock::now() + Millis(Timeouts.WriteTotalMultiplier * count + Timeouts.WriteTotalConstant);
    if (Flush(deadline))
        return count;
    // The bytes of this write the connection took: a doubled IAC counts once, and only whole.
    std::size_t took = sent_ > before ? sent_ - before : 0;
    int written = 0;
    for (int i = 0; i < count; ++i) {
        const std::size_t size = address_.Rfc2217 && bytes[i] == IAC ? 2 : 1;
        if (took < size)
            break;
        took -= size;
        ++written;
    }
    return written;
}

// What the connection has not taken cannot be taken back from the network, but it need not be
// sent: a held request must never reach the printer later as a command nobody waits for.
void NetworkPort::ReleaseHeldOutput() {
    if (!Connected())
        return;
    pending_.clear();
    sent_ = 0;
    if (address_.Rfc2217) {
        SendComPort(PURGE_DATA, 2);
        Flush(Clock::now() + Millis(Timeouts.WriteTotalConstant));
    }
}

int NetworkPort::Read(void* buffer, int count) {
    const auto total = Clock::now() + Millis(SilentReadMs(count));
    return ReadTimed(static_cast<unsigned char*>(buffer), count, total, total);
}

int NetworkPort::ReadPart(void* buffer, int count, long long untilMs) {
    const auto start = Clock::now();
    const auto until = start + Millis(std::max(0LL, untilMs - NowMs()));
    const auto total = std::min(start + Millis(SilentReadMs(count)), until);
    const auto firstByte = std::min(start + Millis(SilentReadMs(1)), total);
    return ReadTimed(static_cast<unsigned char*>(buffer), count, firstByte, total);
}

long long NetworkPort::WireMs(int count) const {
    const int bitsPerByte = 1 + DataBits + (Parity == TParityBits::prNone ? 0 : 1) +
                            (StopBits == TStopBits::sbOneStopBit ? 1 : 2);
    return BaudRate > 0 ? (1000LL * bitsPerByte * count + BaudRate - 1) / BaudRate : 0;
}

int NetworkPort::ReadAvailable(void* buffer, int count) {
    auto* bytes = static_cast<unsigned char*>(buffer);
    int got = Take(bytes, count);
    for (;;) {
        if (got == count)
            return got;
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, 0) <= 0 || !Receive(ReadText))
            return got;
        got += Take(bytes + got, count - got);
    }
}

// As the local port reads: until the first byte by firstByteDeadline, then until a gap of the
// read interval or totalDeadline.
int NetworkPort::ReadTimed(unsigned char* bytes, int count, Clock::time_point firstByteDeadline,
                           Clock::time_point totalDeadline) {
    auto lastByte = Clock::now();
    int got = Take(bytes, count);
    while (got < count) {
        const auto deadline =
            got > 0 ? std::min(totalDeadline, lastByte + Millis(Timeouts.ReadInterval)) : firstByteDeadline;
        CheckServer(ReadText);
        pollfd p{fd_, POLLIN, 0};
        const int r = LineWait::Poll(p, WaitSliceMs(deadline), WaitHook());
        if (r < 0 && errno != EINTR)
            Fail(ReadText, errno);
        if (r > 0 && Receive(ReadText)) {
            const int took = Take(bytes + got, count - got);
            got += took;
            if (took > 0)
                lastByte = Clock::now();
        } else if (r == 0 && Clock::now() >= deadline) {
            break;
        }
    }
    return got;
}

// The wait until the deadline, cut short where the server's silence must be looked at.
int NetworkPort::WaitSliceMs(Clock::time_point deadline) {
    int wait = MillisUntil(deadline);
    if (!address_.Rfc2217)
        return wait;
    const long long now = NowMs();
    const long long next = probeSentMs_ >= 0 ? probeSentMs_ + ProbeAnswerMs : lastHeardMs_ + ProbeAfterMs;
    return static_cast<int>(std::clamp<long long>(next - now, 1, std::max(wait, 1)));
}

// A server that has heard its question and said nothing for ProbeAnswerMs has stopped (a process
// stopped, a machine hung): the line is lost, not the printer silent.
void NetworkPort::CheckServer(const char* text) {
    if (!address_.Rfc2217)
        return;
    const long long now = NowMs();
    if (probeSentMs_ >= 0 && lastHeardMs_ < probeSentMs_) {
        if (now - probeSentMs_ >= ProbeAnswerMs)
            Fail(text, ETIMEDOUT,
                 "Server " + address_.Host + " ne odgovara: veza do njega je prekinuta ili je server stao.");
        return;
    }
    if (now - lastHeardMs_ >= ProbeAfterMs) {
        SendComPort(SET_CONTROL, FLOW_REQUEST);
        Flush(Clock::now() + Millis(Timeouts.WriteTotalConstant));
        probeSentMs_ = now;
    }
}

int NetworkPort::Take(unsigned char* bytes, int count) {
    const int n = std::min<int>(count, static_cast<int>(data_.size() - taken_));
    std::memcpy(bytes, data_.data() + taken_, static_cast<std::size_t>(n));
    taken_ += static_cast<std::size_t>(n);
    if (taken_ == data_.size()) {
        data_.clear();
        taken_ = 0;
    }
    return n;
}

// Reads what has come; false when nothing had. End of stream and errors raise the failure.
bool NetworkPort::Receive(const char* text) {
    unsigned char raw[4096];
    const ssize_t n = ::recv(fd_, raw, sizeof raw, 0);
    if (n == 0)
        FailClosed(text);
    if (n < 0) {
        if (errno == EINTR || errno == EAGAIN)
            return false;
        const int error = errno;
        // A server that turns a new client away closes before it has read the client's first
        // bytes, which makes the close a reset.
        if (error == ECONNRESET && !opened_)
            FailClosed(text);
        Fail(text, error,
             error == ETIMEDOUT ? "Server " + address_.Host + " se ne javlja: veza do njega je prekinuta."
             : error == ECONNRESET || error == EPIPE ? ClosedAdvice()
                                                     : std::string());
    }
    lastHeardMs_ = NowMs();
    if (address_.Rfc2217)
        Parse(raw, static_cast<int>(n));
    else
        data_.append(reinterpret_cast<const char*>(raw), static_cast<std::size_t>(n));
    // Nobody reads more than a reply at a time; of a flood that nobody takes only the newest part
    // is kept, so that it cannot grow without bound while Open waits for the server.
    constexpr std::size_t Kept = 64 * 1024;
    if (data_.size() - taken_ > Kept) {
        data_.erase(0, data_.size() - Kept);
        taken_ = 0;
    }
    return true;
}

void NetworkPort::Parse(const unsigned char* bytes, int count) {
    for (int i = 0; i < count; ++i) {
        const unsigned char b = bytes[i];
        switch (telnet_) {
        case Telnet::Data:
            if (b == IAC)
                telnet_ = Telnet::Iac;
            else
                data_ += static_cast<char>(b);
            break;
        case Telnet::Iac:
            if (b == IAC) {
                data_ += static_cast<char>(b);
                telnet_ = Telnet::Data;
            } else if (b >= WILL) {
                verb_ = b;
                telnet_ = Telnet::Verb;
            } else if (b == SB) {
                sub_.clear();
                telnet_ = Telnet::Sub;
            } else {
                telnet_ = Telnet::Data; // NOP, GA and the like carry nothing here
            }
            break;
        case Telnet::Verb:
            Verb(verb_, b);
            telnet_ = Telnet::Data;
            break;
        case Telnet::Sub:
            if (b == IAC)
                telnet_ = Telnet::SubIac;
            else if (sub_.size() < 64)
                sub_ += static_cast<char>(b);
            break;
        case Telnet::SubIac:
            if (b == SE) {
                SubNegotiation();
                telnet_ = Telnet::Data;
            } else {
                if (sub_.size() < 64)
                    sub_ += static_cast<char>(b);
                telnet_ = Telnet::Sub;
            }
            break;
        }
    }
}

// The server's option verbs, answered so that no request goes round twice: an option we offer or
// accept is agreed once, any other refused once.
void NetworkPort::Verb(unsigned char verb, unsigned char option) {
    switch (verb) {
    case DO:
        if (WeOffer(option)) {
            local_[option] = true;
            SendOption(WILL, option);
        } else {
            SendOption(WONT, option);
        }
        break;
    case DONT:
        local_[option] = false;
        if (option == COM_PORT)
            refusedComPort_ = true;
        SendOption(WONT, option);
        break;
    case WILL:
        if (WeAccept(option)) {
            remote_[option] = true;
            SendOption(DO, option);
        } else {
            SendOption(DONT, option);
        }
        break;
    case WONT:
        remote_[option] = false;
        SendOption(DONT, option);
        break;
    }
    if (fd_ >= 0 && sent_ < pending_.size())
        Flush(Clock::now() + Millis(Timeouts.WriteTotalConstant));
}

void NetworkPort::SubNegotiation() {
    if (sub_.size() < 2 || static_cast<unsigned char>(sub_[0]) != COM_PORT)
        return;
    const unsigned char command = static_cast<unsigned char>(sub_[1]);
    if (command < SERVER_ANSWER || command - SERVER_ANSWER >= 16)
        return; // the line's and the modem's state, which the exchange does not need
    long long value = 0;
    for (std::size_t i = 2; i < sub_.size(); ++i)
        value = value << 8 | static_cast<unsigned char>(sub_[i]);
    answer_[command - SERVER_ANSWER] = value;
}
