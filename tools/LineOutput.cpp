/*
 * Lines pass from the caller to a writer thread through a Shared block that both hold. Line
 * appends under the mutex and wakes the thread. The thread takes the whole buffer at once and
 * writes it with the lock released, so a blocked descriptor never holds up Line. The destructor
 * sets Ending, waits up to 300 ms for Done, then joins or detaches.
 */
#include "tools/LineOutput.h"

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <unistd.h>

namespace danovik_cmd {

struct LineOutput::Shared {
    int Fd;
    std::mutex Mutex;
    std::condition_variable Wake;
    std::string Waiting;
    long long LeftOut = 0;
    bool Ending = false;
    bool Done = false;
};

void LineOutput::Write(std::shared_ptr<Shared> s) {
    std::string text;
    std::unique_lock lock(s->Mutex);
    for (;;) {
        s->Wake.wait(lock, [&] { return !s->Waiting.empty() || s->Ending; });
        // The loop ends only when Ending is set and nothing waits, so text queued before Ending,
        // including the destructor's left-out note, is still written.
        if (s->Waiting.empty())
            break;
        // The swap leaves Waiting empty, so new lines fill a fresh buffer while this one is
        // written unlocked.
        text.swap(s->Waiting);
        lock.unlock();
        for (std::size_t at = 0; at < text.size();) {
            const ssize_t n = ::write(s->Fd, text.data() + at, text.size() - at);
            if (n > 0)
                at += static_cast<std::size_t>(n);
            else if (n < 0 && errno != EINTR)
                break; // an output that failed takes nothing more
        }
        text.clear();
        lock.lock();
    }
    // Done is what the destructor's wait_for checks.
    s->Done = true;
    s->Wake.notify_all();
}

LineOutput::LineOutput(int fd) : shared_(std::make_shared<Shared>()) {
    shared_->Fd = fd;
    thread_ = std::thread(Write, shared_);
}

LineOutput::~LineOutput() {
    std::unique_lock lock(shared_->Mutex);
    if (shared_->LeftOut > 0)
        shared_->Waiting +=
            "(" + std::to_string(shared_->LeftOut) + " lines left out: the output was not read)\n";
    shared_->Ending = true;
    shared_->Wake.notify_all();
    const bool done =
        shared_->Wake.wait_for(lock, std::chrono::milliseconds(300), [this] { return shared_->Done; });
    lock.unlock();
    if (done)
        thread_.join();
    else
        thread_.detach();
}

void LineOutput::Line(const std::string& line) {
    {
        std::lock_guard lock(shared_->Mutex);
        std::string& waiting = shared_->Waiting;
        // 64 bytes stay free for the left-out note; with Capacity 1048576, a 100-byte line is
        // refused once more than 1048412 bytes wait.
        if (waiting.size() + line.size() + 64 > Capacity) {
            ++shared_->LeftOut;
            return;
        }
        // The count is printed just before the first line that fits after a gap, then reset.
        if (shared_->LeftOut > 0) {
            waiting += "(" + std::to_string(shared_->LeftOut) + " lines left out: the output was not read)\n";
            shared_->LeftOut = 0;
        }
        waiting += line;
        waiting += '\n';
    }
    shared_->Wake.notify_all();
}

} // namespace danovik_cmd
