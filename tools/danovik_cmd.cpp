// danovik-cmd: one printer command from the shell, for technicians and scripts.
#include "link/TComPort.h"
#include "tools/Relay.h"
#include "tools/danovik_cmd_lib.h"

#include <csignal>
#include <fcntl.h>
#include <iostream>
#include <unistd.h>

namespace {

// The signal handler writes to stopPipe[1]; the read end is the relay's stopFd, which poll
// watches.
int stopPipe[2] = {-1, -1};

// The relay runs until it is told to stop: Ctrl-C, or the end of the session.
void Stop(int) {
    // Only write() is called here, which may be used in a signal handler; its result is ignored.
    const char byte = 0;
    [[maybe_unused]] const auto written = ::write(stopPipe[1], &byte, 1);
}

int RunRelay(const danovik_cmd::Arguments& args) {
    // With O_CLOEXEC, programs started from here do not inherit the pipe.
    if (::pipe2(stopPipe, O_CLOEXEC) != 0)
        return danovik_cmd::PortErrorExit;
    // The zero-filled sigaction has no flags set, and the one handler serves SIGINT, SIGTERM and
    // SIGHUP.
    struct sigaction action {};
    action.sa_handler = Stop;
    for (int signal : {SIGINT, SIGTERM, SIGHUP})
        ::sigaction(signal, &action, nullptr);
    danovik_cmd::RelayOptions options;
    options.Printer = args.Printer;
    options.Baud = args.Baud;
    options.Host = args.Host;
    options.Capture = args.Capture;
    return danovik_cmd::RunRelay(options, stopPipe[0], STDOUT_FILENO, std::cerr);
}

} // namespace

int main(int argc, char** argv) {
    auto args = danovik_cmd::ParseArguments(argc, argv, std::cerr);
    if (!args)
        return danovik_cmd::UsageExit;
    // Help and Version are checked before the operation, so either one wins over any operation
    // given.
    if (args->Help) {
        danovik_cmd::PrintUsage(std::cout);
        return 0;
    }
    if (args->Version) {
        std::cout << "danovik-cmd " DANOVIK_VERSION "\n";
        return 0;
    }
    if (args->What == danovik_cmd::Operation::Commands) {
        danovik_cmd::PrintCommands(std::cout);
        return 0;
    }
    if (args->What == danovik_cmd::Operation::Journal)
        return danovik_cmd::RunJournal(*args, std::cout, std::cerr);
    if (args->What == danovik_cmd::Operation::Relay)
        return RunRelay(*args);
    // Any other operation is one command over a serial port; the last argument tells Run whether
    // stderr is a terminal.
    TComPort port;
    port.Port = args->Port;
    port.BaudRate = args->Baud;
    return danovik_cmd::Run(*args, port, std::cout, std::cerr, ::isatty(STDERR_FILENO) == 1);
}
