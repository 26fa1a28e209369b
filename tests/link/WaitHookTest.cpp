#include "base/Exception.h"
#include "link/LinkSession.h"
#include "link/TComPort.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string>
#include <unistd.h>

namespace {

// A line nobody answers on: a pseudo-terminal whose master only collects what is written.
struct SilentLine {
    SilentLine() {
        master = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
        if (master >= 0 && ::grantpt(master) == 0 && ::unlockpt(master) == 0)
            port.Port = ::ptsname(master);
        // A wait for a byte outlasts a slice, so that a hook, if any, runs in every one.
        port.Timeouts = {20, 20, 60, 20, 200};
    }
    ~SilentLine() {
        port.Close();
        if (master >= 0)
            ::close(master);
    }
    std::string Written() const {
        char bytes[512];
        const ssize_t n = ::read(master, bytes, sizeof bytes);
        return n > 0 ? std::string(bytes, static_cast<size_t>(n)) : std::string();
    }
    int master = -1;
    TComPort port;
};

int firstHookCalls = 0;
void FirstHook() {
    ++firstHookCalls;
}
void OtherHook() {}

class WaitHook : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_GE(first.master, 0);
        ASSERT_GE(second.master, 0);
        firstHookCalls = 0;
    }
    SilentLine first, second;
};

TEST_F(WaitHook, RunsInTheWaitsOfItsOwnSessionsExchangesOnly) {
    LinkSession hooked(&first.port), plain(&second.port);
    hooked.SetWaitHook(&FirstHook);
    hooked.AttemptsPerExchange = plain.AttemptsPerExchange = 1;

    EXPECT_EQ(plain.Record().SendCommand(62, "").ResultCode(), FpResult::NoAnswer);
    EXPECT_EQ(firstHookCalls, 0);

    EXPECT_EQ(hooked.Record().SendCommand(62, "").ResultCode(), FpResult::NoAnswer);
    // Seven empty reads, each longer than a slice.
    EXPECT_GE(firstHookCalls, FPCommand00::EmptyReadsPerWait);

    // The port gives the hook back with the exchange: its own waits outside one run none.
    EXPECT_EQ(first.port.WaitHook(), nullptr);
    const int calls = firstHookCalls;
    std::uint8_t byte = 0;
    EXPECT_EQ(first.port.Read(&byte, 1), 0);
    EXPECT_EQ(firstHookCalls, calls);
}

TEST_F(WaitHook, APortKeepsAHookOfItsOwnWhenAnExchangeOnItFails) {
    first.port.Port = "/dev/danovik-no-such-port";
    first.port.SetWaitHook(&OtherHook);
    LinkSession session(&first.port);
    session.SetWaitHook(&FirstHook);
    EXPECT_THROW(session.Record().SendCommand(62, ""), Exception);
    EXPECT_EQ(first.port.WaitHook(), &OtherHook);
    EXPECT_FALSE(session.ExchangeUnderWay());
}

// What the windows can do while an exchange waits: an event that sends on the same link.
LinkSession* sendingSession = nullptr;
std::string refusal;
void SendFromTheWait() {
    if (!refusal.empty())
        return;
    try {
        sendingSession->Record().SendCommand(90, "1");
        refusal = "sent";
    } catch (const Exception& e) {
        refusal = e.Message();
    }
}

class CommandSeen : public LinkObserver {
public:
    std::string Started, Ended;
    void ExchangeStarted(const FPCommand00& r, long long) override { Started = Seen(r); }
    void ExchangeEnded(const FPCommand00& r, long long) override { Ended = Seen(r); }

private:
    static std::string Seen(const FPCommand00& r) {
        return std::to_string(r.Command()) + " \"" + r.Data() + "\"";
    }
};

TEST_F(WaitHook, ASendFromTheWaitIsRefusedAndLeavesTheExchangesRequestAlone) {
    LinkSession session(&first.port);
    session.SetWaitHook(&SendFromTheWait);
    session.AttemptsPerExchange = 1;
    CommandSeen seen;
    session.AddObserver(&seen);
    sendingSession = &session;
    refusal.clear();

    FPCommand00& record = session.Record();
    record.SendCommand(62, "");
    EXPECT_EQ(refusal, "An exchange with the printer is already under way.");
    EXPECT_EQ(record.ResultCode(), FpResult::NoAnswer);
    EXPECT_EQ(seen.Started, "62 \"\"");
    EXPECT_EQ(seen.Ended, "62 \"\"");
    EXPECT_NE(record.LogLine().find("S=62 \"\""), std::string::npos);
    // One frame went out, the exchange's own (SOH, LEN, SEQ, CMD).
    const std::string written = first.Written();
    ASSERT_EQ(written.size(), 10u);
    EXPECT_EQ(written[3], 62);

    // Once it has ended, the link takes the next.
    record.SendCommand(90, "1");
    EXPECT_EQ(record.Command(), 90);
    sendingSession = nullptr;
}

} // namespace
