#pragma once
// The simulated printer on a pseudo-terminal: the host opens DevicePath() as its serial
// port, and a serving thread answers on the master side. The model is shared between that
// thread and the caller; reach it only through WithModel, which holds the lock.

#include "sim/Faults.h"
#include "sim/PrinterModel.h"
#include "sim/PrinterSession.h"
#include "sim/WireLine.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <poll.h>
#include <string>
#include <thread>
#include <vector>

namespace sim {

class PtyPrinter {
public:
    // Opens the pseudo-terminal and starts serving; throws std::system_error when the
    // system refuses a pseudo-terminal.
    explicit PtyPrinter(PrinterModel::HostClock hostClock = {});
    ~PtyPrinter();
    PtyPrinter(const PtyPrinter&) = delete;
    PtyPrinter& operator=(const PtyPrinter&) = delete;

    // The slave device, e.g. /dev/pts/3.
    const std::string& DevicePath() const { return path_; }

    std::vector<Request> Requests() const;
    void ClearRequests();
    SessionCounters Counters() const;
    // Every byte the host sent, as it came off the line, from when recording was switched on.
    void RecordHostBytes(bool on);
    std::string HostBytes() const;
    void ForgetLastReply();

    Faults& faults() { return faults_; }

    template <class F> auto WithModel(F f) {
        std::lock_guard lock(mutex_);
        return f(model_);
    }

    // Emulates the time bytes take on a line of this speed; 0 switches it off.
    void SetBaudRate(int baud);
    // The rate the printer is set to (0: any). A host whose line is set to another rate reaches
    // it as noise: what it sends is dropped and nothing is answered.
    void SetLineRate(int baud);
    // Every reply leaves this much later than the printer has it ready, as a slow printer's or a
    // line's delay; zero (the default) sends it at once.
    void SetReplyDelay(std::chrono::milliseconds delay);
    // Closes the master side, as an unplugged adapter: the host's reads fail from now on.
    // Returns once it is done.
    void HangUp();
    // A new pseudo-terminal after a hang-up, as the adapter plugged in again: the same printer
    // answers on a new DevicePath(). Returns once it serves there.
    void PlugIn();
    // Ends the serving thread; the destructor calls it.
    void Stop();

private:
    void OpenDevice();
    void Serve();
    void DropLine();
    void StopServing();
    void ServeOnce(bool readable, bool writable);
    std::optional<std::chrono::steady_clock::time_point> NextWake() const;
    int WaitForWork(pollfd* fds, nfds_t count) const;
    void CloseDevice();
    void Wake();
    bool HostAtLineRate() const;

    mutable std::mutex mutex_; // guards model_ and session_
    PrinterModel model_;
    Faults faults_;
    PrinterSession session_{model_, faults_};
    bool recordHostBytes_ = false; // guarded by mutex_, as hostBytes_
    std::string hostBytes_;
    // Used by the serving thread only.
    WireLine toPrinter_;
    WireLine toHost_;
    bool writeBlocked_ = false;
    std::chrono::steady_clock::time_point nextNoise_{};

    std::string path_;
    int master_ = -1;
    int keepSlave_ = -1; // holds the slave open so the host may close and reopen the port
    int wake_[2] = {-1, -1};

    std::atomic<bool> stop_{false};
    std::atomic<bool> hangUpRequested_{false};
    std::atomic<int> baud_{0};
    std::atomic<int> lineRate_{0};
    std::atomic<long long> replyDelayUs_{0};
    std::mutex hangUpMutex_;
    std::condition_variable hangUpDone_;
    bool hungUp_ = false;
    std::thread thread_;
};

} // namespace sim
