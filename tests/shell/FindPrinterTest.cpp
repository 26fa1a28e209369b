// "Pronadji stampac" in the port setup dialog, and the port list that follows the ports as they
// come and go, against the simulated printer.
#include "MainWindowFixture.h"
#include "TestPorts.h"

#include "commands/LongWork.h"
#include "shell/P00_comsetup.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTimer>

#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

bool WaitFor(const std::function<bool()>& done, int ms = 3000) {
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

QStringList Items(const QComboBox* combo) {
    QStringList items;
    for (int i = 0; i < combo->count(); ++i)
        items << combo->itemText(i);
    return items;
}

class FindPrinterTest : public MainWindowTest {
protected:
    std::vector<std::string> Boxes(BoxKind kind) {
        std::vector<std::string> texts;
        for (const auto& box : dialogs.Boxes())
            if (box.kind == kind)
                texts.push_back(box.text.toStdString());
        return texts;
    }
    TestPorts folder;
};

TEST_F(FindPrinterTest, FindsThePrinterAtItsRateSelectsBothAndTheLinkCheckThenSucceeds) {
    printer.SetLineRate(9600);
    QString stepSeen;
    OnNextModal([&](QWidget* active) {
        auto* dialog = qobject_cast<TComSetupFrm*>(active);
        ASSERT_NE(dialog, nullptr);
        ASSERT_EQ(dialog->ButtonFind->text(), "Pronadji stampac");
        EXPECT_EQ(dialog->Combo2->currentText(), "19200");
        // The progress window tells the port and the rate under way.
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [&] {
            if (LongWork::Window() && stepSeen.isEmpty())
                stepSeen = LongWork::Window()->LabelStep->text();
        });
        watch.start(0);
        dialog->ButtonFind->click();
        watch.stop();
        EXPECT_EQ(dialog->Combo1->currentText().toStdString(), printer.DevicePath());
        EXPECT_EQ(dialog->Combo2->currentText(), "9600");
        EXPECT_TRUE(dialog->isVisible()) << "OK is left to the technician";
        dialog->Button1->click();
    });
    PressKey(main.get(), Qt::Key_1);

    const std::string device = printer.DevicePath();
    EXPECT_EQ(Boxes(BoxKind::Information).at(0),
              "Stampac je pronadjen na portu " + device +
                  ", 9600 bit/s.\n\nPort i brzina su izabrani; potvrdite sa OK.");
    EXPECT_TRUE(stepSeen.endsWith(" bit/s")) << stepSeen.toStdString();
    EXPECT_EQ(main->ComPortFiskal.BaudRate, 9600);
    EXPECT_EQ(main->ComPortFiskal.Port, device);
    ASSERT_EQ(Boxes(BoxKind::Information).size(), 2u) << "the link check after OK";
    EXPECT_EQ(Boxes(BoxKind::Information).at(1).rfind("Vreme u Stampacu je:\n\n", 0), 0u);
    EXPECT_TRUE(Boxes(BoxKind::Error).empty());
}

TEST_F(FindPrinterTest, StopInTheProgressWindowEndsTheSearchAndChangesNothing) {
    printer.SetLineRate(110); // the last rate: the search would go on for seconds
    TComSetupFrm d;
    d.LoadSettings(main->ComPortFiskal);
    QTimer::singleShot(100, [] {
        if (LongWork::Window())
            LongWork::Window()->ButtonCancel->click();
    });
    QElapsedTimer timer;
    timer.start();
    d.ButtonFindClick();
    EXPECT_LT(timer.elapsed(), 1000);
    EXPECT_EQ(LongWork::Window(), nullptr);
    EXPECT_EQ(d.Combo2->currentText(), "19200");
    EXPECT_EQ(d.Combo1->currentText().toStdString(), printer.DevicePath());
    EXPECT_TRUE(dialogs.Boxes().empty());
}

TEST_F(FindPrinterTest, NothingFoundSaysWhyForEachPortThatCouldNotBeAsked) {
    printer.faults().NakAfter(0);
    TComSetupFrm d;
    d.LoadSettings(main->ComPortFiskal);
    d.Combo1->setEditText("/dev/danovik-no-such-port");
    d.ButtonFindClick();
    const auto warnings = Boxes(BoxKind::Warning);
    ASSERT_EQ(warnings.size(), 1u);
    const std::string& text = warnings[0];
    EXPECT_EQ(text.rfind("Stampac nije pronadjen ni na jednom portu, ni na jednoj brzini.\n\n", 0), 0u)
        << text;
    EXPECT_NE(text.find(printer.DevicePath() + ": nesto drugo odgovara na njemu, ne stampac"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("/dev/danovik-no-such-port: ne postoji ili ne radi"), std::string::npos) << text;
    EXPECT_EQ(d.Combo2->currentText(), "19200");
}

TEST_F(FindPrinterTest, APrinterThatAnswersTooLateIsNotFoundAndTheReasonNamesTheRateItHeard) {
    printer.SetLineRate(19200);
    printer.SetReplyDelay(std::chrono::milliseconds(1700));
    TComSetupFrm d;
    d.LoadSettings(main->ComPortFiskal);
    d.ButtonFindClick();
    const auto warnings = Boxes(BoxKind::Warning);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find(printer.DevicePath() +
                               ": odgovori stizu, ali kasno, posle isteka cekanja; stampac cuje 19200 bit/s"),
              std::string::npos)
        << warnings[0];
    EXPECT_EQ(d.Combo2->currentText(), "19200");
}

TEST_F(FindPrinterTest, APortAnotherProgramHasOpenIsNotAskedAndTheReasonNamesThatProgram) {
    // sleep with the printer's port as its standard input: open, without a lock.
    std::string sleep = "/bin/sleep", seconds = "30";
    char* argv[] = {sleep.data(), seconds.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, printer.DevicePath().c_str(), O_RDWR | O_NOCTTY,
                                     0);
    pid_t holder = -1;
    ASSERT_EQ(posix_spawn(&holder, argv[0], &actions, nullptr, argv, environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    EXPECT_TRUE(WaitFor([&] {
        std::error_code gone;
        return std::filesystem::read_symlink("/proc/" + std::to_string(holder) + "/fd/0", gone) ==
               printer.DevicePath();
    }));
    TComSetupFrm d;
    d.LoadSettings(main->ComPortFiskal);
    const std::string busy = "Port je zauzet: koristi ga program sleep (PID " + std::to_string(holder) +
                             "); zatvorite taj program, pa pokusajte ponovo.";
    EXPECT_EQ(d.LabelAccess->text().toStdString(), busy) << "the setup's own look says the same";
    d.ButtonFindClick();
    kill(holder, SIGTERM);
    waitpid(holder, nullptr, 0);
    const auto warnings = Boxes(BoxKind::Warning);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find(printer.DevicePath() + ": zauzet, drzi ga program sleep (PID " +
                               std::to_string(holder) + ")"),
              std::string::npos)
        << warnings[0];
    EXPECT_TRUE(Requests().empty());
}

TEST_F(FindPrinterTest, APortThatComesOrGoesWhileTheDialogIsOpenJoinsOrLeavesTheList) {
    TComSetupFrm d;
    const QString link = QString::fromStdString(folder.Path() + "/usb-Danovik_Test_Adapter-if00-port0");
    ASSERT_FALSE(Items(d.Combo1).contains(link));
    d.Combo1->setEditText("COM7");

    std::filesystem::create_symlink(printer.DevicePath(), link.toStdString());
    EXPECT_TRUE(WaitFor([&] { return Items(d.Combo1).contains(link); }))
        << Items(d.Combo1).join(' ').toStdString();
    EXPECT_EQ(d.Combo1->currentText(), "COM7") << "what the technician typed stays";

    std::filesystem::remove(link.toStdString());
    EXPECT_TRUE(WaitFor([&] { return !Items(d.Combo1).contains(link); }));
}

TEST(LinkedPorts, AddOnlyDevicesNoNameInTheListStandsFor) {
    char name[] = "/tmp/danovik-links-XXXXXX";
    const std::string folder = mkdtemp(name);
    char other[] = "/tmp/danovik-device-XXXXXX";
    const int fd = mkstemp(other);
    ASSERT_GE(fd, 0);
    close(fd);
    std::filesystem::create_symlink("/dev/null", folder + "/null-link");
    std::filesystem::create_symlink(other, folder + "/other-link");
    const QString f = QString::fromStdString(folder);
    EXPECT_EQ(WithLinkedPorts({"/dev/null", "ttyS0"}, {f}),
              (QStringList{"/dev/null", "ttyS0", f + "/other-link"}));
    EXPECT_EQ(WithLinkedPorts({"ttyS0"}, {"/dev"}), QStringList{"ttyS0"}) << "/dev adds nothing";
    std::filesystem::remove_all(folder);
    unlink(other);
}

} // namespace
