/*
 * Tests the fiscalization window over the simulated printer: what opening it reads and shows, the
 * question that guards fiscalizing, and the boxes that report success or refusal. Each test checks
 * the commands the printer received through Received() or Requests(), and the boxes through the
 * recording dialogs. A fixed host time set in SetUp makes the shown time predictable.
 */
#include "FiscalFixture.h"

#include "ui/ProgramDialogs.h"

namespace {

// The fiscal-memory number's prefix as the printer stores it: Cyrillic "AG" in Windows-1251.
const std::string AG = "\xC0\xC3";

class FiskalizacijaTest : public FiscalTest {
protected:
    void SetUp() override {
        FiscalTest::SetUp();
        // Fixes the host time the tests run under; the opening test expects it back as "14.03.2006
        // 9:05:00", with no leading zero on the hour.
        hostTime = LocalTime(2006, 3, 14, 9, 5, 0);
    }
};

TEST_F(FiskalizacijaTest, OpeningShowsWhatThePrinterHoldsReadOnly) {
    printer.WithModel([](sim::PrinterModel& m) {
        // The '1's at positions 0, 1 and 8 are the groups the loop below expects checked (k < 2 or
        // k == 8).
        m.State().GroupMask = "110000001";
        // Nine rates, one per group; only the last, 5.00, is checked by value below, and every
        // edit must be read-only whatever it holds.
        m.State().Rates = {"20.00", "10.00", "", "", "", "", "", "", "5.00"};
    });
    fiskalizacija->FormShow();
    EXPECT_EQ(fiskalizacija->LEditVreme->Text(), "14.03.2006 9:05:00");
    EXPECT_EQ(fiskalizacija->LEditPib->Text(), "100234567");
    EXPECT_EQ(fiskalizacija->LEditIbfm->Text(), QString::fromUtf8("АГ001234"));
    for (int k = 0; k < 9; ++k) {
        EXPECT_EQ(fiskalizacija->MaskBox(k)->isChecked(), k < 2 || k == 8) << k;
        EXPECT_FALSE(fiskalizacija->MaskBox(k)->isEnabled());
        EXPECT_TRUE(fiskalizacija->RateEdit(k)->ReadOnly());
    }
    EXPECT_EQ(fiskalizacija->RateEdit(8)->Text(), "5.00");
    EXPECT_TRUE(fiskalizacija->LEditVreme->ReadOnly());
    EXPECT_TRUE(fiskalizacija->LEditPib->ReadOnly());
    EXPECT_TRUE(fiskalizacija->LEditIbfm->ReadOnly());
    // Opening sends exactly these five reads in this order, so no write goes out just by showing
    // the window.
    EXPECT_EQ(Received(), (Sends{{62, ""}, {99, ""}, {90, "1"}, {83, ""}, {97, ""}}));
}

TEST_F(FiskalizacijaTest, APrinterThatFailsOnOpeningShowsThreeMessagesInOrderAndEmptyGroups) {
    // Makes the printer's replies fail their checksum, so the first three reads each put up a
    // message, and the window still opens with time "0:00:00", an empty PIB and no groups or
    // rates.
    printer.faults().BadChecksum(4 * 5);
    fiskalizacija->FormShow();
    const std::string failure = "\nStampac vraca nekonzistentne podatke!\n\nStatus: 000000000000";
    EXPECT_EQ(messages, (std::vector<std::string>{"Komanda 62" + failure, "Komanda 99" + failure,
                                                  "Komanda 90" + failure}));
    EXPECT_EQ(fiskalizacija->LEditVreme->Text(), "0:00:00");
    EXPECT_EQ(fiskalizacija->LEditPib->Text(), "");
    for (int k = 0; k < 9; ++k) {
        EXPECT_FALSE(fiskalizacija->MaskBox(k)->isChecked()) << k;
        EXPECT_EQ(fiskalizacija->RateEdit(k)->Text(), "") << k;
    }
}

// Answering No leaves the printer untouched: no request at all, and the only box is the Yes/No
// question.
TEST_F(FiskalizacijaTest, NoSendsNothing) {
    dialogs.QueueAnswer(mrNo);
    fiskalizacija->Button1Click();
    EXPECT_TRUE(Requests().empty());
    ASSERT_EQ(dialogs.Boxes().size(), 1u);
    EXPECT_EQ(dialogs.Boxes()[0].kind, BoxKind::Confirmation);
    EXPECT_EQ(dialogs.Boxes()[0].buttons, BoxButtons::YesNo);
    EXPECT_EQ(dialogs.Boxes()[0].text,
              "Da li zelite da fiskalizujete printer?\n"
              "Fiskalizacija se trajno upisuje u fiskalnu memoriju i ne moze se ponistiti.");
}

TEST_F(FiskalizacijaTest, EscOrEnterOnTheQuestionOnScreenSendNothing) {
    // With onScreen in scope the question is a real modal widget, which OnNextModal receives to
    // press the key in; both Escape and Return must count as not fiscalizing.
    ProgramDialogs onScreen;
    for (int qtKey : {Qt::Key_Escape, Qt::Key_Return}) {
        OnNextModal([&](QWidget* box) { PressKey(box, qtKey); });
        fiskalizacija->Button1Click();
        EXPECT_TRUE(Requests().empty()) << qtKey;
    }
    printer.WithModel([](sim::PrinterModel& m) { EXPECT_FALSE(m.State().Fiscalized); });
}

TEST_F(FiskalizacijaTest, SendsField4OfTheDiagnosticReplyUnchangedAndReportsSuccess) {
    // No answer is queued, so the question goes through: box 0 is the question and box 1 the
    // result.
    fiskalizacija->Button1Click();
    // Field 4 of the 90 reply, the stored IBFM with its prefix bytes, goes out byte for byte as
    // command 72's data.
    EXPECT_EQ(Received(), (Sends{{90, ""}, {72, AG + "001234"}}));
    ASSERT_EQ(dialogs.Boxes().size(), 2u);
    EXPECT_EQ(dialogs.Boxes()[1].kind, BoxKind::Information);
    EXPECT_EQ(dialogs.Boxes()[1].buttons, BoxButtons::Ok);
    EXPECT_EQ(dialogs.Boxes()[1].text, "Printer je Uspesno Fiskalizovan!\nSrecan Rad!");
    // Reads the identity again so the test checks the printer's own report, not only the box.
    FormFP->Record().SendCommand(90, "");
    EXPECT_EQ(FormFP->Record().StatusBit(5, 3), 1) << "the printer reports itself fiscalized";
    EXPECT_EQ(FormFP->Record().ReplyField(3), "1");
}

TEST_F(FiskalizacijaTest, ARefusalShowsTheFailureWithItsErrorText) {
    // An already fiscalized printer refuses 72; the box puts the window's failure line, a space,
    // and the printer's error text together.
    printer.WithModel([](sim::PrinterModel& m) { m.State().Fiscalized = true; });
    fiskalizacija->Button1Click();
    ASSERT_EQ(dialogs.Boxes().size(), 2u);
    EXPECT_EQ(dialogs.Boxes()[1].kind, BoxKind::Error);
    EXPECT_EQ(dialogs.Boxes()[1].buttons, BoxButtons::Ok);
    EXPECT_EQ(dialogs.Boxes()[1].text, "Neuspesna Fiskalizacija Greska 100!\n\nStatus: 200200000038");
}

TEST_F(FiskalizacijaTest, WithoutAnAnswerTo90Command72GoesWithEmptyData) {
    // Fails the window's own 90 read, so 72 goes out with empty data and the printer refuses it,
    // staying unfiscalized.
    printer.faults().BadChecksum(4);
    fiskalizacija->Button1Click();
    // The window's read went unanswered, so the record reads the identity for its row once more.
    EXPECT_EQ(Received(), (Sends{{90, ""}, {90, ""}, {72, ""}}));
    ASSERT_EQ(dialogs.Boxes().size(), 2u);
    EXPECT_EQ(dialogs.Boxes()[1].text, "Neuspesna Fiskalizacija Greska 100!\n\nStatus: 200200000030");
    printer.WithModel([](sim::PrinterModel& m) { EXPECT_FALSE(m.State().Fiscalized); });
}

TEST_F(FiskalizacijaTest, OdustaniClosesWithCancel) {
    // Clicking the cancel button while the window is modal ends ShowModal with mrCancel and puts
    // up no box.
    OnNextModal([&](QWidget*) { fiskalizacija->Button2->click(); });
    EXPECT_EQ(fiskalizacija->ShowModal(), mrCancel);
    EXPECT_TRUE(dialogs.Boxes().empty());
}

} // namespace
