/*
 * Tests the window that edits the nine group check boxes and rate fields against the simulated
 * printer. Two helpers read the boxes back as a '1'/'0' mask string and the fields as a list of
 * texts, and LastWrite takes the data of the last request the printer received. Reads go through
 * FormShow or ButtonProcitajClick, writes through ButtonUpisiClick, and the printer side is set up
 * or checked through the simulator's model.
 */
#include "FiscalFixture.h"

namespace {

class PoreziTest : public FiscalTest {
protected:
    // Gives one character per box in index order 0 to 8, so the result compares directly with the
    // mask in the write data and with the simulator's GroupMask.
    std::string Checked() {
        std::string mask;
        for (int k = 0; k < 9; ++k)
            mask += porezi->MaskBox(k)->isChecked() ? '1' : '0';
        return mask;
    }
    std::vector<QString> Rates() {
        std::vector<QString> rates;
        for (int k = 0; k < 9; ++k)
            rates.push_back(porezi->RateEdit(k)->Text());
        return rates;
    }
    // Expects the last request to be command 83 and returns its data, which is the form every
    // write in these tests takes.
    std::string LastWrite() {
        const auto requests = Requests();
        EXPECT_FALSE(requests.empty());
        EXPECT_EQ(requests.back().Command, 83);
        return requests.back().Data;
    }
};

TEST_F(PoreziTest, GroupsCarryTheirLettersInTheirOrder) {
    // The captions must follow this letter order, each letter held as UTF-8 and converted before
    // the comparison.
    const char* const letters[9] = {"А", "Г", "Д", "Ђ", "Е", "Ж", "И", "Ј", "К"};
    for (int k = 0; k < 9; ++k)
        EXPECT_EQ(porezi->RateEdit(k)->Caption(), QString::fromUtf8(letters[k])) << k;
}

TEST_F(PoreziTest, AllEnabledWithRatesZeroAsDesigned) {
    // The write data is 02, the nine-character mask, then the nine rates separated by commas; in
    // the designed state every box is checked and every rate is 0.
    EXPECT_EQ(porezi->WriteData(), "02,111111111,0,0,0,0,0,0,0,0,0");
    porezi->ButtonUpisiClick();
    EXPECT_EQ(LastWrite(), "02,111111111,0,0,0,0,0,0,0,0,0");
    printer.WithModel([](sim::PrinterModel& m) { EXPECT_EQ(m.State().GroupMask, "111111111"); });
    // The question before the write is the only box: a write the printer takes shows nothing.
    ASSERT_EQ(dialogs.Boxes().size(), 1u);
    EXPECT_EQ(dialogs.Boxes()[0].kind, BoxKind::Confirmation);
}

TEST_F(PoreziTest, AShortMaskChecksOnlyItsOnes) {
    // Text typed before the read must be replaced by the printer's value for that field, which
    // here is empty.
    porezi->RateEdit(4)->SetText("typed");
    printer.WithModel([](sim::PrinterModel& m) {
        // A three-character mask covers only the first three groups, and the rest are shown
        // unchecked: "101" gives "101000000".
        m.State().GroupMask = "101";
        m.State().Rates = {"20.00", "10.00", "0.00", "", "", "", "", "", "8.50"};
    });
    porezi->FormShow();
    EXPECT_EQ(Checked(), "101000000");
    EXPECT_EQ(Rates(), (std::vector<QString>{"20.00", "10.00", "0.00", "", "", "", "", "", "8.50"}));
    // Showing the window sends command 83 with no data, then 97, and nothing else.
    const auto requests = Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].Command, 83);
    EXPECT_EQ(requests[0].Data, "");
    EXPECT_EQ(requests[1].Command, 97);
}

TEST_F(PoreziTest, AWriteAfterAFailedReadSendsNoGroupsAndEmptyRates) {
    // Eight spoiled replies fail the read, four per exchange as in the other fiscal tests; the
    // boxes end unchecked and the fields empty, and no message is shown.
    printer.faults().BadChecksum(8);
    porezi->ButtonProcitajClick();
    EXPECT_EQ(Checked(), "000000000");
    EXPECT_EQ(Rates(), std::vector<QString>(9));
    EXPECT_TRUE(messages.empty());
    porezi->ButtonUpisiClick();
    // The state left by the failed read goes out as a mask of zeros followed by nine empty fields.
    EXPECT_EQ(LastWrite(), "02,000000000,,,,,,,,,");
}

TEST_F(PoreziTest, RatesGoAsTypedAndReadBackAsThePrinterHoldsThem) {
    porezi->FormShow();
    for (int k = 0; k < 9; ++k) {
        // Even indexes are checked and each field gets twice its index, so the mask is 101010101
        // and the rates run 0, 2, … 16.
        porezi->MaskBox(k)->setChecked(k % 2 == 0);
        porezi->RateEdit(k)->SetText(QString::number(k * 2));
    }
    porezi->ButtonUpisiClick();
    EXPECT_EQ(LastWrite(), "02,101010101,0,2,4,6,8,10,12,14,16");
    porezi->ButtonProcitajClick();
    EXPECT_EQ(Checked(), "101010101");
    // The typed 10 comes back as 10.00, the form in which the printer holds it.
    EXPECT_EQ(Rates()[5], "10.00");
}

} // namespace
