/*
 * Tests that port settings survive a trip through an INI file, and that empty or unusable stored
 * values leave a port's own values. They also test that the link check stores the port only when
 * it reached the printer and the program runs on remembered settings. PortSettingsFile gives each
 * test a fresh QSettings file in a temporary folder. RememberingLinkCheck builds on the
 * main-window fixture and clears the user settings before and after each test. Settings flattens a
 * port into one tuple, so a single comparison covers every field it names.
 */
#include "MainWindowFixture.h"

#include "windowbase/LinkCheck.h"
#include "windowbase/PortSettings.h"

#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace {

auto Settings(const TComPort& p) {
    const TComFlowControl& f = p.FlowControl;
    return std::make_tuple(p.Port, p.BaudRate, p.DataBits, p.Parity, p.StopBits, f.OutCTSFlow, f.OutDSRFlow,
                           f.ControlDTR, f.ControlRTS, f.XonXoffOut, f.XonXoffIn);
}

class PortSettingsFile : public UiTest {
protected:
    QTemporaryDir folder;
    // Declared after folder because members are built in declaration order, so the folder exists
    // when this file's path is taken from it.
    QSettings file{folder.filePath("danovik.conf"), QSettings::IniFormat};
};

TEST_F(PortSettingsFile, WhatTheSetupCanChangeGoesRound) {
    TComPort stored;
    stored.Port = "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A9K1ZX7Q-if00-port0";
    stored.BaudRate = 56000;
    stored.DataBits = 7;
    stored.StopBits = TStopBits::sbTwoStopBits;
    stored.Parity = TParityBits::prEven;
    stored.FlowControl.OutCTSFlow = true;
    stored.FlowControl.ControlRTS = TRTSFlowControl::rtsHandshake;
    stored.FlowControl.XonXoffIn = stored.FlowControl.XonXoffOut = false;
    StorePortSettings(file, stored);

    // Reads back through a second QSettings object on the same file, not through the one that
    // wrote it.
    QSettings again(file.fileName(), QSettings::IniFormat);
    TComPort restored;
    RestorePortSettings(again, restored);
    EXPECT_EQ(Settings(restored), Settings(stored));
}

TEST_F(PortSettingsFile, NothingStoredOrUnusableValuesLeaveThePortsOwn) {
    TComPort port;
    const auto defaults = Settings(port);
    RestorePortSettings(file, port);
    EXPECT_EQ(Settings(port), defaults);

    // Each key gets a value of the wrong kind or out of range: a blank name, a word for the rate,
    // nine data bits, a negative parity.
    file.setValue("port/name", "  ");
    file.setValue("port/baudRate", "fast");
    file.setValue("port/dataBits", 9);
    file.setValue("port/stopBits", 3);
    file.setValue("port/parity", -1);
    file.setValue("port/outCtsFlow", "maybe");
    file.setValue("port/controlRts", 4);
    file.setValue("port/xonXoffOut", 2);
    file.setValue("port/xonXoffIn", "");
    RestorePortSettings(file, port);
    EXPECT_EQ(Settings(port), defaults);
}

// The link check stores the port's settings after a link check that reached the printer, and
// only when the program runs on remembered settings.
class RememberingLinkCheck : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        ASSERT_TRUE(QStandardPaths::isTestModeEnabled());
        Forget();
    }
    void TearDown() override {
        // Cleared before the base teardown destroys the main window, whose port this global may
        // point at.
        RememberedPort = nullptr;
        Forget();
        MainWindowTest::TearDown();
    }
    static void Forget() {
        auto settings = UserSettings();
        settings->clear();
        settings->sync();
    }
    static QString StoredPort() { return UserSettings()->value("port/name").toString(); }
};

TEST_F(RememberingLinkCheck, ASuccessfulLinkCheckStoresThePort) {
    RememberedPort = &main->ComPortFiskal;
    main->ComPortFiskal.BaudRate = 57600;
    CheckPrinterLink();
    EXPECT_EQ(StoredPort().toStdString(), printer.DevicePath());
    TComPort next;
    RestorePortSettings(*UserSettings(), next);
    EXPECT_EQ(next.Port, printer.DevicePath());
    EXPECT_EQ(next.BaudRate, 57600);
}

TEST_F(RememberingLinkCheck, AFailedLinkCheckStoresNothing) {
    RememberedPort = &main->ComPortFiskal;
    // Corrupts the checksum for as many attempts as FPCommand00::Attempts, so the link check gives
    // up with an error.
    printer.faults().BadChecksum(FPCommand00::Attempts);
    CheckPrinterLink();
    ASSERT_EQ(dialogs.Boxes().size(), 1u);
    EXPECT_EQ(dialogs.Boxes()[0].kind, BoxKind::Error);
    EXPECT_EQ(StoredPort(), "");
}

TEST_F(RememberingLinkCheck, APortGivenOnTheCommandLineIsNotStored) {
    RememberedPort = nullptr;
    CheckPrinterLink();
    ASSERT_EQ(dialogs.Boxes().size(), 1u);
    EXPECT_EQ(dialogs.Boxes()[0].kind, BoxKind::Information);
    EXPECT_EQ(StoredPort(), "");
}

} // namespace
