/*
 * Waits up to the deadline in slices, running the hook between slices that saw no event.
 */
#include "link/LineWait.h"

#include <algorithm>
#include <cerrno>
#include <chrono>

namespace LineWait {

int Poll(pollfd& fd, int timeoutMs, Hook hook) {
    if (hook == nullptr)
        return ::poll(&fd, 1, timeoutMs);
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        // Rounded up, so that the last slice never ends before the deadline.
        const auto leftUs =
            std::chrono::duration_cast<std::chrono::microseconds>(deadline - Clock::now()).count();
        // 120 ms left gives a slice of 50, and 0.4 ms left gives 1, never 0.
        const int slice = static_cast<int>(std::clamp<long long>((leftUs + 999) / 1000, 0, SliceMs));
        const int r = ::poll(&fd, 1, slice);
        // An EINTR is retried in the next slice rather than returned.
        if (r != 0 && !(r < 0 && errno == EINTR))
            return r;
        // A timeout of 0 polls once, without running the hook.
        if (slice == 0 || Clock::now() >= deadline)
            return 0;
        hook();
    }
}

} // namespace LineWait
