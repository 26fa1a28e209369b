#include "ServiceFixture.h"

#include "base/Exception.h"
#include "ui/TPanel.h"

#include <QCheckBox>
#include <set>

namespace {

TEST_F(ServiceTest, TheTestMenuNamesItsEntries) {
    EXPECT_EQ(testMenu->windowTitle(), "Test");
    const QString captions[] = {"Proveri display i kabl",
                                "Ispisi na display",
                                "Prednji printer",
                                "Zadnji printer",
                                "Iseci papir",
                                "Otvori fioku",
                                "Procitaj status",
                                "X",
                                "Procitaj Fisc Mem"};
    for (int row = 1; row <= 9; ++row)
        EXPECT_EQ(testMenu->TextPanel(row)->Caption(), captions[row - 1]) << "row " << row;
}

struct DeviceCase {
    const char* name;
    char key;
    int command;
    std::string data;
    const char* title;
    bool ownErrorBox; // the entry shows its failure itself instead of leaving it to the program's box
};

const DeviceCase Devices[] = {
    {"ReceiptPaperFeed", '3', 44, "1,1", "Komanda 44 - Pomeranje BON papira", false},
    {"JournalPaperFeed", '4', 44, "1,2", "Komanda 44 - Pomeranje ZURNAL papira", false},
    {"Cutter", '5', 45, "", "Komanda 45 - Secenje papira", false},
    {"Drawer", '6', 106, "50", "Komanda 106 - Otvaranje fioke", true},
};

class DeviceEntries : public ServiceTest, public ::testing::WithParamInterface<DeviceCase> {};

TEST_P(DeviceEntries, SendTheirCommand) {
    const auto& c = GetParam();
    char key = c.key;
    testMenu->FormKeyPress(key);
    EXPECT_EQ(Received(), (Sends{{c.command, c.data}}));
    EXPECT_TRUE(dialogs.Boxes().empty());
}

TEST_P(DeviceEntries, LeaveAFailureToTheProgramsErrorBoxUnlessTheyShowItThemselves) {
    const auto& c = GetParam();
    const std::string message =
        std::string(c.title) + "\nStampac vraca nekonzistentne podatke!\n\nStatus: 000000000000";
    printer.faults().BadChecksum(FPCommand00::Attempts);
    char key = c.key;
    try {
        testMenu->FormKeyPress(key);
        EXPECT_TRUE(c.ownErrorBox) << "the failure did not leave the entry";
    } catch (const Exception& e) {
        EXPECT_FALSE(c.ownErrorBox) << "the entry let its failure escape";
        EXPECT_EQ(e.Message(), message);
    }
    if (c.ownErrorBox) {
        ASSERT_EQ(dialogs.Boxes().size(), 1u);
        EXPECT_EQ(dialogs.Boxes()[0].kind, BoxKind::Error);
        EXPECT_EQ(dialogs.Boxes()[0].buttons, BoxButtons::Ok);
        EXPECT_EQ(dialogs.Boxes()[0].text.toStdString(), message);
    } else {
        EXPECT_TRUE(dialogs.Boxes().empty());
    }
}

INSTANTIATE_TEST_SUITE_P(Menu, DeviceEntries, ::testing::ValuesIn(Devices),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ServiceTest, AFailedPaperFeedAndAFailedDrawerEachShowOneErrorBoxAndTheMenuStaysOpen) {
    bool openAfterwards = true;
    OnNextModal([&](QWidget* w) {
        for (int key : {Qt::Key_3, Qt::Key_6}) {
            printer.faults().BadChecksum(FPCommand00::Attempts);
            PressKey(w, key);
            openAfterwards = openAfterwards && testMenu->isVisible();
        }
        PressKey(w, Qt::Key_Escape);
    });
    testMenu->ShowModal();

    EXPECT_TRUE(openAfterwards);
    ASSERT_EQ(dialogs.Boxes().size(), 2u);
    EXPECT_TRUE(dialogs.Boxes()[0].text.startsWith("Komanda 44 - Pomeranje BON papira\n"));
    EXPECT_TRUE(dialogs.Boxes()[1].text.startsWith("Komanda 106 - Otvaranje fioke\n"));
    for (const auto& box : dialogs.Boxes())
        EXPECT_EQ(box.kind, BoxKind::Error);
}

// The ticked boxes of the status window, as (byte, bit).
std::set<std::pair<int, int>> Ticked(const TFormFP& status) {
    std::set<std::pair<int, int>> ticked;
    for (int b = 0; b < 6; ++b)
        for (int bit = 0; bit < 6; ++bit)
            if (status.CheckBit[b][bit]->isChecked())
                ticked.insert({b, bit});
    return ticked;
}

TEST_F(ServiceTest, ReadStatusSendsSeventyFourAndTheStatusWindowShowsThatReply) {
    fp->ReadDateTime(); // an earlier reply with the display connected
    printer.WithModel([](sim::PrinterModel& m) { m.State().DisplayConnected = false; });
    printer.ClearRequests();

    std::set<std::pair<int, int>> shown;
    QWidget* window = nullptr;
    OnNextModal([&](QWidget* w) {
        window = w;
        shown = Ticked(*fp);
        PressKey(w, Qt::Key_Escape);
    });
    char key = '7';
    testMenu->FormKeyPress(key);

    EXPECT_EQ(window, fp.get());
    EXPECT_EQ(Received(), (Sends{{74, ""}}));
    // Display not connected; tax groups enabled; IBFM written and confirmed.
    EXPECT_EQ(shown, (std::set<std::pair<int, int>>{{0, 3}, {5, 4}, {5, 5}}));

    // A reply that never comes leaves nothing ticked, and a direct exchange does not end the program.
    printer.faults().NakAfter(0);
    OnNextModal([&](QWidget* w) {
        shown = Ticked(*fp);
        PressKey(w, Qt::Key_Escape);
    });
    key = '7';
    testMenu->FormKeyPress(key);
    EXPECT_TRUE(shown.empty());
    EXPECT_EQ(fp->RecvStatus->text(), "000000000000");
    EXPECT_FALSE(Application::Terminated());
    EXPECT_TRUE(dialogs.Boxes().empty());
}

struct LinkCase {
    const char* name;
    bool display;
    int answered; // requests answered before the printer refuses every frame; -1: all
    BoxKind kind;
    const char* text;
};

class LinkCheck : public ServiceTest, public ::testing::WithParamInterface<LinkCase> {};

TEST_P(LinkCheck, RunsTheLinkCheck) {
    const auto& c = GetParam();
    hostTime = LocalTime(2026, 12, 7, 15, 53, 24);
    PrinterPort = &port;
    printer.WithModel([&](sim::PrinterModel& m) { m.State().DisplayConnected = c.display; });
    if (c.answered >= 0)
        printer.faults().NakAfter(c.answered);
    char key = '1';
    testMenu->FormKeyPress(key);

    ASSERT_EQ(dialogs.Boxes().size(), 1u);
    EXPECT_EQ(dialogs.Boxes()[0].kind, c.kind);
    EXPECT_EQ(dialogs.Boxes()[0].buttons, BoxButtons::Ok);
    EXPECT_EQ(dialogs.Boxes()[0].text.toStdString(), c.text);
    for (const auto& r : Requests())
        EXPECT_EQ(r.Command, 62);
}

INSTANTIATE_TEST_SUITE_P(
    Menu, LinkCheck,
    ::testing::Values(LinkCase{"DisplayConnected", true, -1, BoxKind::Information,
                               "Vreme u Stampacu je:\n\n07.12.2026 15:53:24\n\nDisplay JE Konektovan"},
                      LinkCase{"DisplayUnplugged", false, -1, BoxKind::Information,
                               "Vreme u Stampacu je:\n\n07.12.2026 15:53:24\n\nDisplay NIJE Konektovan"},
                      LinkCase{
                          "NoLink", true, 0, BoxKind::Error,
                          "Stampac javlja greske u komunikaciji - proverite kabl!\n\nStatus: 000000000000"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ServiceTest, WriteOnDisplayOpensTheDisplayWindow) {
    QWidget* window = nullptr;
    OnNextModal([&](QWidget* w) {
        window = w;
        PressKey(w, Qt::Key_Escape);
    });
    char key = '2';
    testMenu->FormKeyPress(key);
    EXPECT_EQ(window, disp.get());
    EXPECT_FALSE(disp->isVisible());
    EXPECT_TRUE(Requests().empty());
}

TEST_F(ServiceTest, TheTestMenusRowEightDoesNothing) {
    char key = '8';
    testMenu->FormKeyPress(key);
    testMenu->PanelClick(testMenu->NumberPanel(8));
    testMenu->PanelClick(testMenu->TextPanel(8));
    EXPECT_TRUE(Requests().empty());
    EXPECT_TRUE(dialogs.Boxes().empty());
}

} // namespace
