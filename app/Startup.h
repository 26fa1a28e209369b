#pragma once

#include <iosfwd>
#include <memory>
#include <optional>
#include <string>

class QApplication;

// What the command line asks for. With no option the program starts on COM1 without a log.
struct StartOptions {
    std::string Port = "COM1";
    bool PortGiven = false; // --port: the remembered settings are neither used nor stored
    bool Demo = false;      // the simulated printer inside the program, on its own device
    std::string LogFile;
    bool Monitor = false;    // the exchange monitor opened at start
    std::string CaptureFile; // every read and write on the line, as a pcap capture
    bool Help = false;
    bool Version = false;
};

constexpr int UsageExit = 2;
constexpr int NoDisplayExit = 1;

// Reads --port NAME, --demo, --log FILE and --help (a value may also follow '='). An unknown
// option, a missing value or --port together with --demo writes why to err and gives nothing.
std::optional<StartOptions> ParseStartOptions(int argc, const char* const* argv, std::ostream& err);
void PrintUsage(std::ostream& out);

// Whether the windows have somewhere to go, judged from QT_QPA_PLATFORM, DISPLAY and
// WAYLAND_DISPLAY (each null when unset): the desktop platforms need their display, and without
// one Qt aborts the program.
bool HasDisplay(const char* platform, const char* x11Display, const char* waylandDisplay);
// The one line for standard error when there is none.
extern const char* const NoDisplayMessage;

// The one line for standard error when the windows' platform did not start (a display that does
// not answer, a platform that is not installed), naming what the environment asked for.
std::string DisplayFailedMessage(const char* platform, const char* x11Display, const char* waylandDisplay);

// Makes the program's QApplication. While it is made, Qt's messages are held back: when its
// platform cannot start Qt gives up with a fatal message and would abort with advice to reinstall;
// instead the program writes DisplayFailedMessage to standard error and exits with NoDisplayExit.
// Once the application stands, the held messages go to standard error as Qt would have written them.
std::unique_ptr<QApplication> MakeApplication(int& argc, char** argv);

// The program after the command line, inside a running QApplication: starts the demonstration
// printer if asked, creates the windows, shows the main window until it closes. Returns the
// exit status: 1 when a lost printer ended the program, after its failure has been shown.
int RunDanovik(const StartOptions& options);
