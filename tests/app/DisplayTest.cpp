// The program as a technician starts it, in a process of its own, where its windows cannot go.
#include <gtest/gtest.h>

#include <filesystem>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// The program is built next to this test's folder: <build>/app/danovik.
std::filesystem::path Program() {
    return std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path() / "app" / "danovik";
}

// An X display that no server on this machine answers.
std::string DeadDisplay() {
    for (int n = 987;; ++n)
        if (!std::filesystem::exists("/tmp/.X11-unix/X" + std::to_string(n)))
            return ":" + std::to_string(n);
}

struct Outcome {
    int status = -1; // -1: did not exit normally (Qt's abort)
    std::string err;
};

// Runs the program with only these variables beside PATH and HOME.
Outcome RunProgram(const std::vector<std::string>& variables) {
    std::vector<std::string> env = {"PATH=/usr/bin:/bin",
                                    "HOME=" + std::filesystem::temp_directory_path().string()};
    env.insert(env.end(), variables.begin(), variables.end());
    std::vector<char*> envp;
    for (std::string& v : env)
        envp.push_back(v.data());
    envp.push_back(nullptr);
    std::string program = Program().string();
    char* argv[] = {program.data(), nullptr};
    int err[2];
    EXPECT_EQ(pipe(err), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
    posix_spawn_file_actions_addclose(&actions, err[0]);
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(err[1]);
    Outcome outcome;
    EXPECT_EQ(spawned, 0);
    char buffer[512];
    for (ssize_t n; (n = ::read(err[0], buffer, sizeof buffer)) > 0;)
        outcome.err.append(buffer, static_cast<std::size_t>(n));
    ::close(err[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return outcome;
}

TEST(Display, AnyDisplayThatCannotBeOpenedGivesOneLineAndStatus1) {
    if (!std::filesystem::exists(Program()))
        GTEST_SKIP() << Program() << " is not built";
    const std::string dead = DeadDisplay();
    const struct {
        std::vector<std::string> variables;
        std::string line;
    } cases[] = {
        {{},
         "danovik: no display to show the windows on: start it in a desktop session (for checks without one: "
         "QT_QPA_PLATFORM=offscreen)"},
        {{"DISPLAY=" + dead},
         "danovik: the display cannot be opened (DISPLAY=" + dead +
             "): start it in a desktop session (for checks without one: "
             "QT_QPA_PLATFORM=offscreen)"},
        {{"QT_QPA_PLATFORM=xcb", "DISPLAY=" + dead},
         "danovik: the display cannot be opened (QT_QPA_PLATFORM=xcb DISPLAY=" + dead +
             "): start it in a desktop session (for checks without one: QT_QPA_PLATFORM=offscreen)"},
        // A platform that is not installed fails the same way.
        {{"QT_QPA_PLATFORM=danovik-none"},
         "danovik: the display cannot be opened (QT_QPA_PLATFORM=danovik-none): start it in a desktop "
         "session "
         "(for checks without one: QT_QPA_PLATFORM=offscreen)"},
    };
    for (const auto& c : cases) {
        const Outcome outcome = RunProgram(c.variables);
        EXPECT_EQ(outcome.status, 1) << c.line;
        EXPECT_EQ(outcome.err, c.line + "\n");
    }
}

} // namespace
