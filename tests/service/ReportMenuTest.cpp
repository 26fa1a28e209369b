/*
 * Checks the report menu: its captions, the command each entry sends, how failures and refusals
 * are shown, and that the Z report asks before it sends. Entry 3 opens the period window, which
 * the tests answer with typed keys; entry 2 asks a Yes/No question first. Periodic reports and
 * daily closings go out after an identity read, which the expected traffic adds through
 * WithIdentityRead. Failures appear in the menu's own error box and do not escape FormKeyPress.
 */
#include "ServiceFixture.h"

#include "ui/ProgramDialogs.h"
#include "ui/TPanel.h"

#include <QAbstractButton>
#include <QMessageBox>

namespace {

TEST_F(ServiceTest, TheReportMenuNamesItsEntries) {
    EXPECT_EQ(reportMenu->windowTitle(), "Izvestaji");
    const QString captions[] = {"Presek stanja (X)",
                                "Dnevni izvestaj (Z)",
                                "Periodicni izvestaj",
                                "Artikli prodati u danu",
                                "X",
                                "X",
                                "X",
                                "X",
                                "X"};
    // Rows count from 1, so captions[row - 1] is the caption of row; rows 5 to 9 show X.
    for (int row = 1; row <= 9; ++row)
        EXPECT_EQ(reportMenu->TextPanel(row)->Caption(), captions[row - 1]) << "row " << row;
}

// An entry's key, what the period window is answered with (when it opens), what goes out, and
// the printer's refusal when it refuses what it got.
struct ReportCase {
    const char* name;
    char key;
    std::string periodKeys;
    Sends sent;
    std::string refusal;
};

class ReportEntries : public ServiceTest, public ::testing::WithParamInterface<ReportCase> {};

TEST_P(ReportEntries, SendTheirReportCommand) {
    const auto& c = GetParam();
    bool periodAsked = false;
    if (!c.periodKeys.empty())
        OnNextModal([&](QWidget* w) {
            // The modal that opens must be the period window itself.
            periodAsked = w == param.get();
            Press(w, c.periodKeys);
        });
    char key = c.key;
    reportMenu->FormKeyPress(key);

    EXPECT_EQ(periodAsked, !c.periodKeys.empty());
    // The periodic report and the daily closing are kept in the record, which reads the
    // identity first.
    const bool kept = !c.sent.empty() && (c.sent[0].first == 79 ||
                                          (c.sent[0].first == 69 && c.sent[0].second.rfind('0', 0) == 0));
    EXPECT_EQ(Received(), kept ? WithIdentityRead(c.sent) : c.sent);
    if (c.refusal.empty()) {
        EXPECT_TRUE(dialogs.Boxes().empty());
    } else {
        ASSERT_EQ(dialogs.Boxes().size(), 1u);
        EXPECT_EQ(dialogs.Boxes()[0].text.toStdString(), c.refusal);
    }
}

// Dates are not checked before they go out: the printer refuses what is no period.
const char* const NoPeriod = "Komanda 79 - Periodican izvestaj\nGreska 100!\n\nStatus: 210000000030";

INSTANTIATE_TEST_SUITE_P(
    Menu, ReportEntries,
    ::testing::Values(ReportCase{"InterimX", '1', "", {{69, "2"}}, ""},
                      ReportCase{"Periodic", '3', "140306\r150306\r", {{79, "140306,150306"}}, ""},
                      ReportCase{"PeriodicWithEmptyDates", '3', "\r\r", {{79, ","}}, NoPeriod},
                      ReportCase{"PeriodicWithShortDates", '3', "1\r2\r", {{79, "1,2"}}, NoPeriod},
                      ReportCase{"PeriodicCancelledSendsNothing", '3', "1403\x1b", {}, ""},
                      ReportCase{"ArticlesSold", '4', "", {{111, "0"}}, ""}),
    [](const auto& info) { return std::string(info.param.name); });

struct ReportFailure {
    const char* name;
    char key;
    std::string periodKeys;
    const char* title;
};

class ReportFailures : public ServiceTest, public ::testing::WithParamInterface<ReportFailure> {};

TEST_P(ReportFailures, ShowTheFailureInTheMenusOwnErrorBoxWithoutRetrying) {
    const auto& c = GetParam();
    if (!c.periodKeys.empty())
        OnNextModal([&](QWidget* w) { Press(w, c.periodKeys); });
    // The printer has said who it is, so the record reads nothing before the report: the fault
    // meets the report's own command.
    fp->GetIbfm();
    // From here on, only the report's own traffic is counted.
    printer.ClearRequests();
    // Every attempt gets a bad checksum, so the command fails after its retries: one request and
    // Attempts - 1 retries.
    printer.faults().BadChecksum(FPCommand00::Attempts);
    char key = c.key;
    EXPECT_NO_THROW(reportMenu->FormKeyPress(key));

    ASSERT_EQ(dialogs.Boxes().size(), 1u);
    EXPECT_EQ(dialogs.Boxes()[0].kind, BoxKind::Error);
    EXPECT_EQ(dialogs.Boxes()[0].buttons, BoxButtons::Ok);
    EXPECT_EQ(dialogs.Boxes()[0].text.toStdString(),
              std::string(c.title) + "\nStampac vraca nekonzistentne podatke!\n\nStatus: 000000000000");
    EXPECT_EQ(Requests().size(), 1u);
    EXPECT_EQ(printer.Counters().Retries, FPCommand00::Attempts - 1);
}

INSTANTIATE_TEST_SUITE_P(
    Menu, ReportFailures,
    ::testing::Values(ReportFailure{"InterimX", '1', "", "Komanda 69 - Stampa preseka stanja 2"},
                      ReportFailure{"Periodic", '3', "010106\r311206\r", "Komanda 79 - Periodican izvestaj"},
                      ReportFailure{"ArticlesSold", '4', "", "Komanda 111 - Artikli prodati u danu"}),
    [](const auto& info) { return std::string(info.param.name); });

const QString DailyClosingQuestion =
    "Dnevni izvestaj (Z) se trajno upisuje u fiskalnu memoriju i ne moze se ponistiti.\n"
    "Da li zelite da nastavite?";

// An answer of No sends nothing. A second press answered Yes sends 69 with 0A, after the identity
// read.
TEST_F(ServiceTest, TheZReportAsksFirstAndGoesOnlyOnYes) {
    dialogs.QueueAnswer(mrNo);
    char key = '2';
    reportMenu->FormKeyPress(key);
    EXPECT_TRUE(Requests().empty());
    ASSERT_EQ(dialogs.Boxes().size(), 1u);
    EXPECT_EQ(dialogs.Boxes()[0].kind, BoxKind::Confirmation);
    EXPECT_EQ(dialogs.Boxes()[0].buttons, BoxButtons::YesNo);
    EXPECT_EQ(dialogs.Boxes()[0].text, DailyClosingQuestion);

    dialogs.QueueAnswer(mrYes);
    key = '2';
    reportMenu->FormKeyPress(key);
    EXPECT_EQ(Received(), WithIdentityRead({{69, "0A"}}));
    EXPECT_EQ(dialogs.Boxes().size(), 2u);
}

TEST_F(ServiceTest, TheZReportFailureIsShownInTheMenusErrorBoxAfterTheQuestion) {
    // With the identity already read, the bad checksums fall on the closing itself. The question
    // box comes first, then the error box.
    fp->GetIbfm();
    printer.faults().BadChecksum(FPCommand00::Attempts);
    char key = '2';
    EXPECT_NO_THROW(reportMenu->FormKeyPress(key));
    ASSERT_EQ(dialogs.Boxes().size(), 2u);
    EXPECT_EQ(dialogs.Boxes()[1].kind, BoxKind::Error);
    EXPECT_EQ(dialogs.Boxes()[1].text.toStdString(), "Komanda 69 - Zatvaranje dana neuspesno\nStampac vraca "
                                                     "nekonzistentne podatke!\n\nStatus: 000000000000");
}

// On the program's own box: Esc and Enter (No is the default) send nothing, a click on Yes sends.
TEST_F(ServiceTest, TheZReportQuestionOnScreenSendsNothingOnEscOrEnter) {
    // With ProgramDialogs in place, the question is a real QMessageBox, answered below by keys and
    // then by a click on Yes.
    ProgramDialogs onScreen;
    for (int qtKey : {Qt::Key_Escape, Qt::Key_Return}) {
        OnNextModal([&](QWidget* box) { PressKey(box, qtKey); });
        char key = '2';
        reportMenu->FormKeyPress(key);
        EXPECT_TRUE(Requests().empty()) << qtKey;
    }
    OnNextModal([&](QWidget* box) { qobject_cast<QMessageBox*>(box)->button(QMessageBox::Yes)->click(); });
    char key = '2';
    reportMenu->FormKeyPress(key);
    EXPECT_EQ(Received(), WithIdentityRead({{69, "0A"}}));
}

TEST_F(ServiceTest, AReportThePrinterRefusesLeavesTheMenuOpenWithTheRefusalShown) {
    // An open fiscal receipt in the model makes the printer refuse the closing.
    printer.WithModel([](sim::PrinterModel& m) { m.State().Receipt.Open = true; });
    bool openAfterwards = false;
    // No answer is queued, yet the closing still goes out, as the sent 69 shows. The menu must
    // still be visible after the refusal.
    OnNextModal([&](QWidget* w) {
        PressKey(w, Qt::Key_2);
        openAfterwards = reportMenu->isVisible();
        PressKey(w, Qt::Key_Escape);
    });
    reportMenu->ShowModal();

    EXPECT_TRUE(openAfterwards);
    ASSERT_EQ(dialogs.Boxes().size(), 2u);
    EXPECT_EQ(dialogs.Boxes()[0].buttons, BoxButtons::YesNo);
    // General error, not allowed now, a fiscal receipt open; tax groups and IBFM programmed.
    EXPECT_EQ(dialogs.Boxes()[1].text.toStdString(),
              "Komanda 69 - Zatvaranje dana neuspesno\nGreska 100!\n\nStatus: 200208000030");
    EXPECT_EQ(Received(), WithIdentityRead({{69, "0A"}}));
}

TEST_F(ServiceTest, TheReportMenusUnusedRowsDoNothing) {
    // Presses keys 5 to 9 and clicks both panels of each unused row.
    for (int row = 5; row <= 9; ++row) {
        char key = static_cast<char>('0' + row);
        reportMenu->FormKeyPress(key);
        reportMenu->PanelClick(reportMenu->NumberPanel(row));
        reportMenu->PanelClick(reportMenu->TextPanel(row));
    }
    EXPECT_TRUE(Requests().empty());
    EXPECT_TRUE(dialogs.Boxes().empty());
    EXPECT_FALSE(param->isVisible());
}

} // namespace
