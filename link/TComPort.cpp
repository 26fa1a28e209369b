#include "link/TComPort.h"

#include "base/Exception.h"
#include "link/LineSpeed.h"
#include "link/LineWait.h"
#include "link/NetworkPort.h"
#include "link/PortInfo.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;
using Millis = std::chrono::milliseconds;

speed_t SpeedOf(int baud) {
    switch (baud) {
    case 110:
        return B110;
    case 300:
        return B300;
    case 600:
        return B600;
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
    case 230400:
        return B230400;
    default:
        return B0;
    }
}

// Milliseconds left until the deadline, rounded up so that a wait never spins at zero.
int MillisUntil(Clock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline - Clock::now()).count();
    return left <= 0 ? 0 : static_cast<int>((left + 999) / 1000);
}

bool IsHangUp(short revents) {
    return (revents & (POLLHUP | POLLERR | POLLNVAL)) && !(revents & POLLIN);
}

} // namespace

TComPort::TComPort() = default;

TComPort::~TComPort() {
    Close();
}

std::string TComPort::DevicePath(const std::string& portName) {
    if (portName.find('/') != std::string::npos)
        return portName;
    if (portName.size() > 3 && (portName.compare(0, 3, "COM") == 0 || portName.compare(0, 3, "com") == 0)) {
        const std::string digits = portName.substr(3);
        if (digits.find_first_not_of("0123456789") == std::string::npos && digits.size() < 4) {
            int n = std::stoi(digits);
            if (n >= 1)
                return "/dev/ttyS" + std::to_string(n - 1);
        }
    }
    return "/dev/" + portName;
}

void TComPort::Fail(const char* text, int error) {
    lastError_ = error;
    Close();
    throw Exception(PortErrorText(text, error, DevicePath(Port)));
}

bool TComPort::Connected() const {
    return net_ ? net_->Connected() : fd_ >= 0;
}

int TComPort::Handle() const {
    return net_ ? net_->Handle() : fd_;
}

int TComPort::LastError() const {
    return net_ ? net_->LastError() : lastError_;
}

// The one place a port's name becomes a line: a network address opens a connection to the server
// with these settings, any other name a device.
NetworkPort& TComPort::Net() {
    // The exchange lends its wait hook to this port; the network line waits with the same one.
    net_->SetWaitHook(WaitHook());
    return *net_;
}

void TComPort::Open() {
    if (Connected())
        return;
    net_.reset();
    if (auto address = ParseNetworkAddress(Port)) {
        net_ = std::make_unique<NetworkPort>(std::move(*address));
        net_->BaudRate = BaudRate > 0 ? BaudRate : CustomBaudRate;
        net_->DataBits = DataBits;
        net_->Parity = Parity;
        net_->StopBits = StopBits;
        net_->XonXoffOut = FlowControl.XonXoffOut;
        net_->XonXoffIn = FlowControl.XonXoffIn;
        net_->Timeouts = Timeouts;
        Net().Open();
        return;
    }
    const std::string path = DevicePath(Port);
    int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        Fail("Unable to open com port", errno);
    // Exclusive use: TIOCEXCL keeps out other opens of the tty (but not root's), the
    // advisory lock keeps out every other program that locks, root's included.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        int error = errno == EWOULDBLOCK ? EBUSY : errno;
        ::close(fd);
        Fail("Unable to open com port", error);
    }
    fd_ = fd;
    if (::ioctl(fd_, TIOCEXCL) != 0 && errno != ENOTTY && errno != EINVAL)
        Fail("Unable to open com port", errno);
    if (RestoreOnClose)
        KeepFoundSettings();
    ApplyLineSettings();
    // An XOFF that came after the last run's exchange, or in a run that was killed, still holds
    // output on a line that stayed open elsewhere (a pseudo-terminal's master keeps it so).
    ResumeOutput();
    ApplyModemLines();
    LowLatency::Request(fd_, LowLatencyIoctl);
}

void TComPort::ApplyLineSettings() {
    termios tio{};
    if (::tcgetattr(fd_, &tio) != 0)
        Fail("SetCommState function failed", errno);
    ::cfmakeraw(&tio);
    const int baud = BaudRate > 0 ? BaudRate : CustomBaudRate;
    if (baud <= 0)
        Fail("SetCommState function failed", EINVAL);
    // A rate without a termios constant is set after the rest, through the interface for
    // arbitrary rates; until then the line keeps the rate it had.
    const speed_t speed = SpeedOf(baud);
    if (speed != B0) {
        ::cfsetispeed(&tio, speed);
        ::cfsetospeed(&tio, speed);
    }

    tio.c_cflag &= ~(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS);
    tio.c_cflag |= CREAD | CLOCAL;
    switch (DataBits) {
    case 5:
        tio.c_cflag |= CS5;
        break;
    case 6:
        tio.c_cflag |= CS6;
        break;
    case 7:
        tio.c_cflag |= CS7;
        break;
    default:
        tio.c_cflag |= CS8;
        break;
    }
    switch (Parity) {
    case TParityBits::prNone:
        break;
    case TParityBits::prOdd:
        tio.c_cflag |= PARENB | PARODD;
        break;
    case TParityBits::prEven:
        tio.c_cflag |= PARENB;
        break;
    case TParityBits::prMark:
        tio.c_cflag |= PARENB | PARODD | CMSPAR;
        break;
    case TParityBits::prSpace:
        tio.c_cflag |= PARENB | CMSPAR;
        break;
    }
    // With five data bits the line takes CSTOPB as one and a half stop bits.
    if (StopBits != TStopBits::sbOneStopBit)
        tio.c_cflag |= CSTOPB;
    // The kernel ties RTS handshake and CTS flow together.
    if (FlowControl.OutCTSFlow || FlowControl.ControlRTS == TRTSFlowControl::rtsHandshake)
        tio.c_cflag |= CRTSCTS;
    tio.c_iflag &= ~(IXON | IXOFF | IXANY | INPCK);
    if (FlowControl.XonXoffOut)
        tio.c_iflag |= IXON;
    if (FlowControl.XonXoffIn)
        tio.c_iflag |= IXOFF;
    tio.c_cc[VSTART] = 0x11;
    tio.c_cc[VSTOP] = 0x13;
    // Reads are timed with poll(), never by the driver. With VMIN 0 an empty non-blocking
    // read would return 0, which could not be told from a hang-up; VMIN 1 makes it EAGAIN.
    tio.c_cc[VMIN] = 1;
    tio.c_cc[VTIME] = 0;
    if (::tcsetattr(fd_, TCSANOW, &tio) != 0)
        Fail("SetCommState function failed", errno);
    if (speed == B0 && !SetArbitraryLineSpeed(fd_, baud))
        Fail("SetCommState function failed", errno);
}

void TComPort::ApplyModemLines() {
    // A pseudo-terminal has no modem lines and refuses these; that is not an error.
    auto setLine = [this](int line, bool on) {
        if (::ioctl(fd_, on ? TIOCMBIS : TIOCMBIC, &line) != 0 && errno != ENOTTY && errno != EINVAL)
            Fail("SetCommState function failed", errno);
    };
    setLine(TIOCM_DTR, FlowControl.ControlDTR != TDTRFlowControl::dtrDisable);
    if (FlowControl.ControlRTS != TRTSFlowControl::rtsHandshake)
        setLine(TIOCM_RTS, FlowControl.ControlRTS == TRTSFlowControl::rtsEnable);
}

void TComPort::KeepFoundSettings() {
    found_ = std::make_unique<KernelLineSettings>();
    if (!ReadLineSettings(fd_, *found_))
        found_.reset();
    if (::ioctl(fd_, TIOCMGET, &foundModemLines_) != 0)
        foundModemLines_ = -1;
}

void TComPort::Close() {
    if (net_) {
        net_->Close();
        return;
    }
    if (!Connected())
        return;
    // Best effort: a device that has gone takes its settings with it. Output held by an XOFF is
    // let go first, so that neither the next program nor the close waits for an XON.
    ResumeOutput();
    if (found_)
        WriteLineSettings(fd_, *found_);
    if (foundModemLines_ >= 0)
        ::ioctl(fd_, TIOCMSET, &foundModemLines_);
    found_.reset();
    foundModemLines_ = -1;
    // The exclusive flag belongs to the tty, not to this descriptor: clear it so that a
    // device still held open elsewhere can be opened again after us.
    ::ioctl(fd_, TIOCNXCL);
    ::close(fd_);
    fd_ = -1;
    receivedBegin_ = receivedEnd_ = 0;
}

void TComPort::ClearBuffer(bool input, bool output) {
    if (net_)
        return Net().ClearBuffer(input, output);
    if (!input && !output)
        return;
    if (input)
        receivedBegin_ = receivedEnd_ = 0;
    int which = input && output ? TCIOFLUSH : input ? TCIFLUSH : TCOFLUSH;
    // A purge fails when the device has gone (an adapter pulled out): the port closes then, so
    // that the next command opens it again instead of failing here for ever.
    if (::tcflush(fd_, which) != 0)
        Fail("PurgeComm function failed", errno);
}

int TComPort::Write(const void* buffer, int count) {
    if (net_)
        return Net().Write(buffer, count);
    const auto* bytes = static_cast<const unsigned char*>(buffer);
    const auto deadline =
        Clock::now() + Millis(Timeouts.WriteTotalMultiplier * count + Timeouts.WriteTotalConstant);
    int written = 0;
    while (written < count) {
        ssize_t n = ::write(fd_, bytes + written, static_cast<size_t>(count - written));
        if (n > 0) {
            written += static_cast<int>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno != EAGAIN)
            Fail("WriteFile function failed", errno);
        int wait = MillisUntil(deadline);
        if (wait == 0)
            break;
        pollfd p{fd_, POLLOUT, 0};
        int r = LineWait::Poll(p, wait, WaitHook());
        if (r < 0 && errno != EINTR)
            Fail("WriteFile function failed", errno);
        if (r > 0 && IsHangUp(p.revents) && !(p.revents & POLLOUT))
            Fail("WriteFile function failed", EIO);
    }

    if (written == count)
        written -= std::min(Unsent(deadline), written);
    return written;
}

// An XOFF stops output where XON/XOFF is handled, in the line discipline or in the adapter,
// until an XON comes; tcflow(TCOON) undoes only a TCOOFF. Switching XON/XOFF off and on again
// lets output go in both, without touching the rate or the other settings.
void TComPort::ResumeOutput() {
    termios tio{};
    if (::tcgetattr(fd_, &tio) != 0 || !(tio.c_iflag & IXON))
        return;
    termios off = tio;
    off.c_iflag &= ~IXON;
    ::tcsetattr(fd_, TCSANOW, &off);
    ::tcsetattr(fd_, TCSANOW, &tio);
}

void TComPort::ReleaseHeldOutput() {
    if (net_)
        return Net().ReleaseHeldOutput();
    ClearBuffer(false, true);
    ResumeOutput();
}

// A serial driver takes a frame into its queue at once, and an XOFF holds it there: the write is
// done when the queue has gone out, which takes its wire time, or when the write's time-out has
// passed, and then the bytes still queued have not been written. A pseudo-terminal queues
// nothing (an XOFF refuses its write), so there this costs one look.
int TComPort::Unsent(Clock::time_point deadline) {
    int pause = 0;
    int before = 0;
    for (;;) {
        int queued = 0;
        if (::ioctl(fd_, TIOCOUTQ, &queued) != 0 || queued <= 0)
            return 0;
        const int left = MillisUntil(deadline);
        if (left == 0)
            return queued;
        // The wire time of what is queued; a queue that does not move is looked at less often.
        pause = queued == before ? std::min(2 * pause, 100)
                                 : static_cast<int>(std::min<long long>(WireMs(queued) + 1, 100));
        before = queued;
        pollfd p{fd_, 0, 0};
        const int r = LineWait::Poll(p, std::min(pause, left), WaitHook());
        if (r < 0 && errno != EINTR)
            Fail("WriteFile function failed", errno);
        if (r > 0 && IsHangUp(p.revents))
            Fail("WriteFile function failed", EIO);
    }
}

int TComPort::Read(void* buffer, int count) {
    if (net_)
        return Net().Read(buffer, count);
    const auto start = Clock::now();
    const auto total = start + Millis(SilentReadMs(count));
    return ReadTimed(static_cast<unsigned char*>(buffer), count, total, total);
}

int TComPort::ReadPart(void* buffer, int count, long long untilMs) {
    if (net_)
        return Net().ReadPart(buffer, count, untilMs);
    const auto start = Clock::now();
    const auto until = start + Millis(std::max(0LL, untilMs - NowMs()));
    const auto total = std::min(start + Millis(SilentReadMs(count)), until);
    const auto firstByte = std::min(start + Millis(SilentReadMs(1)), total);
    return ReadTimed(static_cast<unsigned char*>(buffer), count, firstByte, total);
}

long long TComPort::WireMs(int count) const {
    const int baud = BaudRate > 0 ? BaudRate : CustomBaudRate;
    const int bitsPerByte = 1 + DataBits + (Parity == TParityBits::prNone ? 0 : 1) +
                            (StopBits == TStopBits::sbOneStopBit ? 1 : 2);
    return baud > 0 ? (1000LL * bitsPerByte * count + baud - 1) / baud : 0;
}

// Waits before it reads: a read that finds nothing is a system call spent for nothing, and at
// the start of a read the bytes are rarely there yet (the printer is still answering, or the
// last read took all that had come). poll() returns at once when they are. Until its first
// byte the read ends at firstByteDeadline; after it, at a gap of the read interval or at
// totalDeadline.
int TComPort::ReadTimed(unsigned char* bytes, int count, Clock::time_point firstByteDeadline,
                        Clock::time_point totalDeadline) {
    auto lastByte = Clock::now();
    int got = TakeReceived(bytes, count);
    while (got < count) {
        auto deadline =
            got > 0 ? std::min(totalDeadline, lastByte + Millis(Timeouts.ReadInterval)) : firstByteDeadline;
        const int wait = MillisUntil(deadline);
        pollfd p{fd_, POLLIN, 0};
        const int r = LineWait::Poll(p, wait, WaitHook());
        if (r < 0 && errno != EINTR)
            Fail("ReadFile function failed", errno);
        if (r > 0 && IsHangUp(p.revents))
            Fail("ReadFile function failed", EIO);
        if (r > 0 && Receive()) {
            got += TakeReceived(bytes + got, count - got);
            lastByte = Clock::now();
        } else if (r == 0 && Clock::now() >= deadline) {
            break;
        }
    }
    return got;
}

int TComPort::TakeReceived(unsigned char* bytes, int count) {
    const int n = std::min(count, receivedEnd_ - receivedBegin_);
    std::memcpy(bytes, received_ + receivedBegin_, static_cast<size_t>(n));
    receivedBegin_ += n;
    return n;
}

// Reads what has arrived into the receive buffer, which the caller has emptied; false when
// nothing had (a wake-up without bytes).
bool TComPort::Receive() {
    const ssize_t n = ::read(fd_, received_, sizeof received_);
    if (n == 0) // end of file on a tty: the other side hung up
        Fail("ReadFile function failed", EIO);
    if (n < 0) {
        if (errno != EINTR && errno != EAGAIN)
            Fail("ReadFile function failed", errno);
        return false;
    }
    receivedBegin_ = 0;
    receivedEnd_ = static_cast<int>(n);
    return true;
}
