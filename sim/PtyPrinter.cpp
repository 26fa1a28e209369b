#include "sim/PtyPrinter.h"

#include "sim/HostLineRate.h"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <sys/prctl.h>
#include <system_error>
#include <termios.h>
#include <unistd.h>

namespace sim {

namespace {

using SteadyClock = std::chrono::steady_clock;

// Without a baud rate, endless noise and babble still come at a bounded pace instead of spinning.
constexpr std::chrono::milliseconds NoisePace{1};

[[noreturn]] void ThrowErrno(const char* what) {
    throw std::system_error(errno, std::generic_category(), what);
}

void MakeRaw(int fd) {
    termios settings{};
    if (tcgetattr(fd, &settings) != 0)
        ThrowErrno("tcgetattr");
    cfmakeraw(&settings);
    if (tcsetattr(fd, TCSANOW, &settings) != 0)
        ThrowErrno("tcsetattr");
}

void CloseFd(int& fd) {
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

} // namespace

PtyPrinter::PtyPrinter(PrinterModel::HostClock hostClock) : model_(std::move(hostClock)) {
    try {
        OpenDevice();
        if (pipe2(wake_, O_NONBLOCK | O_CLOEXEC) != 0)
            ThrowErrno("pipe2");
        faults_.SetChangeListener([this] { Wake(); });
        thread_ = std::thread(&PtyPrinter::Serve, this);
    } catch (...) {
        CloseDevice();
        CloseFd(wake_[0]);
        CloseFd(wake_[1]);
        throw;
    }
}

void PtyPrinter::OpenDevice() {
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0)
        ThrowErrno("posix_openpt");
    char name[128];
    if (grantpt(master_) != 0 || unlockpt(master_) != 0 || ptsname_r(master_, name, sizeof name) != 0)
        ThrowErrno("ptsname");
    path_ = name;
    keepSlave_ = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (keepSlave_ < 0)
        ThrowErrno("open pseudo-terminal slave");
    MakeRaw(keepSlave_);
    MakeRaw(master_);
    if (fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK) != 0)
        ThrowErrno("fcntl");
}

PtyPrinter::~PtyPrinter() {
    Stop();
}

std::vector<Request> PtyPrinter::Requests() const {
    std::lock_guard lock(mutex_);
    return session_.Requests();
}

void PtyPrinter::RecordHostBytes(bool on) {
    std::lock_guard lock(mutex_);
    recordHostBytes_ = on;
    hostBytes_.clear();
}

std::string PtyPrinter::HostBytes() const {
    std::lock_guard lock(mutex_);
    return hostBytes_;
}

void PtyPrinter::ClearRequests() {
    std::lock_guard lock(mutex_);
    session_.ClearRequests();
}

SessionCounters PtyPrinter::Counters() const {
    std::lock_guard lock(mutex_);
    return session_.Counters();
}

void PtyPrinter::ForgetLastReply() {
    std::lock_guard lock(mutex_);
    session_.ForgetLastReply();
}

void PtyPrinter::SetBaudRate(int baud) {
    baud_ = baud;
    Wake();
}

void PtyPrinter::SetLineRate(int baud) {
    lineRate_ = baud;
    Wake();
}

void PtyPrinter::SetReplyDelay(std::chrono::milliseconds delay) {
    replyDelayUs_ = std::chrono::duration_cast<std::chrono::microseconds>(delay).count();
    Wake();
}

bool PtyPrinter::HostAtLineRate() const {
    const int rate = lineRate_;
    return rate == 0 || HostLineRate(master_) == rate;
}

void PtyPrinter::HangUp() {
    if (!thread_.joinable()) {
        CloseDevice();
        return;
    }
    hangUpRequested_ = true;
    Wake();
    std::unique_lock lock(hangUpMutex_);
    hangUpDone_.wait(lock, [this] { return hungUp_; });
}

void PtyPrinter::PlugIn() {
    // The serving thread rests while the device changes under it: the old line goes as in a
    // hang-up, and a new one comes.
    StopServing();
    DropLine();
    stop_ = false;
    hangUpRequested_ = false;
    {
        std::lock_guard lock(hangUpMutex_);
        hungUp_ = false;
    }
    OpenDevice();
    thread_ = std::thread(&PtyPrinter::Serve, this);
}

void PtyPrinter::StopServing() {
    if (thread_.joinable()) {
        stop_ = true;
        Wake();
        thread_.join();
    }
}

void PtyPrinter::Stop() {
    StopServing();
    CloseDevice();
    CloseFd(wake_[0]);
    CloseFd(wake_[1]);
}

void PtyPrinter::Wake() {
    if (wake_[1] >= 0) {
        const char byte = 0;
        [[maybe_unused]] const auto written = ::write(wake_[1], &byte, 1);
    }
}

void PtyPrinter::CloseDevice() {
    CloseFd(master_);
    CloseFd(keepSlave_);
}

void PtyPrinter::Serve() {
    // The kernel may otherwise defer a timed wake-up by 50 us to batch it with others.
    ::prctl(PR_SET_TIMERSLACK, 1UL);
    while (!stop_) {
        const bool open = master_ >= 0;
        pollfd fds[2] = {{wake_[0], POLLIN, 0},
                         {master_, static_cast<short>(POLLIN | (writeBlocked_ ? POLLOUT : 0)), 0}};
        if (WaitForWork(fds, open ? 2 : 1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        if (fds[0].revents & POLLIN) {
            char drain[64];
            while (::read(wake_[0], drain, sizeof drain) > 0) {
            }
        }
        const short events = open ? fds[1].revents : 0;
        // With our own slave open a hang-up on the master only comes from a broken device.
        const bool broken = (events & (POLLHUP | POLLERR)) && !(events & POLLIN);
        if ((hangUpRequested_ || broken) && master_ >= 0)
            DropLine();
        if (master_ >= 0) {
            ServeOnce(events & POLLIN, events & POLLOUT);
            // A frame met the hang-up knob: the line goes while the host waits for the reply.
            if (faults_.TakeHangUp())
                DropLine();
        }
    }
    // Nothing answers any more: a waiting HangUp() must not wait for ever.
    std::lock_guard lock(hangUpMutex_);
    hungUp_ = true;
    hangUpDone_.notify_all();
}

void PtyPrinter::DropLine() {
    CloseDevice();
    toPrinter_ = WireLine{};
    toHost_ = WireLine{};
    writeBlocked_ = false;
    std::lock_guard lock(hangUpMutex_);
    hungUp_ = true;
    hangUpDone_.notify_all();
}

void PtyPrinter::ServeOnce(bool readable, bool writable) {
    const auto now = SteadyClock::now();
    toPrinter_.SetBaudRate(baud_);
    toHost_.SetBaudRate(baud_);
    if (readable) {
        char buffer[512];
        ssize_t count;
        while ((count = ::read(master_, buffer, sizeof buffer)) > 0) {
            const std::string_view bytes(buffer, static_cast<std::size_t>(count));
            if (HostAtLineRate())
                toPrinter_.Push(bytes, now);
            std::lock_guard lock(mutex_);
            if (recordHostBytes_)
                hostBytes_.append(bytes);
        }
    }

    std::string reply;
    {
        std::lock_guard lock(mutex_);
        reply = session_.Receive(toPrinter_.TakeDue(now), now);
        const auto deadline = session_.Deadline();
        if (deadline && *deadline <= now)
            reply += session_.Tick(now);
    }
    if (!reply.empty())
        toHost_.Push(reply, now + std::chrono::microseconds(replyDelayUs_.load()));
    if (toHost_.Empty() && now >= nextNoise_) {
        if (const auto noise = faults_.TakeNoiseByte()) {
            toHost_.Push(std::string_view(&*noise, 1), now);
            nextNoise_ = now + NoisePace;
        }
    }

    if (writeBlocked_ && !writable)
        return;
    writeBlocked_ = false;
    const std::string due = toHost_.TakeDue(now);
    if (due.empty())
        return;
    const ssize_t written = ::write(master_, due.data(), due.size());
    if (written < 0 && errno != EAGAIN)
        return; // the line is gone; what was due is lost, as on a real wire
    const auto sent = static_cast<std::size_t>(written < 0 ? 0 : written);
    if (sent < due.size()) {
        toHost_.PutBack(std::string_view(due).substr(sent), now);
        writeBlocked_ = true;
    }
}

// The next moment something is due, on the steady clock: wire times, frame gaps and the noise
// pace are all absolute, so a late wake-up delays one byte and never the ones after it.
std::optional<SteadyClock::time_point> PtyPrinter::NextWake() const {
    if (master_ < 0)
        return std::nullopt;
    std::optional<SteadyClock::time_point> next = toPrinter_.NextDue();
    const auto consider = [&next](std::optional<SteadyClock::time_point> t) {
        if (t && (!next || *t < *next))
            next = t;
    };
    {
        std::lock_guard lock(mutex_);
        consider(session_.Deadline());
    }
    if (!writeBlocked_)
        consider(toHost_.NextDue());
    if (faults_.Noisy())
        consider(nextNoise_);
    return next;
}

// ppoll() with the time left until the next due moment, to the nanosecond: a timeout in whole
// milliseconds would hold every byte up to a millisecond, several percent of an exchange's
// wire time at 19200 bit/s.
int PtyPrinter::WaitForWork(pollfd* fds, nfds_t count) const {
    const auto next = NextWake();
    if (!next)
        return ::ppoll(fds, count, nullptr, nullptr);
    const auto left = std::max(*next - SteadyClock::now(), SteadyClock::duration::zero());
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
    const timespec timeout{static_cast<time_t>(ns / 1'000'000'000), static_cast<long>(ns % 1'000'000'000)};
    return ::ppoll(fds, count, &timeout, nullptr);
}

} // namespace sim
