/*
 * Tests the question that guards writes to fiscal memory from the tax rates and IBFM windows: No
 * sends nothing, Yes sends the write, and the question lists what the printer holds beside what
 * goes. TaxRatesQuestionTest checks how the rates question marks changed, unchanged and disabled
 * groups, and how a failed read or a write leaves it with no old values. IbfmQuestionTest checks
 * the held-number line for a stored, empty or unread IBFM. Each test queues its answer on the
 * recording dialogs before clicking write.
 */
#include "FiscalFixture.h"

#include "windowbase/PermanentRecord.h"

namespace {

// The two writes that add a record to the fiscal memory from their own windows: each asks first,
// No sends nothing, Yes sends the write.
enum class Write { TaxRates, Ibfm };

struct AskCase {
    const char* name;
    Write write;
    int command; // the write's first command
};

class PermanentWrite : public FiscalTest, public ::testing::WithParamInterface<AskCase> {
protected:
    // Opens the window as the technician would, changes one value, and asks to write.
    void OpenChangeAndWrite() {
        // Requests are cleared after FormShow, so the opening reads are not counted and Requests()
        // holds only what the write button sent.
        if (GetParam().write == Write::TaxRates) {
            porezi->FormShow();
            porezi->RateEdit(1)->SetText("8.00");
            printer.ClearRequests();
            porezi->ButtonUpisiClick();
        } else {
            ibfm->FormShow();
            ibfm->LEditIbfm->SetText("987654");
            printer.ClearRequests();
            ibfm->ButtonUpisiClick();
        }
    }
};

TEST_P(PermanentWrite, NoSendsNothingAndYesWrites) {
    printer.WithModel([](sim::PrinterModel& m) {
        // Gives the printer a stored IBFM so the question has a held number to show.
        m.State().Ibfm = "\xC0\xC3"
                         "001234";
    });
    // The first round answers No; the second, after clearing the boxes, answers Yes and must reach
    // the printer.
    dialogs.QueueAnswer(mrNo);
    OpenChangeAndWrite();
    ASSERT_EQ(dialogs.Boxes().size(), 1u);
    EXPECT_EQ(dialogs.Boxes()[0].kind, BoxKind::Confirmation);
    EXPECT_EQ(dialogs.Boxes()[0].buttons, BoxButtons::YesNo);
    EXPECT_TRUE(dialogs.Boxes()[0].text.contains("ne moze se ponistiti"))
        << dialogs.Boxes()[0].text.toStdString();
    EXPECT_TRUE(Requests().empty());

    // Clears the boxes so box 0 of the second round is that round's own question.
    dialogs.Clear();
    dialogs.QueueAnswer(mrYes);
    OpenChangeAndWrite();
    ASSERT_FALSE(dialogs.Boxes().empty());
    EXPECT_EQ(dialogs.Boxes()[0].kind, BoxKind::Confirmation);
    // The record reads the printer's identity (90) first where the window has not read it.
    const size_t write = !Requests().empty() && Requests()[0].Command == 90 ? 1 : 0;
    ASSERT_GT(Requests().size(), write);
    EXPECT_EQ(Requests()[write].Command, GetParam().command);
    // The write must carry data; an empty send would not count as the write.
    EXPECT_NE(Requests()[write].Data, "");
}

INSTANTIATE_TEST_SUITE_P(Windows, PermanentWrite,
                         ::testing::Values(AskCase{"TaxRates", Write::TaxRates, 83},
                                           AskCase{"Ibfm", Write::Ibfm, 91}),
                         [](const auto& info) { return std::string(info.param.name); });

class TaxRatesQuestionTest : public FiscalTest {
protected:
    void SetUp() override {
        FiscalTest::SetUp();
        printer.WithModel([](sim::PrinterModel& m) {
            // Only the first two groups are enabled, so the question below can show an enabled
            // group, a changed rate and disabled groups side by side.
            m.State().GroupMask = "110000000";
            m.State().Rates = {"20.00", "10.00", "0.00", "0.00", "0.00", "0.00", "0.00", "0.00", "0.00"};
        });
    }
    // Queues one answer, clicks write and returns the first box's text, the question; if no box
    // appeared the test is marked failed and an empty QString comes back.
    QString AskedWith(int answer) {
        dialogs.Clear();
        dialogs.QueueAnswer(answer);
        porezi->ButtonUpisiClick();
        EXPECT_FALSE(dialogs.Boxes().empty());
        return dialogs.Boxes().empty() ? QString() : dialogs.Boxes()[0].text;
    }
};

TEST_F(TaxRatesQuestionTest, ShowsWhatWasReadBesideWhatGoesAndMarksTheUnchanged) {
    porezi->FormShow();
    porezi->RateEdit(1)->SetText("8.00");
    porezi->MaskBox(2)->setChecked(true);
    // Rate 1 goes from 10.00 to 8.00 and group 2 is enabled at the same rate, so both lines carry
    // an arrow, while group 0 and a still disabled group are marked bez izmene.
    const QString text = AskedWith(mrNo);
    EXPECT_TRUE(text.contains(QString::fromUtf8("А: 20.00 (bez izmene)\n"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QString::fromUtf8("Г: 10.00 -> 8.00\n"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QString::fromUtf8("Д: 0.00, iskljucena -> 0.00\n"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QString::fromUtf8("К: 0.00, iskljucena (bez izmene)\n"))) << text.toStdString();
    EXPECT_FALSE(text.contains("Nista se ne menja"));
    EXPECT_TRUE(text.endsWith("Da li zelite da upisete poreske stope?"));
}

TEST_F(TaxRatesQuestionTest, SaysWhenNothingChangesAndWhenNothingWasRead) {
    porezi->FormShow();
    // Writing with nothing changed still asks, and the question warns that the write uses up a
    // record all the same.
    EXPECT_TRUE(AskedWith(mrNo).contains("Nista se ne menja, a upis ipak trosi jedan zapis."));

    // A failed read leaves no old values to show: only what goes.
    printer.faults().BadChecksum(8);
    // A reread that fails drops the old values read on opening instead of keeping them.
    porezi->ButtonProcitajClick();
    porezi->RateEdit(0)->SetText("20.00");
    const QString text = AskedWith(mrNo);
    EXPECT_TRUE(text.contains("Stare stope nisu procitane; upisuje se:\n")) << text.toStdString();
    // With no old values each group is listed once with what goes, and no line carries an arrow.
    EXPECT_TRUE(text.contains(QString::fromUtf8("А: 20.00, iskljucena\n"))) << text.toStdString();
    EXPECT_FALSE(text.contains("->"));
}

TEST_F(TaxRatesQuestionTest, AfterAWriteTheOldReadingIsNoLongerShown) {
    porezi->FormShow();
    porezi->RateEdit(1)->SetText("8.00");
    // A Yes sends 83; afterwards the question has no old values until the next read, which then
    // shows 8.00 as unchanged.
    AskedWith(mrYes);
    EXPECT_EQ(Requests().back().Command, 83);
    EXPECT_TRUE(AskedWith(mrNo).contains("Stare stope nisu procitane"));
    porezi->ButtonProcitajClick();
    EXPECT_TRUE(AskedWith(mrNo).contains(QString::fromUtf8("Г: 8.00 (bez izmene)")));
}

struct IbfmQuestionCase {
    const char* name;
    std::string stored; // the printer's IBFM field
    bool readFails;
    const char* held; // the line that says what the printer holds
};

void PrintTo(const IbfmQuestionCase& c, std::ostream* out) {
    *out << c.name;
}

class IbfmQuestionTest : public FiscalTest, public ::testing::WithParamInterface<IbfmQuestionCase> {};

TEST_P(IbfmQuestionTest, ShowsTheHeldNumberBesideTheNewOne) {
    const auto& c = GetParam();
    // The model's IBFM is set before opening so that FormShow reads it.
    printer.WithModel([&](sim::PrinterModel& m) { m.State().Ibfm = c.stored; });
    // A failed read leaves the window with no held number, which the question shows as nije
    // procitan.
    if (c.readFails)
        printer.faults().BadChecksum(4);
    ibfm->FormShow();
    ibfm->LEditIbfm->SetText("987654");
    dialogs.QueueAnswer(mrNo);
    ibfm->ButtonUpisiClick();
    ASSERT_EQ(dialogs.Boxes().size(), 1u);
    // The new number is shown with the Latin AG before the six typed digits, whatever the held
    // line says.
    EXPECT_EQ(
        dialogs.Boxes()[0].text.toStdString(),
        std::string("IBFM (broj fiskalne memorije) se upisuje u fiskalnu memoriju printera.\nSada: ") +
            c.held +
            "\nNovo: AG987654\n\nUpis je trajan i ne moze se ponistiti, a broj takvih zapisa u fiskalnoj "
            "memoriji je ogranicen.\nDa li zelite da upisete IBFM?");
}

INSTANTIATE_TEST_SUITE_P(Readings, IbfmQuestionTest,
                         ::testing::Values(IbfmQuestionCase{"Held",
                                                            "\xC0\xC3"
                                                            "001234",
                                                            false, "AG001234"},
                                           IbfmQuestionCase{"NeverWritten", "", false, "nije zadat"},
                                           IbfmQuestionCase{"ReadFailed",
                                                            "\xC0\xC3"
                                                            "001234",
                                                            true, "nije procitan"}),
                         [](const auto& info) { return std::string(info.param.name); });

// No answer is queued for the first click, so that write goes through; the second question,
// answered No, must show the number just written as held, not the one read on opening.
TEST_F(FiscalTest, AWrittenIbfmIsWhatTheNextQuestionShowsAsHeld) {
    ibfm->FormShow();
    ibfm->LEditIbfm->SetText("135790");
    ibfm->ButtonUpisiClick();
    dialogs.Clear();
    ibfm->LEditIbfm->SetText("246801");
    dialogs.QueueAnswer(mrNo);
    ibfm->ButtonUpisiClick();
    ASSERT_EQ(dialogs.Boxes().size(), 1u);
    EXPECT_TRUE(dialogs.Boxes()[0].text.contains("Sada: AG135790\nNovo: AG246801"))
        << dialogs.Boxes()[0].text.toStdString();
}

} // namespace
