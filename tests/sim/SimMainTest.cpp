// The kr600-sim program: prints its device, answers there, ends cleanly on SIGTERM.
#include "PtyClient.h"
#include "ReplyCheck.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <spawn.h>
#include <sys/wait.h>

namespace {

// The program is built next to this test's folder: <build>/sim/kr600-sim.
std::filesystem::path SimProgram() {
    // Reads the running test's own path from /proc/self/exe, which works only on Linux. Two
    // parents up from that path is the build folder.
    return std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path() / "sim" / "kr600-sim";
}

// Starts the simulator with its standard output on a pipe that this side reads. The destructor
// kills and reaps the process unless Wait already has.
class SimProcess {
public:
    // argv holds pointers into args, which stays alive through the posix_spawn call that reads
    // them.
    explicit SimProcess(std::vector<std::string> args) {
        args.insert(args.begin(), SimProgram().string());
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        int out[2];
        if (pipe(out) != 0)
            throw std::system_error(errno, std::generic_category(), "pipe");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        // The child gets only the write end, as its standard output, and its copy of the read end
        // is closed.
        posix_spawn_file_actions_addclose(&actions, out[0]);
        const int error = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        // posix_spawn returns its error code rather than setting errno. The parent's write end is
        // already closed, so a read sees end of file once the program exits.
        if (error != 0)
            throw std::system_error(error, std::generic_category(), "posix_spawn");
        out_ = out[0];
    }
    // pid_ is -1 once Wait has reaped the program, so a finished process is not killed again.
    ~SimProcess() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        ::close(out_);
    }
    // The first line of the program's output, without its line end.
    std::string ReadLine() {
        std::string line;
        char c;
        // Reads one byte at a time so nothing past the newline is taken from the pipe. The loop
        // also stops at end of file or on an error.
        while (::read(out_, &c, 1) == 1 && c != '\n')
            line += c;
        return line;
    }
    // Sends the signal and waits; gives the exit status, or -1 when the program did not exit normally.
    int StopWith(int signal) {
        kill(pid_, signal);
        return Wait();
    }
    int Wait() {
        int status = 0;
        waitpid(pid_, &status, 0);
        // Marks the process as reaped so the destructor skips kill and waitpid.
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    pid_t pid_ = -1;
    int out_ = -1;
};

class SimMainTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The test is skipped, not failed, when the simulator program has not been built.
        if (!std::filesystem::exists(SimProgram()))
            GTEST_SKIP() << SimProgram() << " is not built";
    }
};

TEST_F(SimMainTest, PrintsItsDeviceServesThereAndExitsCleanlyOnSigterm) {
    SimProcess sim({"--no-display", "--baud", "9600"});
    const std::string path = sim.ReadLine();
    // The first output line must be a pseudo-terminal path.
    ASSERT_EQ(path.rfind("/dev/pts/", 0), 0u) << path;
    {
        // The host's end closes at the end of this block, before the signal is sent.
        simtest::PtyClient host(path);
        const auto reply = simtest::CheckReply(host.Exchange(0x20, 62));
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->Status[0] & 0x08, 0x08) << "display reported unplugged";
    }
    EXPECT_EQ(sim.StopWith(SIGTERM), 0);
}

TEST_F(SimMainTest, PaperOutForTheFirstCommandsThenBack) {
    // With --no-paper 1, paper is out for the first command only, so bit 0 of Status[2] is set on
    // the first reply and clear on the second.
    SimProcess sim({"--no-paper", "1"});
    simtest::PtyClient host(sim.ReadLine());
    EXPECT_EQ(simtest::CheckReply(host.Exchange(0x20, 45))->Status[2] & 0x01, 0x01);
    EXPECT_EQ(simtest::CheckReply(host.Exchange(0x21, 45))->Status[2] & 0x01, 0x00);
    EXPECT_EQ(sim.StopWith(SIGINT), 0);
}

TEST_F(SimMainTest, HelpGoesToStandardOutputWithStatus0) {
    for (const char* help : {"--help", "-h"}) {
        SimProcess sim({help});
        EXPECT_EQ(sim.ReadLine(),
                  "usage: kr600-sim [--baud N] [--line-rate N]... [--empty N] [--no-display] [--no-paper N]")
            << help;
        // Both spellings print the usage line and end with status 0 on their own, without a
        // signal.
        EXPECT_EQ(sim.Wait(), 0) << help;
    }
}

TEST_F(SimMainTest, RefusesUnknownOptions) {
    // An unknown option, a missing value and a non-numeric value must each end the program with
    // status 2.
    for (const auto& args : {std::vector<std::string>{"--bogus"}, {"--baud"}, {"--baud", "fast"}}) {
        SimProcess sim(args);
        EXPECT_EQ(sim.Wait(), 2) << args[0];
    }
}

} // namespace
