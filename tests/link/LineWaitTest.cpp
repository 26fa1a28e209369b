/*
 * Tests LineWait::Poll, which waits on one pollfd for up to a timeout and, given a hook, runs it
 * once each LineWait::SliceMs slice. RecordCall is the hook: it stamps every call into the shared
 * calls vector and, on the third call, can write a byte into the fixture's pipe so the wait sees
 * input. SetUp resets both globals before each test.
 */
#include "link/LineWait.h"

#include <gtest/gtest.h>

#include <chrono>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Global because the hook takes no arguments; SetUp clears it so calls from one test never reach
// the next.
std::vector<Clock::time_point> calls;
// At -1 the hook writes nothing; a test sets it to the pipe's write end.
int writeFdOnThirdCall = -1;

void RecordCall() {
    calls.push_back(Clock::now());
    if (calls.size() == 3 && writeFdOnThirdCall >= 0)
        (void)::write(writeFdOnThirdCall, "x", 1);
}

class LineWaitTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(::pipe(fds_), 0);
        calls.clear();
        writeFdOnThirdCall = -1;
    }
    void TearDown() override {
        ::close(fds_[0]);
        ::close(fds_[1]);
    }
    int fds_[2] = {-1, -1};
};

TEST_F(LineWaitTest, ASilentLineRunsTheHookEverySliceAndTimesOutOnTime) {
    pollfd p{fds_[0], POLLIN, 0};
    const auto start = Clock::now();
    EXPECT_EQ(LineWait::Poll(p, 300, RecordCall), 0);
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
    EXPECT_GE(took, 300);
    EXPECT_LT(took, 300 + 2 * LineWait::SliceMs);
    ASSERT_GE(calls.size(), 300u / LineWait::SliceMs - 1);
    auto previous = start;
    for (auto call : calls) {
        EXPECT_LE(std::chrono::duration_cast<std::chrono::milliseconds>(call - previous).count(),
                  LineWait::SliceMs + 40);
        previous = call;
    }
}

TEST_F(LineWaitTest, ABytePutOnTheLineByTheHookEndsTheWait) {
    writeFdOnThirdCall = fds_[1];
    pollfd p{fds_[0], POLLIN, 0};
    EXPECT_EQ(LineWait::Poll(p, 5000, RecordCall), 1);
    EXPECT_TRUE(p.revents & POLLIN);
    // Exactly three hook calls: the byte written in the third ends the wait before a fourth slice
    // begins.
    EXPECT_EQ(calls.size(), 3u);
}

TEST_F(LineWaitTest, WithoutAHookTheWaitIsOnePoll) {
    pollfd p{fds_[0], POLLIN, 0};
    EXPECT_EQ(LineWait::Poll(p, 120, nullptr), 0);
    EXPECT_TRUE(calls.empty());
}

} // namespace
