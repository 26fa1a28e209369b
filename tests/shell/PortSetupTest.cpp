/*
 * Drives the port setup dialog, both from the main window's menu against the simulated printer and
 * on its own against port lists the test supplies. PortSetupTest opens the dialog with key 1 and
 * answers it through a callback. It then checks the port, the requests the printer saw and the
 * message boxes shown. SetupDialogTest checks the dialog's lists, their natural order, how a typed
 * name merges with the listed ports and the information labels beside them. It also checks that
 * LoadSettings followed by ApplySettings carries each entry to the port and back, while a
 * TestPorts member keeps the machine's own ports out of sight.
 */
#include "MainWindowFixture.h"
#include "TestPorts.h"

#include "shell/P00_comsetup.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <fcntl.h>
#include <filesystem>
#include <stdlib.h>
#include <unistd.h>

namespace {

// The settings a port starts with, as one comparable value.
auto Settings(const TComPort& p) {
    const TComFlowControl& f = p.FlowControl;
    return std::make_tuple(p.Port, p.BaudRate, p.DataBits, p.Parity, p.StopBits, f.OutCTSFlow, f.OutDSRFlow,
                           f.ControlDTR, f.ControlRTS, f.XonXoffOut, f.XonXoffIn);
}

// Runs port setup from the main menu with the dialog answered by answer.
class PortSetupTest : public MainWindowTest {
protected:
    // The dialog opens modally, so its answer has to be queued before the key press. The handler
    // checks that the active window is the setup dialog and lets answer work on it. If answer left
    // the dialog open, the handler closes it so the modal loop ends instead of holding the test.
    void RunSetup(const std::function<void(TComSetupFrm&)>& answer) {
        OnNextModal([&](QWidget* active) {
            auto* dialog = qobject_cast<TComSetupFrm*>(active);
            ASSERT_NE(dialog, nullptr);
            answer(*dialog);
            if (dialog->isVisible())
                dialog->Close();
        });
        PressKey(main.get(), Qt::Key_1);
    }
    // Returns the text of the first Information box, or an empty string when none was shown.
    std::string InformationText() {
        for (const auto& box : dialogs.Boxes())
            if (box.kind == BoxKind::Information)
                return box.text.toStdString();
        return {};
    }
    // Lives as long as the fixture, so the dialog lists no real ports of the machine.
    TestPorts ports;
};

// OK on the untouched dialog leaves every setting equal, reopens the port and runs the link check;
// the expected list texts are the port's start values.
TEST_F(PortSetupTest, OkWithoutAChangeKeepsTheSimulatorDeviceAndTheLinkCheckReachesIt) {
    const auto before = Settings(main->ComPortFiskal);
    RunSetup([&](TComSetupFrm& d) {
        EXPECT_EQ(d.Combo1->currentText().toStdString(), printer.DevicePath());
        EXPECT_EQ(d.Combo2->currentText(), "19200");
        EXPECT_EQ(d.Combo3->currentText(), "8");
        EXPECT_EQ(d.Combo4->currentText(), "1");
        EXPECT_EQ(d.Combo5->currentText(), "None");
        EXPECT_EQ(d.Combo6->currentText(), "Software");
        d.Button1->click();
    });
    EXPECT_EQ(Settings(main->ComPortFiskal), before);
    EXPECT_TRUE(main->ComPortFiskal.Connected());
    // The link check after setup shows up as three requests with command 62.
    EXPECT_EQ(Commands(), (std::vector<int>{62, 62, 62}));
    // rfind with position 0 can only match at the start, so this checks that the message begins
    // with that prefix.
    EXPECT_EQ(InformationText().rfind("Vreme u Stampacu je:\n\n", 0), 0u) << InformationText();
}

// A name that opens no device is still stored, but the error box is the only result: nothing
// reaches the simulator, not even a frame.
TEST_F(PortSetupTest, AMissingDeviceIsReportedAndTheLinkIsNotChecked) {
    RunSetup([](TComSetupFrm& d) {
        d.Combo1->setEditText("/dev/danovik-no-such-port");
        d.Button1->click();
    });
    EXPECT_EQ(main->ComPortFiskal.Port, "/dev/danovik-no-such-port");
    ASSERT_EQ(dialogs.Boxes().size(), 1u);
    EXPECT_EQ(dialogs.Boxes()[0].kind, BoxKind::Error);
    EXPECT_EQ(dialogs.Boxes()[0].text, "Unable to open com port (win error code: 2)\n"
                                       "/dev/danovik-no-such-port: No such file or directory");
    EXPECT_FALSE(main->ComPortFiskal.Connected());
    EXPECT_TRUE(Requests().empty());
    EXPECT_EQ(printer.Counters().Frames, 0);
}

TEST_F(PortSetupTest, CancelChangesNothingAndThePortIsOpenedAgain) {
    // Opened here so the test starts from a connected port; after the dialog it must be connected
    // again.
    FormFP->Record().SendCommand(62, ""); // the port is open before the setup
    ASSERT_TRUE(main->ComPortFiskal.Connected());
    printer.ClearRequests();
    const auto before = Settings(main->ComPortFiskal);
    // Runs once with the Cancel button and once with Esc. Every list is changed first, so any
    // value leaking to the port would break the comparison. Dialogs and requests are cleared each
    // round, so the checks see only that round.
    for (bool byEsc : {false, true}) {
        dialogs.Clear();
        printer.ClearRequests();
        RunSetup([&](TComSetupFrm& d) {
            d.Combo1->setEditText("/dev/danovik-no-such-port");
            d.Combo2->setCurrentText("9600");
            d.Combo3->setCurrentText("7");
            d.Combo4->setCurrentText("2");
            d.Combo5->setCurrentText("Even");
            d.Combo6->setCurrentText("Hardware");
            if (byEsc)
                PressKey(&d, Qt::Key_Escape);
            else
                d.Button2->click();
        });
        EXPECT_EQ(Settings(main->ComPortFiskal), before) << (byEsc ? "Esc" : "Cancel");
        EXPECT_TRUE(main->ComPortFiskal.Connected());
        EXPECT_EQ(Commands(), (std::vector<int>{62, 62, 62}));
        EXPECT_FALSE(InformationText().empty());
    }
}

// Return with focus on a list still reaches the default OK button, so the changed data bits reach
// the port.
TEST_F(PortSetupTest, EnterInTheDialogIsOk) {
    RunSetup([](TComSetupFrm& d) {
        d.Combo3->setCurrentText("7");
        d.Combo3->setFocus();
        PressKey(&d, Qt::Key_Return);
    });
    EXPECT_EQ(main->ComPortFiskal.DataBits, 7);
}

// MainTitle names the demo printer only when the port is the demo device; an empty demo or another
// port gives the port and rate. A rate of 0 takes CustomBaudRate, set to 250000 in every case, as
// the last case shows.
TEST(MainTitle, NamesThePortAndTheRateOrTheDemoPrinter) {
    const struct {
        std::string port;
        int rate;
        std::string demo;
        const char* title;
    } cases[] = {
        {"COM1", 19200, "", "Danovik - COM1, 19200 bit/s"},
        {"/dev/ttyUSB0", 9600, "/dev/pts/7", "Danovik - /dev/ttyUSB0, 9600 bit/s"},
        {"/dev/pts/7", 19200, "/dev/pts/7", "Danovik - DEMO (simulirani printer)"},
        // "Custom" in the setup's list: the port's own custom rate is used.
        {"ttyS1", 0, "", "Danovik - ttyS1, 250000 bit/s"},
    };
    for (const auto& c : cases) {
        TComPort port;
        port.Port = c.port;
        port.BaudRate = c.rate;
        port.CustomBaudRate = 250000;
        EXPECT_EQ(MainTitle(port, c.demo), c.title) << c.port;
    }
}

TEST_F(PortSetupTest, TheTitleFollowsTheSetupFromTheDemoPrinterToAnotherPort) {
    // Makes the simulator's device the demo device, so the first title is the demo one.
    main->DemoDevice = printer.DevicePath();
    main->ShowPortInTitle();
    EXPECT_EQ(main->windowTitle(), "Danovik - DEMO (simulirani printer)");
    // Changing only the rate keeps the demo device as the port, so the title stays the demo one.
    RunSetup([](TComSetupFrm& d) {
        d.Combo2->setCurrentText("9600");
        d.Button1->click();
    });
    EXPECT_EQ(main->windowTitle(), "Danovik - DEMO (simulirani printer)");
    // A port that cannot be opened is still the one in use: the title names it.
    dialogs.Clear();
    RunSetup([](TComSetupFrm& d) {
        d.Combo1->setEditText("/dev/danovik-no-such-port");
        d.Combo2->setCurrentText("38400");
        d.Button1->click();
    });
    EXPECT_EQ(main->windowTitle(), "Danovik - /dev/danovik-no-such-port, 38400 bit/s");
}

// The dialog on its own, over a port object that is never opened, with the ports the test lists.
class SetupDialogTest : public UiTest {
protected:
    TestPorts ports;
};

TEST_F(SetupDialogTest, HasItsListsInTheirOrder) {
    ports.List({{"ttyUSB0", "/dev/ttyUSB0", "", "", ""},
                {"ttyS10", "/dev/ttyS10", "", "", ""},
                {"ttyS2", "/dev/ttyS2", "", "", ""}});
    // A pseudo-terminal gives a real device for the stable-name link to point to. grantpt and
    // unlockpt make its slave side usable, and ptsname gives its path.
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(::grantpt(master), 0);
    ASSERT_EQ(::unlockpt(master), 0);
    // The link goes into the test's own stable-name folder, where the dialog finds it beside the
    // listed ports.
    std::filesystem::create_symlink(::ptsname(master), ports.Path() + "/usb-Danovik-if00-port0");
    TComSetupFrm d;
    EXPECT_EQ(d.windowTitle(), "Setup");
    EXPECT_EQ(d.GroupBox1->title(), " Settings ");
    const std::pair<QLabel*, const char*> labels[] = {{d.Label1, "Port"},      {d.Label2, "Baud rate"},
                                                      {d.Label3, "Data bits"}, {d.Label4, "Stop bits"},
                                                      {d.Label5, "Parity"},    {d.Label6, "Flow control"}};
    for (const auto& [label, text] : labels)
        EXPECT_EQ(label->text(), text);
    auto items = [](QComboBox* c) {
        QStringList all;
        for (int i = 0; i < c->count(); ++i)
            all << c->itemText(i);
        return all;
    };
    EXPECT_EQ(items(d.Combo2),
              QStringList({"Custom", "110", "300", "600", "1200", "2400", "4800", "9600", "14400", "19200",
                           "38400", "56000", "57600", "115200", "128000", "256000"}));
    EXPECT_EQ(items(d.Combo3), QStringList({"5", "6", "7", "8"}));
    EXPECT_EQ(items(d.Combo4), QStringList({"1", "1.5", "2"}));
    EXPECT_EQ(items(d.Combo5), QStringList({"None", "Odd", "Even", "Mark", "Space"}));
    EXPECT_EQ(items(d.Combo6), QStringList({"Hardware", "Software", "None", "Custom"}));
    // The ports the system lists in natural order, then the stable names of devices none of them is.
    EXPECT_EQ(items(d.Combo1).join(' ').toStdString(),
              "ttyS2 ttyS10 ttyUSB0 " + ports.Path() + "/usb-Danovik-if00-port0");
    EXPECT_TRUE(d.Combo1->isEditable());
    EXPECT_EQ(d.Button1->text(), "OK");
    EXPECT_TRUE(d.Button1->isDefault());
    EXPECT_EQ(d.Button2->text(), "Cancel");
    ::close(master);
}

// The cases show digits compared as numbers (ttyS2 before ttyS10) and letters compared without
// regard to case (COM1, com2, COM10). They also show a name without digits sorting before the same
// name with them.
TEST_F(SetupDialogTest, PortNamesAreInNaturalOrder) {
    const std::pair<QStringList, const char*> cases[] = {
        {{"ttyUSB0", "ttyS10", "ttyS2", "ttyACM0", "COM1", "ttyS1"},
         "COM1 ttyACM0 ttyS1 ttyS2 ttyS10 ttyUSB0"},
        {{"COM10", "com2", "COM1"}, "COM1 com2 COM10"},
        {{"ttyUSB10", "ttyUSB", "ttyUSB9"}, "ttyUSB ttyUSB9 ttyUSB10"},
        {{"rfcomm1", "rfcomm0", "ttyAMA0"}, "rfcomm0 rfcomm1 ttyAMA0"},
    };
    for (const auto& [names, sorted] : cases)
        EXPECT_EQ(SortPortNames(names).join(' ').toStdString(), sorted);
}

TEST_F(SetupDialogTest, ThePortListAlwaysHoldsTheCurrentNameOnceSoOkKeepsIt) {
    ports.List({{"ttyS0", "/dev/ttyS0", "", "", ""}, {"ttyUSB3", "/dev/ttyUSB3", "", "", ""}});
    // PresentPortNames reports exactly what List gave, in the given order.
    ASSERT_EQ(PresentPortNames(), QStringList({"ttyS0", "ttyUSB3"}));
    // Three kinds of current name: a COM name, a path the system does not list, and a name already
    // listed.
    for (const char* name : {"COM1", "/dev/pts/77", "ttyUSB3"}) {
        TComPort port;
        port.Port = name;
        TComSetupFrm d;
        d.LoadSettings(port);
        EXPECT_EQ(d.Combo1->currentText(), name);
        QStringList listed;
        for (int i = 0; i < d.Combo1->count(); ++i)
            listed << d.Combo1->itemText(i);
        // Holding the name exactly once is what lets OK without a change write the same name back,
        // which the apply below checks.
        EXPECT_EQ(listed, WithPortName(PresentPortNames(), name)) << name;
        EXPECT_EQ(listed.count(name), 1) << name;

        const auto before = Settings(port);
        d.ApplySettings(port);
        EXPECT_EQ(Settings(port), before) << name;
    }
}

// The cases show the typed name going first and replacing the listed entry of the same device:
// COM1 drops ttyS0, COM2 drops ttyS1, /dev/ttyUSB0 drops ttyUSB0. A name already listed leaves the
// list as it is, and one whose device is not listed is only added.
TEST_F(SetupDialogTest, OneEntryPerDeviceTheTypedNameInPlaceOfTheListedOne) {
    const struct {
        QStringList present;
        const char* name;
        const char* listed;
    } cases[] = {
        {{"ttyS0", "ttyS1", "ttyUSB0"}, "COM1", "COM1 ttyS1 ttyUSB0"},
        {{"ttyS0", "ttyS1"}, "COM2", "COM2 ttyS0"},
        {{"ttyS0", "ttyUSB0"}, "/dev/ttyUSB0", "/dev/ttyUSB0 ttyS0"},
        {{"ttyS0", "ttyUSB0"}, "ttyUSB0", "ttyS0 ttyUSB0"},
        {{"ttyS0"}, "COM12", "COM12 ttyS0"},
        {{}, "COM1", "COM1"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WithPortName(c.present, c.name).join(' ').toStdString(), c.listed) << c.name;
}

// Beside the lists: what the port named in the first list is, and whether it may be opened.
TEST_F(SetupDialogTest, ThePortInfoFollowsTheNameInTheList) {
    // A pseudo-terminal the system does not list: its device is shown, the adapter labels stay
    // "-", and it may be opened.
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(::grantpt(master), 0);
    ASSERT_EQ(::unlockpt(master), 0);
    const QString pty = ::ptsname(master);
    TComPort port;
    port.Port = pty.toStdString();
    {
        TComSetupFrm d;
        d.LoadSettings(port);
        EXPECT_EQ(d.LabelDevice->text(), pty);
        EXPECT_EQ(d.LabelDescription->text(), "-");
        EXPECT_EQ(d.LabelManufacturer->text(), "-");
        EXPECT_EQ(d.LabelSerial->text(), "-");
        EXPECT_EQ(d.LabelStableName->text(), "-");
        EXPECT_EQ(d.LabelAccess->text(), "dozvoljen");
    }
    // An adapter: what it says of itself, and the stable name that links to its device.
    ports.List({{pty.section('/', -1), pty, "Test USB UART", "Danovik", "A9K1ZX7Q"}});
    const std::string stable = ports.Path() + "/usb-Danovik_Test_USB_UART_A9K1ZX7Q-if00-port0";
    std::filesystem::create_symlink(pty.toStdString(), stable);
    TComSetupFrm d;
    d.LoadSettings(port);
    EXPECT_EQ(d.LabelDescription->text(), "Test USB UART");
    EXPECT_EQ(d.LabelManufacturer->text(), "Danovik");
    EXPECT_EQ(d.LabelSerial->text(), "A9K1ZX7Q");
    EXPECT_EQ(d.LabelStableName->text().toStdString(), stable);
    EXPECT_EQ(d.LabelAccess->text(), "dozvoljen");

    // COM40 is shown as /dev/ttyS39, the same shift as COM1 to ttyS0 in the WithPortName cases,
    // and that device is reported missing.
    d.Combo1->setEditText("COM40");
    EXPECT_EQ(d.LabelDevice->text(), "/dev/ttyS39");
    EXPECT_EQ(d.LabelAccess->text(),
              "Uredjaj ne postoji: proverite ime porta i da li je adapter prikljucen.");

    // A server on the network: nothing in /dev to look at, and over raw TCP the line is its own.
    const struct {
        const char* typed;
        const char* device;
        const char* description;
    } servers[] = {
        {"rfc2217://10.0.0.5:4001", "server 10.0.0.5, port 4001", "mrezni server, RFC 2217"},
        {"tcp://kasa-3:4001", "server kasa-3, port 4001", "mrezni server, TCP: linija je serverova"},
        {"tcp://kasa-3", "tcp://ADRESA:PORT ili rfc2217://ADRESA:PORT",
         "mrezni server, TCP: linija je serverova"}};
    // A server address is only parsed, never looked up. Its host and port are shown, a tcp name
    // without a port gets the expected form as a hint, and access is left to the opening of the
    // port.
    for (const auto& server : servers) {
        d.Combo1->setEditText(server.typed);
        EXPECT_EQ(d.LabelDevice->text(), server.device);
        EXPECT_EQ(d.LabelDescription->text(), server.description);
        EXPECT_EQ(d.LabelStableName->text(), "-");
        EXPECT_EQ(d.LabelAccess->text(), "proverava se pri otvaranju porta");
    }
    TComPort typed;
    // ApplySettings takes the typed text as it stands, even the tcp name whose form the labels did
    // not accept.
    d.ApplySettings(typed);
    EXPECT_EQ(typed.Port, "tcp://kasa-3") << "the name kept as written";

    d.Combo1->setEditText("COM40");
    // Refresh reads the ports again and keeps what was typed.
    d.ButtonRefresh->click();
    EXPECT_EQ(d.Combo1->currentText(), "COM40");
    EXPECT_EQ(d.LabelDevice->text(), "/dev/ttyS39");
    QStringList listed;
    for (int i = 0; i < d.Combo1->count(); ++i)
        listed << d.Combo1->itemText(i);
    EXPECT_EQ(listed,
              WithPortName(WithLinkedPorts(PresentPortNames(), TComSetupFrm::WatchedFolders), "COM40"));
    EXPECT_TRUE(listed.contains(QString::fromStdString(stable))) << "the adapter's stable name";
    ::close(master);
}

// Each row picks one entry on a port loaded with 4800 and 6 data bits, applies it and checks the
// field. It then loads a fresh dialog from that port to see the same entry selected.
TEST_F(SetupDialogTest, EachEntryOfEachListReachesThePortAndIsSelectedAgain) {
    struct Row {
        // A pointer to member, so one row can name any of the dialog's lists.
        QComboBox* TComSetupFrm::*combo;
        const char* text;
        std::function<bool(const TComPort&)> holds;
    };
    const Row rows[] = {
        {&TComSetupFrm::Combo2, "Custom", [](const TComPort& p) { return p.BaudRate == 0; }},
        {&TComSetupFrm::Combo2, "110", [](const TComPort& p) { return p.BaudRate == 110; }},
        {&TComSetupFrm::Combo2, "115200", [](const TComPort& p) { return p.BaudRate == 115200; }},
        {&TComSetupFrm::Combo2, "256000", [](const TComPort& p) { return p.BaudRate == 256000; }},
        {&TComSetupFrm::Combo3, "5", [](const TComPort& p) { return p.DataBits == 5; }},
        {&TComSetupFrm::Combo3, "7", [](const TComPort& p) { return p.DataBits == 7; }},
        {&TComSetupFrm::Combo4, "1", [](const TComPort& p) { return p.StopBits == TStopBits::sbOneStopBit; }},
        {&TComSetupFrm::Combo4, "1.5",
         [](const TComPort& p) { return p.StopBits == TStopBits::sbOne5StopBits; }},
        {&TComSetupFrm::Combo4, "2",
         [](const TComPort& p) { return p.StopBits == TStopBits::sbTwoStopBits; }},
        {&TComSetupFrm::Combo5, "None", [](const TComPort& p) { return p.Parity == TParityBits::prNone; }},
        {&TComSetupFrm::Combo5, "Odd", [](const TComPort& p) { return p.Parity == TParityBits::prOdd; }},
        {&TComSetupFrm::Combo5, "Even", [](const TComPort& p) { return p.Parity == TParityBits::prEven; }},
        {&TComSetupFrm::Combo5, "Mark", [](const TComPort& p) { return p.Parity == TParityBits::prMark; }},
        {&TComSetupFrm::Combo5, "Space", [](const TComPort& p) { return p.Parity == TParityBits::prSpace; }},
    };
    for (const Row& row : rows) {
        TComPort port;
        port.BaudRate = 4800;
        port.DataBits = 6;
        TComSetupFrm out;
        out.LoadSettings(port);
        (out.*row.combo)->setCurrentText(row.text);
        out.ApplySettings(port);
        EXPECT_TRUE(row.holds(port)) << row.text;
        TComSetupFrm back;
        back.LoadSettings(port);
        EXPECT_EQ((back.*row.combo)->currentText(), row.text);
    }
    // Every entry of the baud-rate and data-bits lists goes round.
    for (QComboBox* TComSetupFrm::*combo : {&TComSetupFrm::Combo2, &TComSetupFrm::Combo3}) {
        TComSetupFrm probe;
        // Walks every index of the list, so each baud-rate and data-bits entry must come back at
        // its own place.
        for (int i = 0; i < (probe.*combo)->count(); ++i) {
            TComPort port;
            TComSetupFrm out;
            out.LoadSettings(port);
            (out.*combo)->setCurrentIndex(i);
            out.ApplySettings(port);
            TComSetupFrm back;
            back.LoadSettings(port);
            EXPECT_EQ((back.*combo)->currentIndex(), i) << (probe.*combo)->itemText(i).toStdString();
        }
    }
}

// Values that no entry names, 230400 and 9, leave both lists with no current item, and
// ApplySettings then keeps the port's values.
TEST_F(SetupDialogTest, AValueNoEntryNamesLeavesItsListEmptyAndIsKeptOnOk) {
    TComPort port;
    port.BaudRate = 230400;
    port.DataBits = 9;
    TComSetupFrm d;
    d.LoadSettings(port);
    EXPECT_EQ(d.Combo2->currentIndex(), -1);
    EXPECT_EQ(d.Combo3->currentIndex(), -1);
    d.ApplySettings(port);
    EXPECT_EQ(port.BaudRate, 230400);
    EXPECT_EQ(port.DataBits, 9);
}

// One flow-control entry and the flags it reads and sets, in the order of the comment on
// FlowCases.
struct FlowCase {
    const char* shown;
    TComFlowControl flow; // what the entry is read from and what choosing it sets
};

// OutCTSFlow, OutDSRFlow, ControlDTR, ControlRTS, XonXoffOut, XonXoffIn.
const FlowCase FlowCases[] = {
    {"Hardware", {true, false, TDTRFlowControl::dtrEnable, TRTSFlowControl::rtsHandshake, false, false}},
    {"Software", {false, false, TDTRFlowControl::dtrEnable, TRTSFlowControl::rtsDisable, true, true}},
    {"None", {false, false, TDTRFlowControl::dtrEnable, TRTSFlowControl::rtsDisable, false, false}},
};

// Each of the three named entries is recognized from its exact flags; each flow in the custom set
// matches none of them, and the dialog shows Custom for it.
TEST_F(SetupDialogTest, FlowControlListIsReadFromThePort) {
    for (const FlowCase& c : FlowCases) {
        TComPort port;
        port.FlowControl = c.flow;
        TComSetupFrm d;
        d.LoadSettings(port);
        EXPECT_EQ(d.Combo6->currentText(), c.shown);
    }
    // Anything else is "Custom": one flag away from each of the three.
    const TComFlowControl custom[] = {
        {true, false, TDTRFlowControl::dtrEnable, TRTSFlowControl::rtsHandshake, true, false},
        {false, false, TDTRFlowControl::dtrEnable, TRTSFlowControl::rtsDisable, true, false},
        {false, false, TDTRFlowControl::dtrEnable, TRTSFlowControl::rtsEnable, false, false},
        {true, false, TDTRFlowControl::dtrEnable, TRTSFlowControl::rtsDisable, true, true},
        {false, false, TDTRFlowControl::dtrEnable, TRTSFlowControl::rtsHandshake, false, false},
    };
    for (const TComFlowControl& flow : custom) {
        TComPort port;
        port.FlowControl = flow;
        TComSetupFrm d;
        d.LoadSettings(port);
        EXPECT_EQ(d.Combo6->currentText(), "Custom");
    }
}

// start has DSR set and DTR in handshake, unlike every FlowCase, so expected copies those two from
// start: choosing an entry must leave them as they were. start also matches no entry, so it loads
// as Custom, and applying Custom must leave all six flags unchanged.
TEST_F(SetupDialogTest, ChoosingAFlowControlSetsItAndLeavesDtrAndDsrAlone) {
    // A port whose DTR and DSR settings differ from the start values, so that a change shows.
    const TComFlowControl start{false, true, TDTRFlowControl::dtrHandshake, TRTSFlowControl::rtsToggle,
                                true,  false};
    auto flowOf = [](const TComFlowControl& f) {
        return std::make_tuple(f.OutCTSFlow, f.OutDSRFlow, f.ControlDTR, f.ControlRTS, f.XonXoffOut,
                               f.XonXoffIn);
    };
    for (const FlowCase& c : FlowCases) {
        TComPort port;
        port.FlowControl = start;
        TComSetupFrm d;
        d.LoadSettings(port);
        d.Combo6->setCurrentText(c.shown);
        d.ApplySettings(port);
        TComFlowControl expected = c.flow;
        expected.OutDSRFlow = start.OutDSRFlow;
        expected.ControlDTR = start.ControlDTR;
        EXPECT_EQ(flowOf(port.FlowControl), flowOf(expected)) << c.shown;
    }
    TComPort port;
    port.FlowControl = start;
    TComSetupFrm d;
    d.LoadSettings(port);
    ASSERT_EQ(d.Combo6->currentText(), "Custom");
    d.ApplySettings(port);
    EXPECT_EQ(flowOf(port.FlowControl), flowOf(start));
}

} // namespace
