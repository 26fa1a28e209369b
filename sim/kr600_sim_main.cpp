// kr600-sim: the simulated printer on a pseudo-terminal, for running the program or
// danovik-cmd without hardware. Prints the device path, then serves until SIGINT or SIGTERM.
#include "sim/NetworkServer.h"
#include "sim/PtyPrinter.h"

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <iostream>
#include <memory>
#include <pthread.h>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace {

// Settings read from the command line; -1 means the option was not given and its feature stays
// off, while 0 in Baud, EmptyLines, NoPaperReplies and ReplyDelayMs also leaves it off.
struct Options {
    int Baud = 0;
    std::vector<int> LineRates; // one printer for each; none: one printer at any rate
    int EmptyLines = 0;
    bool NoDisplay = false;
    int NoPaperReplies = 0;
    int SilentAfter = -1;
    int ReplyDelayMs = 0;
    int TcpPort = -1;     // raw TCP server in front of the first printer
    int Rfc2217Port = -1; // RFC 2217 server in front of it
    bool Version = false;
    bool Help = false;
};

void PrintUsage(std::ostream& out) {
    out << "usage: kr600-sim [--baud N] [--line-rate N]... [--empty N] [--no-display] [--no-paper N]\n"
           "                 [--silent-after N] [--reply-delay MS] [--tcp PORT] [--rfc2217 PORT]\n"
           "       kr600-sim --help | --version\n"
           "\n"
           "A simulated KR600 fiscal printer: prints the device path of its pseudo-terminal on the\n"
           "first line (one line for each printer and empty line), then answers there until SIGINT\n"
           "or SIGTERM.\n"
           "\n"
           "  --baud N          emulate the time bytes take at N baud\n"
           "  --line-rate N     a printer set to N bit/s (a host at another rate gets no\n"
           "                    answer); given again, one more printer on a line of its own\n"
           "  --empty N         N more lines with nothing behind them\n"
           "  --no-display      the customer display is unplugged\n"
           "  --no-paper N      report no paper for the next N commands\n"
           "  --silent-after N  answer N requests, then nothing at all (switched off)\n"
           "  --reply-delay MS  send every reply MS milliseconds late\n"
           "  --tcp PORT        serve the first printer on 127.0.0.1:PORT as raw TCP (0: a free\n"
           "                    port); its address is printed after the device paths\n"
           "  --rfc2217 PORT    the same with telnet's com-port option (RFC 2217)\n"
           "  --help            print this text and exit\n"
           "  --version         print the version and exit\n"
           "\n"
           "Exit status: 0 when stopped by a signal, 1 when the pseudo-terminal cannot be made,\n"
           "2 for a wrong command line.\n";
}

// Accepts only a whole decimal text from 0 to 10'000'000: "12x", "" and "-1" fail, because end
// must reach the terminator and the range is checked before the narrowing cast.
bool ReadCount(const char* text, int& value) {
    char* end = nullptr;
    const long parsed = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || parsed < 0 || parsed > 10'000'000)
        return false;
    value = static_cast<int>(parsed);
    return true;
}

// Returns false on any unknown argument and on an option that needs a value but is the last
// argument, since the i + 1 < argc checks then send it to the final else. A repeated option
// overwrites its earlier value, except --line-rate, which adds one more printer.
bool ParseOptions(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--no-display") {
            options.NoDisplay = true;
        } else if (arg == "--version") {
            options.Version = true;
        } else if (arg == "--help" || arg == "-h") {
            options.Help = true;
        } else if (arg == "--line-rate" && i + 1 < argc) {
            int rate = 0;
            if (!ReadCount(argv[++i], rate))
                return false;
            options.LineRates.push_back(rate);
        } else if ((arg == "--tcp" || arg == "--rfc2217") && i + 1 < argc) {
            int port = 0;
            // ReadCount's cap is far above the port range, so ports get their own bound.
            if (!ReadCount(argv[++i], port) || port > 65535)
                return false;
            (arg == "--tcp" ? options.TcpPort : options.Rfc2217Port) = port;
        } else if ((arg == "--baud" || arg == "--empty" || arg == "--no-paper" || arg == "--silent-after" ||
                    arg == "--reply-delay") &&
                   i + 1 < argc) {
            // Binds to the field this option fills, so one ReadCount call serves all five options.
            int& value = arg == "--baud"           ? options.Baud
                         : arg == "--empty"        ? options.EmptyLines
                         : arg == "--no-paper"     ? options.NoPaperReplies
                         : arg == "--silent-after" ? options.SilentAfter
                                                   : options.ReplyDelayMs;
            if (!ReadCount(argv[++i], value))
                return false;
        } else {
            return false;
        }
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    Options options;
    // Usage goes to stderr with status 2 before --help or --version is looked at, so a bad
    // argument wins even beside --help.
    if (!ParseOptions(argc, argv, options)) {
        PrintUsage(std::cerr);
        return 2;
    }
    if (options.Help) {
        PrintUsage(std::cout);
        return 0;
    }
    if (options.Version) {
        std::cout << "kr600-sim " DANOVIK_VERSION "\n";
        return 0;
    }

    // Blocked before any thread starts, so only sigwait below ever sees these signals.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    try {
        // No --line-rate means one printer with rate 0, which SetLineRate takes as any rate; this
        // also gives front() below something to return.
        if (options.LineRates.empty())
            options.LineRates.push_back(0);
        std::vector<std::unique_ptr<sim::PtyPrinter>> printers;
        for (int rate : options.LineRates) {
            // Held through unique_ptr since PtyPrinter cannot be copied and starts serving in its
            // constructor; a refused pseudo-terminal throws std::system_error and ends in status 1
            // below.
            auto& printer = *printers.emplace_back(std::make_unique<sim::PtyPrinter>());
            printer.SetBaudRate(options.Baud);
            printer.SetLineRate(rate);
            printer.SetReplyDelay(std::chrono::milliseconds(options.ReplyDelayMs));
            // The model is reached only under the printer's lock, which WithModel holds while the
            // lambda runs.
            printer.WithModel(
                [&](sim::PrinterModel& model) { model.State().DisplayConnected = !options.NoDisplay; });
            if (options.NoPaperReplies > 0)
                printer.faults().PaperOut(options.NoPaperReplies);
            if (options.SilentAfter >= 0)
                printer.faults().SilentAfter(options.SilentAfter);
            // One path per line, in the order the --line-rate options were given.
            std::cout << printer.DevicePath() << '\n';
        }
        std::vector<int> emptyLines;
        for (int i = 0; i < options.EmptyLines; ++i) {
            // A master with no reader: grantpt and unlockpt make its slave openable, so a host
            // sees a port that never answers; the descriptor stays open until the signal.
            const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
            if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0)
                throw std::runtime_error("no pseudo-terminal for an empty line");
            emptyLines.push_back(master);
            std::cout << ptsname(master) << '\n';
        }
        std::vector<std::unique_ptr<sim::NetworkServer>> servers;
        // The network servers front the first printer and are given its line rate.
        const int rawRate = options.LineRates.front();
        // tcp comes before rfc2217, so their address lines come out in that order.
        for (const bool rfc2217 : {false, true}) {
            const int port = rfc2217 ? options.Rfc2217Port : options.TcpPort;
            if (port < 0)
                continue;
            auto& server = *servers.emplace_back(
                std::make_unique<sim::NetworkServer>(printers.front()->DevicePath(), port, rfc2217, rawRate));
            // Port() gives the bound port, which matters when 0 asked for a free one.
            std::cout << (rfc2217 ? "rfc2217" : "tcp") << "://127.0.0.1:" << server.Port() << '\n';
        }
        // Flushed before blocking so a process reading the paths gets them all now, not at exit.
        std::cout << std::flush;
        int received = 0;
        // Returns once SIGINT or SIGTERM arrives; being blocked, the signal runs no handler.
        sigwait(&stopSignals, &received);
        // Servers stop before the printers whose device path they were given.
        for (auto& server : servers)
            server->Stop();
        for (auto& printer : printers)
            printer->Stop();
        for (int master : emptyLines)
            close(master);
    } catch (const std::exception& error) {
        // Any failure while setting up, a refused pseudo-terminal included, ends with status 1.
        std::cerr << "kr600-sim: " << error.what() << '\n';
        return 1;
    }
    return 0;
}
