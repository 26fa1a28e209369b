#include "shell/ExchangeMonitor.h"

#include "link/LinkSession.h"
#include "link/ScriptedPort.h"
#include "ui/UiTestFixture.h"

#include <QElapsedTimer>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <string>
#include <thread>

namespace {

// A stand-in for the monitor's program: it holds its end of the socket until it is ended, as
// the monitor does until its window is closed.
class MonitorProcess : public ::testing::Test {
protected:
    void SetUp() override {
        TestApplication();
        program = std::filesystem::temp_directory_path() / ("monitor-stand-in-" + std::to_string(::getpid()));
        std::ofstream(program) << "#!/bin/sh\nexec sleep 60\n";
        std::filesystem::permissions(program, std::filesystem::perms::owner_all);
    }
    void TearDown() override { std::filesystem::remove(program); }

    std::filesystem::path program;
    ScriptedPort port;
    LinkSession session{&port};
};

// The state letter of a process ('Z' for one ended and not reaped), or 0 once it is gone.
char ProcessState(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    const std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const std::size_t end = text.rfind(')');
    return end == std::string::npos || end + 2 >= text.size() ? 0 : text[end + 2];
}

// Handles events until the condition holds, at most five seconds.
template <typename Condition> bool Within(Condition condition) {
    QElapsedTimer timer;
    timer.start();
    while (!condition() && timer.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return condition();
}

TEST_F(MonitorProcess, AClosedMonitorIsReapedAndTheNextOpenStartsANewOneAtOnce) {
    ExchangeMonitor monitor(session, nullptr, QString::fromStdString(program.string()));
    ASSERT_TRUE(monitor.Open()) << monitor.Failure().toStdString();
    const pid_t first = monitor.Pid();
    ASSERT_GT(first, 0);
    EXPECT_TRUE(monitor.Open());
    EXPECT_EQ(monitor.Pid(), first) << "a second monitor beside the one that runs";

    // Closed while the program waits for a key: noticed with no exchange, and reaped.
    ::kill(first, SIGTERM);
    ASSERT_TRUE(Within([&] { return !monitor.Running() && ProcessState(first) == 0; }))
        << "running " << monitor.Running() << ", state " << ProcessState(first);
    ASSERT_TRUE(monitor.Open());
    const pid_t second = monitor.Pid();
    EXPECT_NE(second, first);

    // Closed while the program handles no event: the next Open sees it by itself.
    ::kill(second, SIGTERM);
    for (int i = 0; i < 500 && ProcessState(second) != 'Z'; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(ProcessState(second), 'Z');
    ASSERT_TRUE(monitor.Open());
    const pid_t third = monitor.Pid();
    EXPECT_NE(third, second);
    EXPECT_TRUE(Within([&] { return ProcessState(second) == 0; }));

    ::kill(third, SIGTERM);
    EXPECT_TRUE(Within([&] { return ProcessState(third) == 0; }));
}

TEST_F(MonitorProcess, AMissingProgramSaysWhich) {
    ExchangeMonitor monitor(session, nullptr, "/nonexistent/danovik-monitor");
    EXPECT_FALSE(monitor.Open());
    EXPECT_FALSE(monitor.Running());
    EXPECT_EQ(monitor.Failure(), "Nema programa /nonexistent/danovik-monitor");
}

} // namespace
