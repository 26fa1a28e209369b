/*
 * Turns the command line into StartOptions, checks for a display before any Qt code runs, builds
 * the QApplication while catching Qt's fatal platform failure, and then runs the program. main
 * calls these in order: ParseStartOptions, HasDisplay, MakeApplication and RunDanovik. RunDanovik
 * opens the optional capture and demonstration printer before it creates any window. After the
 * main window closes, it clears RememberedPort, destroys the windows and stops the log file, in
 * that order. heldMessages is shared by HoldWhileStarting and MakeApplication, and only while the
 * application is being constructed.
 */
#include "app/Startup.h"

#include "app/Windows.h"
#include "base/CommandLine.h"
#include "base/Exception.h"
#include "base/TextFile.h"
#include "commands/P00_fp.h"
#include "shell/P00_main.h"
#include "sim/PtyPrinter.h"
#include "trace/PcapCapture.h"
#include "ui/Application.h"
#include "windowbase/LinkCheck.h"
#include "windowbase/PortSettings.h"
#include "windowbase/Recording.h"

#include <QApplication>
#include <QSettings>

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string_view>
#include <vector>

namespace {

// The options that take a value, each the field it sets.
struct ValueOption {
    std::string_view Name;
    // A pointer to a string member of StartOptions, so ParseStartOptions stores every value option
    // with one assignment through options.*Field.
    std::string StartOptions::*Field;
};
// Tried in this order for each argument that is not a flag; the first name that OptionValue
// matches, as "name VALUE" or "name=VALUE", takes the argument.
constexpr ValueOption ValueOptions[] = {{"--port", &StartOptions::Port},
                                        {"--log", &StartOptions::LogFile},
                                        {"--capture", &StartOptions::CaptureFile}};

} // namespace

// Printed by main when HasDisplay is false, before a QApplication exists.
const char* const NoDisplayMessage =
    "danovik: no display to show the windows on: start it in a desktop session "
    "(for checks without one: QT_QPA_PLATFORM=offscreen)";

// With QT_QPA_PLATFORM unset or empty, either display variable is enough; otherwise one usable
// entry in the platform list is enough.
bool HasDisplay(const char* platform, const char* x11Display, const char* waylandDisplay) {
    // Null and empty count alike as unset.
    const auto set = [](const char* value) { return value != nullptr && *value != '\0'; };
    if (!set(platform))
        return set(x11Display) || set(waylandDisplay);
    // A list of platforms is tried in turn ("wayland;xcb"); options follow a platform's name
    // after ':'.
    std::string_view rest = platform;
    // For "wayland;xcb", the first pass takes "wayland" and leaves "xcb"; the second takes "xcb"
    // and leaves nothing.
    while (!rest.empty()) {
        const std::string_view entry = rest.substr(0, rest.find(';'));
        // The last entry has no ';', so entry.size() + 1 would exceed rest.size(); the min clears
        // rest instead.
        rest.remove_prefix(std::min(rest.size(), entry.size() + 1));
        // "xcb:opt" gives "xcb".
        const std::string_view name = entry.substr(0, entry.find(':'));
        // xcb needs DISPLAY, any name beginning "wayland" needs WAYLAND_DISPLAY, and any other
        // non-empty name, such as offscreen, needs neither; an empty entry from ";;" is skipped.
        if (name == "xcb"                 ? set(x11Display)
            : name.starts_with("wayland") ? set(waylandDisplay)
                                          : !name.empty())
            return true;
    }
    // Reached when no entry qualified, e.g. "xcb" with DISPLAY unset.
    return false;
}

// Names only the variables that are set, in the order platform, Wayland, X11, separated by spaces;
// with DISPLAY=:0 alone the text reads "...cannot be opened (DISPLAY=:0): start it...", and with
// none set the parenthesis is left out.
std::string DisplayFailedMessage(const char* platform, const char* x11Display, const char* waylandDisplay) {
    std::string asked;
    const std::pair<const char*, const char*> variables[] = {
        {"QT_QPA_PLATFORM", platform}, {"WAYLAND_DISPLAY", waylandDisplay}, {"DISPLAY", x11Display}};
    for (const auto& [name, value] : variables)
        if (value != nullptr && *value != '\0')
            asked += std::string(asked.empty() ? "" : " ") + name + "=" + value;
    return "danovik: the display cannot be opened" + (asked.empty() ? std::string() : " (" + asked + ")") +
           ": start it in a desktop session (for checks without one: QT_QPA_PLATFORM=offscreen)";
}

namespace {

// Filled only while HoldWhileStarting is installed; MakeApplication prints and empties it.
std::vector<std::string> heldMessages;

// A fatal message during construction means the platform did not start; std::_Exit ends the
// process at once, without atexit handlers or destructors, so Qt never reaches its abort.
void HoldWhileStarting(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type == QtFatalMsg) {
        std::cerr << DisplayFailedMessage(std::getenv("QT_QPA_PLATFORM"), std::getenv("DISPLAY"),
                                          std::getenv("WAYLAND_DISPLAY"))
                  << std::endl;
        std::_Exit(NoDisplayExit);
    }
    // qFormatLogMessage applies Qt's message pattern, so the text printed later matches what Qt
    // would have written.
    heldMessages.push_back(qFormatLogMessage(type, context, message).toStdString());
}

} // namespace

std::unique_ptr<QApplication> MakeApplication(int& argc, char** argv) {
    // Installed only around the constructor; the previous handler is put back right after, so
    // later messages take their usual path.
    const QtMessageHandler previous = qInstallMessageHandler(HoldWhileStarting);
    auto application = std::make_unique<QApplication>(argc, argv);
    qInstallMessageHandler(previous);
    // Printed only once the constructor has returned, in the order they arrived.
    for (const std::string& message : heldMessages)
        std::cerr << message << "\n";
    heldMessages.clear();
    return application;
}

void PrintUsage(std::ostream& out) {
    out << "usage: danovik [--port NAME | --demo] [--log FILE] [--monitor] [--capture FILE]\n"
           "\n"
           "Service tool for the KR600 fiscal printer.\n"
           "\n"
           "  --port NAME  the printer's serial port: COMn is /dev/ttyS(n-1), a name with\n"
           "               a '/' is a device path, any other name is in /dev/; a printer\n"
           "               behind a network serial server is tcp://HOST:PORT (raw) or\n"
           "               rfc2217://HOST:PORT (the line set from here)\n"
           "  --demo       start a simulated printer inside the program and use it\n"
           "  --log FILE   append a line to FILE for every failed exchange with the printer\n"
           "  --monitor    open the exchange monitor at start (F2 in the main window)\n"
           "  --capture FILE  write every read and write on the line to FILE (pcap)\n"
           "  --help       print this text and exit\n"
           "  --version    print the version and exit\n"
           "\n"
           "Without --port or --demo the program starts on the port settings with which the\n"
           "link check last succeeded (COM1 at 19200 bit/s the first time) and remembers them\n"
           "in ~/.config/danovik/danovik.conf; --port and --demo leave them as they are.\n";
}

// Flags may come in any order and repeat harmlessly; a value option given twice keeps the last
// value. Any other argument, positional ones included, is refused as unknown.
std::optional<StartOptions> ParseStartOptions(int argc, const char* const* argv, std::ostream& err) {
    StartOptions options;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            options.Help = true;
        } else if (arg == "--version") {
            options.Version = true;
        } else if (arg == "--demo") {
            options.Demo = true;
        } else if (arg == "--monitor") {
            options.Monitor = true;
        } else {
            const ValueOption* option = nullptr;
            std::optional<std::string> value;
            for (const ValueOption& candidate : ValueOptions)
                if ((value = OptionValue(candidate.Name, argc, argv, i))) {
                    option = &candidate;
                    break;
                }
            if (option == nullptr) {
                err << "danovik: unknown option '" << arg << "'\n"
                    << "Try 'danovik --help'.\n";
                return std::nullopt;
            }
            // Both "--log=" and "--log" as the last argument reach here with an empty value.
            if (value->empty()) {
                err << "danovik: " << option->Name << " needs a value\n"
                    << "Try 'danovik --help'.\n";
                return std::nullopt;
            }
            options.*option->Field = *value;
            // Once set, it stays true; only --port sets it.
            options.PortGiven = options.PortGiven || option->Name == "--port";
        }
    }
    // Checked after the loop, so the two are refused in either order.
    if (options.PortGiven && options.Demo) {
        err << "danovik: --port and --demo exclude each other: the demonstration printer has its own "
               "device\n";
        return std::nullopt;
    }
    return options;
}

// Returns 1 without creating any window if the capture file or the demonstration printer fails.
// Otherwise it returns whatever Application::ReportEnd gives.
int RunDanovik(const StartOptions& options) {
    // However the run ends, the program's session stops telling the capture.
    std::unique_ptr<trace::SessionCapture> capture;
    if (!options.CaptureFile.empty()) {
        try {
            // A file that cannot be written is reported with its path and reason, any other
            // Exception by its message alone.
            capture = std::make_unique<trace::SessionCapture>(ProgramLink(), options.CaptureFile);
        } catch (const FileWriteError& e) {
            std::cerr << "danovik: cannot write " << options.CaptureFile << ": " << e.EnglishReason() << "\n";
            return 1;
        } catch (const Exception& e) {
            std::cerr << "danovik: " << e.Message() << "\n";
            return 1;
        }
    }
    // Declared after capture, so it is destroyed first, and only once the windows are gone.
    std::unique_ptr<sim::PtyPrinter> demoPrinter;
    std::string port = options.Port;
    if (options.Demo) {
        try {
            demoPrinter = std::make_unique<sim::PtyPrinter>();
        } catch (const std::exception& e) {
            std::cerr << "danovik: the demonstration printer cannot start: " << e.what() << "\n";
            return 1;
        }
        // The simulated device path replaces the default "COM1".
        port = demoPrinter->DevicePath();
    }
    Application::Guard([&] {
        CreateWindows();
        // The record watches the session from its first exchange, for the printer's identity.
        // The demonstration printer's interventions are kept apart from real work.
        if (demoPrinter)
            SetProgramRecordPath(Journal::DemoPath());
        WindowRecord();
        // The command-line port is set first, so RestorePortSettings below can override it when
        // neither --port nor --demo was given.
        FormMainDanovik->ComPortFiskal.Port = port;
        if (demoPrinter)
            FormMainDanovik->DemoDevice = port;
        // Without --port or --demo the program starts where the link check last succeeded.
        if (!options.PortGiven && !options.Demo) {
            RestorePortSettings(*UserSettings(), FormMainDanovik->ComPortFiskal);
            // Cleared again after the modal loop, before the window that owns this port is
            // destroyed.
            RememberedPort = &FormMainDanovik->ComPortFiskal;
        }
        FormMainDanovik->ShowPortInTitle();
        // An empty LogFile, when --log is absent, is passed through unchanged.
        FormFP->Session().SetLogFile(options.LogFile);
        if (options.Monitor)
            FormMainDanovik->OpenMonitor();
        FormMainDanovik->ShowModal();
        // Rows another process kept from the file are written now, or told as lost.
        WindowRecord()->Entries().Finish();
    });
    // Cleared before DestroyWindows so it never points into a deleted window.
    RememberedPort = nullptr;
    DestroyWindows();
    // Runs after every window is gone.
    ProgramLink().SetLogFile("");
    return Application::ReportEnd();
}
