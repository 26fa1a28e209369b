/*
 * Checks the program's start-up path: reading command-line options into StartOptions, deciding
 * from the platform and display variables whether a display can be used, creating and destroying
 * the program's windows, and running the whole program through RunDanovik. The option and display
 * tests are table-driven and need no windows. The window tests use the UiTest fixture, where
 * OnNextModal hooks act inside the modal loop by pressing keys or clicking, and nested hooks are
 * registered before the key that opens the next window. RecordingDialogs keeps the message boxes
 * so their kind and text can be checked once a run has ended, and sim::PtyPrinter supplies a
 * simulated printer whose faults are set before the run.
 */
#include "ui/UiTestFixture.h"

#include "app/Startup.h"
#include "app/Windows.h"
#include "commands/P00_fp.h"
#include "commands/P00_msgform.h"
#include "shell/P00_comsetup.h"
#include "shell/P00_main.h"
#include "sim/PtyPrinter.h"
#include "support/RecordingDialogs.h"
#include "windowbase/P00_menubase.h"
#include "windowbase/Recording.h"

#include <QPushButton>

#include <sstream>

namespace {

// One row of the option table: the arguments after the program name, whether parsing must succeed,
// and the Port, Demo, LogFile and Help values expected when it does; error is searched for as a
// substring of standard error only when parsing fails.
struct OptionCase {
    std::vector<const char*> args;
    bool accepted;
    std::string port;
    bool demo;
    std::string log;
    bool help;
    std::string error; // a part of what goes to standard error
};

// Every accepted row without a port expects "COM1", the default; an empty value as in "--log=" is
// refused like a missing one, and --port together with --demo is refused even though each is valid
// alone.
const OptionCase OptionCases[] = {
    {{}, true, "COM1", false, "", false, ""},
    {{"--port", "/dev/ttyUSB0"}, true, "/dev/ttyUSB0", false, "", false, ""},
    {{"--port=COM3", "--log", "kr600.log"}, true, "COM3", false, "kr600.log", false, ""},
    {{"--demo", "--log=x.log"}, true, "COM1", true, "x.log", false, ""},
    {{"--help"}, true, "COM1", false, "", true, ""},
    {{"--version"}, true, "COM1", false, "", false, ""},
    {{"--verbose"}, false, "", false, "", false, "unknown option '--verbose'"},
    {{"COM2"}, false, "", false, "", false, "unknown option 'COM2'"},
    {{"--port"}, false, "", false, "", false, "--port needs a value"},
    {{"--log="}, false, "", false, "", false, "--log needs a value"},
    {{"--portable"}, false, "", false, "", false, "unknown option '--portable'"},
    {{"--demo", "--port", "COM2"}, false, "", false, "", false, "--port and --demo"},
};

TEST(StartOptions, AreReadOrRefusedWithAReason) {
    for (const OptionCase& c : OptionCases) {
        // argv[0] is the program name, so ParseStartOptions sees the row's arguments from index 1,
        // as main's argv would give them.
        std::vector<const char*> argv = {"danovik"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        std::ostringstream err;
        const auto options = ParseStartOptions(static_cast<int>(argv.size()), argv.data(), err);
        // The first argument labels each failure message; the empty row is shown as "(none)".
        const std::string line = argv.size() > 1 ? argv[1] : "(none)";
        ASSERT_EQ(options.has_value(), c.accepted) << line;
        if (options) {
            EXPECT_EQ(options->Port, c.port) << line;
            EXPECT_EQ(options->Demo, c.demo) << line;
            EXPECT_EQ(options->LogFile, c.log) << line;
            EXPECT_EQ(options->Help, c.help) << line;
            // PortGiven must be true when the port differs from COM1 or the first argument is
            // exactly "--port"; for example "--port=COM3" gives true and "--demo --log=x.log"
            // gives false.
            EXPECT_EQ(options->PortGiven, c.port != "COM1" || std::string(line) == "--port") << line;
            // An accepted line writes nothing to standard error.
            EXPECT_EQ(err.str(), "") << line;
        } else {
            // A refused line must give its reason: the row's error text appears somewhere in what
            // was written.
            EXPECT_NE(err.str().find(c.error), std::string::npos) << err.str();
        }
    }
    // The usage text must name every option, with NAME and FILE after the two options that take a
    // value.
    std::ostringstream usage;
    PrintUsage(usage);
    for (const char* option : {"--port NAME", "--demo", "--log FILE", "--help", "--version"})
        EXPECT_NE(usage.str().find(option), std::string::npos) << option;
}

// --version is accepted and sets Version alone, so it is not treated as --help.
TEST(StartOptions, VersionIsAskedForOnItsOwn) {
    const char* argv[] = {"danovik", "--version"};
    std::ostringstream err;
    const auto options = ParseStartOptions(2, argv, err);
    ASSERT_TRUE(options);
    EXPECT_TRUE(options->Version);
    EXPECT_FALSE(options->Help);
}

// The three values HasDisplay receives: the platform, the X11 display and the Wayland display;
// nullptr stands for an unset variable.
struct DisplayCase {
    const char* platform;
    const char* x11;
    const char* wayland;
    bool usable;
};

// Worked through the table: with no platform named, a non-empty X11 or Wayland display is enough,
// while empty strings count as unset; "xcb" needs the X11 display and "wayland" or "wayland-egl"
// the Wayland one; "wayland;xcb" with only an X11 display is usable; "offscreen" and "vnc:..."
// need neither; an empty platform string is not usable.
TEST(StartDisplay, TheDesktopPlatformsNeedTheirDisplayTheOthersNone) {
    const DisplayCase cases[] = {
        {nullptr, nullptr, nullptr, false},    {nullptr, "", "", false},
        {nullptr, ":0", nullptr, true},        {nullptr, nullptr, "wayland-0", true},
        {"xcb", nullptr, "wayland-0", false},  {"xcb", ":1", nullptr, true},
        {"wayland", ":0", nullptr, false},     {"wayland-egl", nullptr, "wayland-0", true},
        {"wayland;xcb", ":0", nullptr, true},  {"wayland;xcb", nullptr, nullptr, false},
        {"offscreen", nullptr, nullptr, true}, {"vnc:size=800x600", nullptr, nullptr, true},
        {"", nullptr, nullptr, false},
    };
    for (const DisplayCase& c : cases)
        EXPECT_EQ(HasDisplay(c.platform, c.x11, c.wayland), c.usable)
            << (c.platform ? c.platform : "(unset)") << " " << (c.x11 ? c.x11 : "-") << " "
            << (c.wayland ? c.wayland : "-");
    // The no-display message must fit on one line.
    EXPECT_EQ(std::string(NoDisplayMessage).find('\n'), std::string::npos);
}

// The order of the windows at start-up.
const std::vector<std::string> StartOrder = {
    "TFormMainDanovik",  "TFormFP",           "TFormPib",          "TFormMsg",          "TFormFiskalizacija",
    "TFormVreme",        "TFormZaglavlja",    "TFormParam",        "TFormIbfmFPNumber", "TFormMenuBase",
    "TFormServMenuFisk", "TFormPorezi",       "TFormServMenuTest", "TFormServMenuIzv",  "TFormServMenuArt",
    "TFormServArt",      "TFormServInputPLU", "TFormJournal",      "TFormServDisp"};

class StartupTest : public UiTest {};

TEST_F(StartupTest, CreatesTheWindowsInTheirOrderMainWindowFirstAndDestroysThemAll) {
    // CreateWindows builds every window without showing it; CreatedWindows lists them in creation
    // order, which must match StartOrder with the main window first.
    CreateWindows();
    std::vector<std::string> created;
    for (TForm* form : CreatedWindows())
        created.push_back(form->metaObject()->className());
    EXPECT_EQ(created, StartOrder);
    EXPECT_NE(FormFP, nullptr);
    EXPECT_NE(FormMsg, nullptr);
    EXPECT_NE(FormMenuBase, nullptr);
    ASSERT_NE(FormMainDanovik, nullptr);
    // PrinterPort points at the main window's fiscal port while the windows exist and is cleared
    // by DestroyWindows.
    EXPECT_EQ(PrinterPort, &FormMainDanovik->ComPortFiskal);
    EXPECT_EQ(FormMainDanovik->ComPortFiskal.Port, "COM1");
    EXPECT_FALSE(FormMainDanovik->ComPortFiskal.Connected()); // nothing is sent at start
    // No exchange log file is named when no log option was given.
    EXPECT_EQ(FormFP->Session().ExchangeLog().FileName, "");
    for (TForm* form : CreatedWindows())
        EXPECT_FALSE(form->isVisible()) << form->metaObject()->className();

    // DestroyWindows must empty the list and clear each global pointer checked below.
    DestroyWindows();
    EXPECT_TRUE(CreatedWindows().empty());
    EXPECT_EQ(FormMainDanovik, nullptr);
    EXPECT_EQ(FormFP, nullptr);
    EXPECT_EQ(FormMsg, nullptr);
    EXPECT_EQ(PrinterPort, nullptr);
}

TEST_F(StartupTest, DemoRunsOnTheSimulatedPrinterFromPortSetupToTheLinkCheck) {
    RecordingDialogs dialogs;
    StartOptions options;
    options.Demo = true;
    options.LogFile = "demo-exchanges.log";
    std::string port, log;
    bool mainShownFirst = false;
    // The first modal loop must be the main window's; otherwise the main window, if any, is closed
    // so the run ends and the assertion after RunDanovik fails.
    OnNextModal([&](QWidget* active) {
        mainShownFirst = active != nullptr && active == FormMainDanovik;
        if (!mainShownFirst) {
            if (FormMainDanovik != nullptr)
                FormMainDanovik->Close();
            return;
        }
        // Port and log are read here because the windows are destroyed before RunDanovik returns.
        port = FormMainDanovik->ComPortFiskal.Port;
        log = FormFP->Session().ExchangeLog().FileName;
        // Registered before the key press so that it catches the port-setup dialog opened after
        // key 1 and closes it by clicking Button1.
        OnNextModal([](QWidget* setup) {
            auto* dialog = qobject_cast<TComSetupFrm*>(setup);
            ASSERT_NE(dialog, nullptr);
            dialog->Button1->click();
        });
        PressKey(active, Qt::Key_1);
        // Escape closes the main window and ends the run with status 0.
        PressKey(active, Qt::Key_Escape);
    });
    EXPECT_EQ(RunDanovik(options), 0);
    ASSERT_TRUE(mainShownFirst);
    // In demo mode the port becomes the simulated printer's device path under /dev/, not the
    // default COM1.
    EXPECT_EQ(port.rfind("/dev/", 0), 0u) << port;
    EXPECT_EQ(log, "demo-exchanges.log");
    // The demonstration printer's interventions are kept apart from the real record.
    EXPECT_EQ(WindowRecord()->Entries().Path(), Journal::DemoPath());
    EXPECT_NE(Journal::DemoPath(), Journal::DefaultPath());
    // The one box is the link check's result: the printer's time and whether the display is
    // connected.
    ASSERT_EQ(dialogs.Boxes().size(), 1u);
    EXPECT_EQ(dialogs.Boxes()[0].kind, BoxKind::Information);
    EXPECT_TRUE(dialogs.Boxes()[0].text.startsWith("Vreme u Stampacu je:\n\n"));
    EXPECT_TRUE(dialogs.Boxes()[0].text.endsWith("\n\nDisplay JE Konektovan"));
    EXPECT_EQ(FormMainDanovik, nullptr);
    EXPECT_TRUE(CreatedWindows().empty());
}

// A printer lost on the way: the program ends, but not silently. The failure that ended it comes
// last, in an error box and on standard error, and the exit status says so.
TEST_F(UiTest, ALostPrinterEndsTheProgramWithItsFailureShownAndANonZeroStatus) {
    RecordingDialogs dialogs;
    sim::PtyPrinter printer;
    // NakAfter(0) makes the printer refuse from the first frame, so the first command sent fails.
    printer.faults().NakAfter(0);
    StartOptions options;
    options.Port = printer.DevicePath();
    // Key 6 on the main window opens the test menu, and its key 3 sends command 44, the exchange
    // that fails.
    OnNextModal([](QWidget* main) {
        OnNextModal([](QWidget* testMenu) {
            ASSERT_NE(testMenu, nullptr);
            PressKey(testMenu, Qt::Key_3);
        });
        PressKey(main, Qt::Key_6);
    });
    // Standard error is captured around the whole run to check that the failure is printed there
    // once, ending in a newline.
    testing::internal::CaptureStderr();
    const int status = RunDanovik(options);
    const std::string errorOutput = testing::internal::GetCapturedStderr();

    const std::string failure = "Komanda 44 - Pomeranje BON papira\nStampac javlja greske u komunikaciji - "
                                "proverite kabl!\n\nStatus: 000000000000";
    // Status 1 marks a run ended by failure, where the demo run returns 0.
    EXPECT_EQ(status, 1);
    EXPECT_EQ(errorOutput, failure + "\n");
    ASSERT_FALSE(dialogs.Boxes().empty());
    const auto& last = dialogs.Boxes().back();
    EXPECT_EQ(last.kind, BoxKind::Error);
    EXPECT_FALSE(last.suppressed);
    EXPECT_EQ(last.text.toStdString(), failure);
    // Only the boxes passed by while the program was ending came before it.
    for (size_t i = 0; i + 1 < dialogs.Boxes().size(); ++i)
        EXPECT_TRUE(dialogs.Boxes()[i].suppressed) << dialogs.Boxes()[i].text.toStdString();
    EXPECT_EQ(FormMainDanovik, nullptr);
    // The run must not leave the application marked as terminated.
    EXPECT_FALSE(Application::Terminated());
}

} // namespace
