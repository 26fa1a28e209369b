/*
 * Checks, against the simulated printer behind CommandsTest, that each command method listed in
 * Catalogue sends exactly one request with its own command number and data, and that its failures
 * begin with the command's title. A parameterised table drives those per-command checks. The
 * remaining tests show what a failure does to the program: a lost link or a silent printer sets
 * Application::Terminated, while inconsistent replies and port errors do not. Paper out prompts
 * through the message window and repeats the same request until it is answered or left. One test
 * swaps the link's wait hook to show that a second exchange is refused while one waits.
 */
#include "CommandsFixture.h"

#include "base/Exception.h"
#include "link/LineWait.h"
#include "ui/EventPump.h"

#include <functional>

namespace {

// One row per command method: call invokes it on the form, command and data are what the printer
// must receive, and title is the heading that prefixes any failure message raised by that method.
struct CatalogueCase {
    const char* name;
    std::function<void(TFormFP&)> call;
    int command;
    std::string data;
    std::string title;
};

// The data column shows the format each method builds; FeedReceiptPaper and FeedJournalPaper both
// send 44 and differ only in "1,1" against "1,2". OpenFiscalReceipt's title has extra lines after
// its heading, and they appear whole in its failure text.
const CatalogueCase Catalogue[] = {
    {"OpenFiscalReceipt", [](TFormFP& f) { f.OpenFiscalReceipt(); }, 48, "1;7394,1",
     "Komanda 48 - Otvaranje racuna\n\nVerovatno u stampacu sifra kasira NIJE '7394'!\n\n"
     "Pozovite servisera da uradi reset i vrati sifru na '7394'!\n"},
    {"CloseFiscalReceipt", [](TFormFP& f) { f.CloseFiscalReceipt(); }, 56, "",
     "Komanda 56 - Zatvaranje racuna"},
    {"CloseNonFiscalReceipt", [](TFormFP& f) { f.CloseNonFiscalReceipt(); }, 39, "",
     "Komanda 39 - Zatvaranje nefiskalnog racuna"},
    {"ReadDiagnostic", [](TFormFP& f) { f.ReadDiagnostic(); }, 90, "1", "Komanda 90"},
    {"ReadTaxNumber", [](TFormFP& f) { f.ReadTaxNumber(); }, 99, "", "Komanda 99"},
    {"ReadDateTime", [](TFormFP& f) { f.ReadDateTime(); }, 62, "", "Komanda 62"},
    {"FeedReceiptPaper", [](TFormFP& f) { f.FeedReceiptPaper(); }, 44, "1,1",
     "Komanda 44 - Pomeranje BON papira"},
    {"FeedJournalPaper", [](TFormFP& f) { f.FeedJournalPaper(); }, 44, "1,2",
     "Komanda 44 - Pomeranje ZURNAL papira"},
    {"CutPaper", [](TFormFP& f) { f.CutPaper(); }, 45, "", "Komanda 45 - Secenje papira"},
    {"OpenDrawer", [](TFormFP& f) { f.OpenDrawer(); }, 106, "50", "Komanda 106 - Otvaranje fioke"},
    {"DisplayUpperLine", [](TFormFP& f) { f.DisplayUpperLine("Gore 12"); }, 47, "Gore 12",
     "Komanda 47 - Display gore"},
    {"DisplayLowerLine", [](TFormFP& f) { f.DisplayLowerLine("ABC"); }, 35, "ABC",
     "Komanda 47 - Display dole"},
    {"ReadReceiptStatus", [](TFormFP& f) { f.ReadReceiptStatus(); }, 76, "T", "Komanda 76"},
    {"ReadReceiptInfo", [](TFormFP& f) { f.ReadReceiptInfo(); }, 103, "", "Komanda 103"},
    {"CloseDay", [](TFormFP& f) { f.CloseDay(); }, 69, "0A", "Komanda 69 - Zatvaranje dana neuspesno"},
    {"PrintDailyReport", [](TFormFP& f) { f.PrintDailyReport("2"); }, 69, "2",
     "Komanda 69 - Stampa preseka stanja 2"},
    {"ChangeArticle", [](TFormFP& f) { f.ChangeArticle("D5"); }, 107, "D5", "Komanda 107 - Izmena artikla"},
    {"PrintArticlesSold", [](TFormFP& f) { f.PrintArticlesSold('0'); }, 111, "0",
     "Komanda 111 - Artikli prodati u danu"},
    {"RunDiagnostics", [](TFormFP& f) { f.RunDiagnostics(); }, 71, "", "Komanda 71 - Diagnostika stampaca"},
    {"PrintPeriodicReport", [](TFormFP& f) { f.PrintPeriodicReport("010106", "311206"); }, 79,
     "010106,311206", "Komanda 79 - Periodican izvestaj"},
    {"ReadArticleInfo", [](TFormFP& f) { f.ReadArticleInfo(); }, 107, "I", "Komanda 107I"},
};

// Lets gtest name a failing case by its name field, since the std::function member has no printer
// of its own.
void PrintTo(const CatalogueCase& c, std::ostream* os) {
    *os << c.name;
}

class CommandCatalogue : public CommandsTest, public ::testing::WithParamInterface<CatalogueCase> {};

// Each case is run twice: first against a healthy printer to check what goes out, then with
// corrupted replies to check the failure text.
TEST_P(CommandCatalogue, SendsItsCommandAndDataAndNamesItsTitleOnFailure) {
    const auto& c = GetParam();
    try {
        c.call(*fp); // some are refused by a printer in its first state; what went out matters here
    } catch (const Exception&) {
    }
    // Requests come from the simulated printer, so they count what actually reached the line;
    // exactly one means the first call made no repeat, even when the printer refused it.
    auto requests = Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].Command, c.command);
    EXPECT_EQ(requests[0].Data, c.data);
    // The form's own LastCommand and LastData must match what the printer saw.
    EXPECT_EQ(fp->LastCommand, c.command);
    EXPECT_EQ(fp->LastData, c.data);

    // Four replies with a bad checksum: inconsistent data, which does not end the program.
    printer.faults().BadChecksum(4);
    // The fault has to be set before this second call; without it the call may succeed and the
    // test would reach FAIL.
    try {
        c.call(*fp);
        FAIL() << "no failure raised";
    } catch (const Exception& e) {
        // The expected text is the row's title, a newline, the inconsistent-data text, and a
        // status field of twelve zeros.
        EXPECT_EQ(e.Message(), c.title + "\nStampac vraca nekonzistentne podatke!\n\nStatus: 000000000000");
    }
    // Inconsistent data reaches only the caller as an exception: the program is not ended, and no
    // message window or dialog is shown.
    EXPECT_FALSE(Application::Terminated());
    EXPECT_TRUE(messages.empty());
    EXPECT_TRUE(dialogs.Boxes().empty());
}

// The name generator turns each row's name into the test's suffix, such as
// Every/CommandCatalogue.CutPaper/0.
INSTANTIATE_TEST_SUITE_P(Every, CommandCatalogue, ::testing::ValuesIn(Catalogue),
                         [](const auto& info) { return std::string(info.param.name); });

// NakAfter(0) refuses every frame from the first. That counts as a link failure: the program is
// asked to end, and the caller still gets the cable text under the command's title.
TEST_F(CommandsTest, ALostLinkAsksTheProgramToEndAndStillRaises) {
    printer.faults().NakAfter(0);
    try {
        fp->FeedReceiptPaper();
        FAIL() << "no failure raised";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(),
                  "Komanda 44 - Pomeranje BON papira\nStampac javlja greske u komunikaciji - proverite "
                  "kabl!\n\nStatus: 000000000000");
    }
    EXPECT_TRUE(Application::Terminated());
}

// Opening a path with no device behind it fails in TComPort. Its message passes through with no
// command title in front, and the program keeps running.
TEST_F(CommandsTest, APortErrorPassesUnchangedWithoutEndingTheProgram) {
    port.Port = "/dev/danovik-no-such-port";
    try {
        fp->CutPaper();
        FAIL() << "no failure raised";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "Unable to open com port (win error code: 2)\n"
                               "/dev/danovik-no-such-port: No such file or directory");
    }
    EXPECT_FALSE(Application::Terminated());
}

// PaperOut(3) answers three times with paper out. The fixture's timer clicks OK on each prompt, so
// the fourth request (the same 44 with "1,2") succeeds with result 0.
TEST_F(CommandsTest, PaperOutPromptsOncePerReplyAndRepeatsTheSameCommand) {
    printer.faults().PaperOut(3);
    fp->FeedJournalPaper();
    EXPECT_EQ(messages, std::vector<std::string>(3, PaperPrompt));
    const auto requests = Requests();
    ASSERT_EQ(requests.size(), 4u);
    for (const auto& r : requests) {
        EXPECT_EQ(r.Command, 44);
        EXPECT_EQ(r.Data, "1,2");
    }
    EXPECT_EQ(fp->Record().ResultCode(), 0);
}

// The technician without a paper roll can leave the prompt: Esc or its close box end the
// repeats, and the command fails with its paper-out text like any other failure.
struct LeaveCase {
    const char* name;
    std::function<void(TFormMsg*)> leave;
};

class PaperPromptLeft : public CommandsTest, public ::testing::WithParamInterface<LeaveCase> {};

// The fixture's answering timer is stopped so this test's timer answers instead. PaperOut(10)
// outlasts the three prompts, so only leaving the prompt can end the repeats.
TEST_P(PaperPromptLeft, OnTheThirdPromptFailsWithThePaperOutTextAfterThreeRequests) {
    printer.faults().PaperOut(10);
    answering.stop();
    int prompts = 0;
    QTimer answer;
    answer.setInterval(5);
    // The timer acts once per showing. It skips while the window is hidden and when
    // showCounter.shows still equals the prompts already handled, because the reused window can
    // show again without an event in between.
    QObject::connect(&answer, &QTimer::timeout, [&] {
        if (!msg->isVisible() || showCounter.shows == prompts)
            return;
        prompts = showCounter.shows;
        EXPECT_EQ(msg->LabelMsg->text(), PaperPrompt);
        // Prompts 1 and 2 are answered with OK and each causes a repeat; leaving the third one
        // stops at three requests in all.
        if (prompts < 3)
            msg->Button1->click();
        else
            GetParam().leave(msg.get());
    });
    answer.start();
    try {
        fp->FeedReceiptPaper();
        FAIL() << "no failure raised";
    } catch (const Exception& e) {
        // The failure text is the title followed by the record's ErrorText, which starts with the
        // paper-out text and a status field.
        EXPECT_EQ(e.Message(), "Komanda 44 - Pomeranje BON papira\n" + fp->Record().ErrorText());
        EXPECT_EQ(e.Message().rfind("Komanda 44 - Pomeranje BON papira\nNema BON papira!\n\nStatus: ", 0),
                  0u);
    }
    EXPECT_EQ(prompts, 3);
    EXPECT_EQ(Requests().size(), 3u);
    EXPECT_EQ(fp->Record().ResultCode(), FpResult::NoReceiptPaper);
    EXPECT_FALSE(msg->isVisible());
    EXPECT_FALSE(Application::Terminated());
}

INSTANTIATE_TEST_SUITE_P(Ways, PaperPromptLeft,
                         ::testing::Values(LeaveCase{"Esc", [](TFormMsg* m) { PressKey(m, Qt::Key_Escape); }},
                                           LeaveCase{"CloseBox", [](TFormMsg* m) { m->close(); }}),
                         [](const auto& info) { return std::string(info.param.name); });

// OnNextModal runs the callback inside the modal loop; Esc must leave the window open, and the OK
// click is then what ends ShowMsg.
TEST_F(CommandsTest, EscOnAnOrdinaryMessageDoesNotCloseIt) {
    answering.stop();
    bool openAfterEsc = false;
    OnNextModal([&](QWidget* w) {
        PressKey(w, Qt::Key_Escape);
        openAfterEsc = msg->isVisible();
        msg->Button1->click();
    });
    msg->ShowMsg("Komanda 90\nGreska 100!");
    EXPECT_TRUE(openAfterEsc);
}

// Events are handled while an exchange waits; one that tries to send meanwhile is refused, and
// the exchange under way ends as it would have.
std::string refusedDuringWait;
// Installed as the wait hook, it runs while ReadDateTime waits. Only its first call tries a send.
// It stores "sent" if SendCommand went through, otherwise the exception's message.
void SendFromTheWait() {
    if (!refusedDuringWait.empty())
        return;
    try {
        FormFP->Record().SendCommand(90, "1");
        refusedDuringWait = "sent";
    } catch (const Exception& e) {
        refusedDuringWait = e.Message();
    }
}

TEST_F(CommandsTest, NoSecondExchangeStartsWhileOneWaits) {
    // Slow enough for the line to wait; the port is set to the same rate, as a real line would be.
    printer.SetBaudRate(1200);
    // At 1200 baud the exchange waits long enough for the hook to be called.
    port.BaudRate = 1200;
    refusedDuringWait.clear();
    LinkSession& link = fp->Session();
    // The program's own hook is saved and put back after ReadDateTime, so that only this one
    // exchange uses SendFromTheWait.
    const LineWait::Hook program = link.WaitHook();
    EXPECT_EQ(program, &EventPump::DuringWait);
    link.SetWaitHook(&SendFromTheWait);
    fp->ReadDateTime();
    link.SetWaitHook(program);

    EXPECT_EQ(refusedDuringWait, "An exchange with the printer is already under way.");
    // Only the 62 reached the printer, and the exchange under way still ended with Ok.
    EXPECT_EQ(Received(), (Sends{{62, ""}}));
    EXPECT_EQ(fp->Record().ResultCode(), FpResult::Ok);
}

// The first reply is paper out, and its prompt is answered once. The repeat then gets no answer,
// and that silence ends the program with the no-answer text.
TEST_F(CommandsTest, PaperOutThenNoAnswerEndsTheProgramWithTheFailure) {
    printer.faults().PaperOut(1);
    printer.faults().SilentAfter(1);
    try {
        fp->CutPaper();
        FAIL() << "no failure raised";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "Komanda 45 - Secenje papira\nStampac se ne javlja - proverite stampac i "
                               "kabl!\n\nStatus: 000000000000");
    }
    EXPECT_EQ(messages.size(), 1u);
    EXPECT_TRUE(Application::Terminated());
}

// Once the program has been asked to end, paper out is raised at once: one request and no message
// window.
TEST_F(CommandsTest, AfterTheEndRequestPaperOutIsRaisedWithoutPromptOrRepeat) {
    Application::Terminate();
    printer.faults().PaperOut(3);
    try {
        fp->FeedReceiptPaper();
        FAIL() << "no failure raised";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message().rfind("Komanda 44 - Pomeranje BON papira\nNema BON papira!\n\nStatus: ", 0), 0u)
            << e.Message();
    }
    EXPECT_EQ(Requests().size(), 1u);
    EXPECT_TRUE(messages.empty());
}

// With the display unplugged in the model, command 47 fails with the display text and a status
// starting "28". CloseFiscalReceipt with no open receipt then gets result 100. Neither failure
// prompts, so two requests in all.
TEST_F(CommandsTest, GeneralErrorsAreRaisedWithoutPrompt) {
    printer.WithModel([](sim::PrinterModel& m) { m.State().DisplayConnected = false; });
    try {
        fp->DisplayUpperLine("x");
        FAIL() << "no failure raised";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message().rfind(
                      "Komanda 47 - Display gore\nPovezite Display za kupca sa Stampacem!\n\nStatus: 28", 0),
                  0u)
            << e.Message();
    }
    // No open receipt to close: the printer refuses with its general error.
    printer.WithModel([](sim::PrinterModel& m) { m.State().DisplayConnected = true; });
    EXPECT_THROW(fp->CloseFiscalReceipt(), Exception);
    EXPECT_EQ(fp->Record().ResultCode(), 100);
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(Requests().size(), 2u);
    EXPECT_FALSE(Application::Terminated());
}

} // namespace
