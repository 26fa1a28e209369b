// danovik-cmd through Debian's ser2net in front of kr600-sim's pseudo-terminal, raw and with
// RFC 2217, as a printer on a shop PC that shares its port: the whole path once.
#include <arpa/inet.h>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <optional>
#include <spawn.h>
#include <sstream>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// The build tree's root, taken as two levels above the running test binary, so that
// tools/danovik-cmd and sim/kr600-sim are found whatever the working directory.
fs::path BuildDir() {
    return fs::read_symlink("/proc/self/exe").parent_path().parent_path();
}

// Returns the first of three fixed paths that is executable; an empty string means none was found,
// and SetUp turns that into a skipped test.
std::string Ser2netProgram() {
    for (const char* path : {"/usr/sbin/ser2net", "/usr/bin/ser2net", "/usr/local/sbin/ser2net"})
        if (::access(path, X_OK) == 0)
            return path;
    return {};
}

// A program in a process of its own, stopped at the end of the test; its standard output goes to
// a file, which is kept.
class Process {
public:
    // The argv pointers point into args, which outlives posix_spawn. The output file is O_CLOEXEC,
    // so only its dup2 copies on stdout and stderr reach the child. Stdin is /dev/null, so the
    // child never reads the test's terminal.
    Process(std::vector<std::string> args, const fs::path& output) {
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        const int out = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out, STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&actions, out, STDERR_FILENO);
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        EXPECT_EQ(posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        ::close(out);
    }
    // SIGCONT goes first so that a process a test left stopped with SIGSTOP can act on SIGTERM;
    // waitpid then reaps it before the test moves on.
    ~Process() {
        ::kill(pid_, SIGCONT);
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
    }
    pid_t Pid() const { return pid_; }

private:
    pid_t pid_ = -1;
};

// What RunCmd reports: the exit code, or -1 when the program did not exit normally, and all it
// wrote to stdout and stderr together.
struct Finished {
    int status;
    std::string out;
};

// ser2net closes the device a moment after its client has left, and a client that comes in the
// meantime, on another accepter of the same device, loses its first exchanges.
void LetTheDeviceGo() {
    // Called before each client that follows one on the other accepter of the same device.
    std::this_thread::sleep_for(std::chrono::milliseconds(1200));
}

// Runs danovik-cmd to its end: the program's path is put in front of args, both output streams go
// to cmd.out in folder, which each run overwrites, and the file is read only after waitpid, so the
// whole output is there.
Finished RunCmd(std::vector<std::string> args, const fs::path& folder) {
    args.insert(args.begin(), (BuildDir() / "tools" / "danovik-cmd").string());
    const fs::path output = folder / "cmd.out";
    pid_t pid;
    {
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        const int out = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out, STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&actions, out, STDERR_FILENO);
        EXPECT_EQ(posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        ::close(out);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    std::ifstream in(output);
    std::stringstream text;
    text << in.rdbuf();
    // A program ended by a signal gives -1, which no test takes as success.
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, text.str()};
}

std::string Slurp(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A TCP port free on 127.0.0.1 now, for the server's configuration.
int FreePort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    // The port is left zero so that bind picks a free one, which getsockname reads back; the
    // socket is closed before returning, so the port is only known to be free at that moment.
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    return ntohs(address.sin_port);
}

int Connect(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0)
        return fd;
    ::close(fd);
    return -1;
}

class Ser2net : public ::testing::Test {
protected:
    void SetUp() override {
        if (Ser2netProgram().empty())
            GTEST_SKIP() << "ser2net is not installed (apt-get install ser2net): the path through a "
                            "network serial server is not tested";
        // The pid in the folder's name keeps concurrent runs of the suite from sharing files.
        folder = fs::temp_directory_path() / ("danovik-ser2net-" + std::to_string(::getpid()));
        fs::create_directories(folder);
        sim.emplace(
            std::vector<std::string>{(BuildDir() / "sim" / "kr600-sim").string(), "--line-rate", "9600"},
            folder / "sim.out");
        // kr600-sim writes its pseudo-terminal's path as its first line; this polls up to 100
        // times at 20 ms, about two seconds, until a whole line is there.
        for (int i = 0; i < 100 && device.empty(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            std::string text = Slurp(folder / "sim.out");
            if (text.find('\n') != std::string::npos)
                device = text.substr(0, text.find('\n'));
        }
        ASSERT_FALSE(device.empty());
        rawPort = FreePort();
        rfcPort = FreePort();
        // Two connections share one device: raw TCP opening it at 9600n81, and RFC 2217 opening it
        // at 19200n81, while the simulator runs at 9600.
        std::ofstream config(folder / "ser2net.yaml");
        config << "connection: &raw\n  accepter: tcp,127.0.0.1," << rawPort << "\n  connector: serialdev,"
               << device << ",9600n81,local,xonxoff\n"
               << "connection: &rfc\n  accepter: telnet(rfc2217),tcp,127.0.0.1," << rfcPort
               << "\n  connector: serialdev," << device << ",19200n81,local,xonxoff\n";
        config.close();
        // ser2net runs under Process, so a test can stop it with SIGSTOP and TearDown can end it
        // and reap it.
        server.emplace(
            std::vector<std::string>{Ser2netProgram(), "-n", "-d", "-c", (folder / "ser2net.yaml").string()},
            folder / "ser2net.out");
        // Waits up to 200 times 20 ms for the RFC 2217 port to accept; only that port is probed,
        // and on timeout the loop just ends.
        for (int i = 0; i < 200; ++i) {
            const int fd = Connect(rfcPort);
            if (fd >= 0) {
                ::close(fd);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        // ser2net lets the device go a moment after a client has left.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    // The server is stopped before the simulator whose device it holds; folder is empty when SetUp
    // skipped, and then nothing is removed.
    void TearDown() override {
        server.reset();
        sim.reset();
        if (!folder.empty())
            fs::remove_all(folder);
    }
    std::string Url(bool rfc2217) const {
        return std::string(rfc2217 ? "rfc2217" : "tcp") +
               "://127.0.0.1:" + std::to_string(rfc2217 ? rfcPort : rawPort);
    }

    fs::path folder;
    std::optional<Process> sim, server;
    std::string device;
    int rawPort = 0, rfcPort = 0;
};

// find over RFC 2217 must report the rate 9600; then plu-list over raw TCP, over RFC 2217 and
// directly on the pseudo-terminal must write identical files.
TEST_F(Ser2net, TheSearchThroughRfc2217FindsTheRateAndTheOperationsWriteWhatALocalPortWrites) {
    const Finished found = RunCmd({"find", Url(true)}, folder);
    EXPECT_EQ(found.status, 0) << found.out;
    EXPECT_NE(found.out.find("found " + Url(true) + " 9600\n"), std::string::npos) << found.out;

    for (const bool rfc2217 : {false, true}) {
        SCOPED_TRACE(Url(rfc2217));
        // Needed before each pass, because the client before it was on the other accepter.
        LetTheDeviceGo();
        const std::string name = rfc2217 ? "rfc.txt" : "raw.txt";
        const Finished list =
            RunCmd({"--port", Url(rfc2217), "--baud", "9600", "plu-list", (folder / name).string()}, folder);
        EXPECT_EQ(list.status, 0) << list.out;
    }
    // The run straight on the device is the reference both network files are compared with.
    const Finished local =
        RunCmd({"--port", device, "--baud", "9600", "plu-list", (folder / "local.txt").string()}, folder);
    ASSERT_EQ(local.status, 0) << local.out;
    EXPECT_EQ(Slurp(folder / "raw.txt"), Slurp(folder / "local.txt"));
    EXPECT_EQ(Slurp(folder / "rfc.txt"), Slurp(folder / "local.txt"));
}

TEST_F(Ser2net, ASecondClientIsToldTheServerIsBusy) {
    // The cash-register program holds the server.
    const int holder = Connect(rawPort);
    ASSERT_GE(holder, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const Finished second = RunCmd({"--port", Url(false), "--baud", "9600", "62"}, folder);
    EXPECT_NE(second.status, 0);
    // The output must carry the error code text with the URL right after it, and the busy message
    // as well.
    EXPECT_NE(second.out.find("(win error code: 16)\n" + Url(false)), std::string::npos) << second.out;
    EXPECT_NE(second.out.find("Server na mrezi je zauzet"), std::string::npos) << second.out;
    ::close(holder);
}

TEST_F(Ser2net, AStoppedServerIsALostLineNamingIt) {
    // A first run proves the path works, so the failure after SIGSTOP is due to the frozen server
    // alone.
    ASSERT_EQ(RunCmd({"--port", Url(true), "--baud", "9600", "62"}, folder).status, 0);
    ::kill(server->Pid(), SIGSTOP);
    const Finished stopped = RunCmd({"--port", Url(true), "--baud", "9600", "62"}, folder);
    EXPECT_NE(stopped.status, 0);
    EXPECT_NE(stopped.out.find(Url(true)), std::string::npos) << stopped.out;
    ::kill(server->Pid(), SIGCONT);
}

} // namespace
