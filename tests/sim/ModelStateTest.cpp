// What the printer remembers between commands.
#include "ModelFixture.h"

#include <gtest/gtest.h>

namespace {

using simtest::ModelTest;
namespace status = sim::status;

// Returns field index of a comma-separated reply, or an empty string when there are fewer fields.
// Field("a,b,c", 1) gives "b", and Field("a", 3) gives "".
std::string Field(const std::string& reply, std::size_t index) {
    std::size_t start = 0;
    for (std::size_t i = 0; i < index; ++i) {
        start = reply.find(',', start);
        if (start == std::string::npos)
            return {};
        // Steps past the comma, so start points at the first character of the next field.
        ++start;
    }
    // For the last field, find returns npos, and npos minus start is large enough that substr
    // takes the rest of the string.
    return reply.substr(start, reply.find(',', start) - start);
}

TEST_F(ModelTest, WrittenTaxNumberReadsBack) {
    Ok(98, "987654321");
    EXPECT_EQ(Ok(99), "987654321");
}

TEST_F(ModelTest, WrittenHeaderLineReadsBackAndAnEmptyWriteClearsIt) {
    // The first character picks the line and the rest is stored verbatim, so the quotes and comma
    // inside the text survive.
    Ok(43, "3Prodavnica \"Mika\", Novi Sad");
    EXPECT_EQ(Ok(43, "I3"), "Prodavnica \"Mika\", Novi Sad");
    Ok(43, "0");
    EXPECT_EQ(Ok(43, "I0"), "");
    EXPECT_EQ(Ok(43, "I1"), "BULEVAR OSLOBODJENJA 12");
}

TEST_F(ModelTest, ClockKeepsTheSetOffsetToTheHostClock) {
    Ok(61, "31-12-25 23:59:50");
    EXPECT_EQ(Ok(62), "31-12-25 23:59:50");
    // The printer clock keeps its offset to the host clock, so 15 host seconds turn 23:59:50 into
    // 00:00:05 of the next day and year.
    hostNow += 15;
    EXPECT_EQ(Ok(62), "01-01-26 00:00:05");
}

TEST_F(ModelTest, ClockNotSetIsReportedUntilTheClockIsWritten) {
    state.ClockSet = false;
    EXPECT_TRUE(Run(62).Status.Test(status::ClockNotSet));
    Ok(61, "14-03-26 09:05:00");
    EXPECT_FALSE(Run(62).Status.Test(status::ClockNotSet));
}

TEST_F(ModelTest, IbfmIsWrittenInTwoStepsAndFiscalizationLocksTheIdentity) {
    const std::string ibfm = "\xC0\xC3"
                             "765432";
    // Command 91 stores the number at once, so command 90 shows it in field 4 before command 92
    // confirms it.
    Ok(91, "8," + ibfm);
    EXPECT_EQ(Field(Ok(90, "1"), 4), ibfm);
    EXPECT_FALSE(Run(62).Status.Test(status::IbfmProgrammed)) << "not confirmed yet";
    Refused(72, ibfm); // the number is not confirmed yet

    Ok(92, "00000000");
    EXPECT_TRUE(Run(62).Status.Test(status::IbfmProgrammed));
    Refused(92, "00000000"); // nothing left to confirm

    // Once the new number is confirmed, fiscalizing with the default number is refused.
    Refused(72, "\xC0\xC3"
                "001234");
    EXPECT_FALSE(Run(62).Status.Test(status::Fiscalized));
    Ok(72, ibfm);
    EXPECT_TRUE(Run(62).Status.Test(status::Fiscalized));
    // Field 3 of the command 90 reply turns from "0" to "1" on fiscalization.
    EXPECT_EQ(Field(Ok(90), 3), "1");

    // After fiscalization, a second fiscalization, a new number and a new tax number are all
    // refused, and the tax number stays at its default.
    Refused(72, ibfm);
    Refused(91, "8,\xC0\xC3"
                "111111");
    Refused(98, "111111111");
    EXPECT_EQ(Ok(99), "100234567");
}

TEST_F(ModelTest, FiscalizationNeedsACompleteTaxNumber) {
    state.Pib.clear();
    Refused(72, state.Ibfm);
}

TEST_F(ModelTest, TaxGroupsReadBackWithRatesInOneFormat) {
    // Groups 0, 2 and 8 are enabled with rates 20, 8.5 and 0; disabled groups leave their fields
    // empty.
    Ok(83, "02,101000001,20,,8.5,,,,,,0");
    EXPECT_EQ(Ok(83), "02,101000001");
    // Every rate reads back with two decimals, and disabled groups read 0.00.
    EXPECT_EQ(Ok(97), "20.00,0.00,8.50,0.00,0.00,0.00,0.00,0.00,0.00");
    EXPECT_TRUE(Run(62).Status.Test(status::TaxesProgrammed));
    // With all groups disabled, the TaxesProgrammed bit clears.
    Ok(83, "02,000000000,,,,,,,,,");
    EXPECT_FALSE(Run(62).Status.Test(status::TaxesProgrammed));
}

TEST_F(ModelTest, ChangesToTheFiscalIdentityAreRecordedInTheFiscalMemory) {
    const std::string left = Ok(68);
    Ok(83, "02,100000000,20,,,,,,,,");
    // Command 68 reports free fiscal memory records, and one tax change uses one record.
    EXPECT_EQ(std::stol(Ok(68)), std::stol(left) - 1);
    // Second record (the first is the demonstration printer's IBFM): a tax record with
    // group 0 enabled at 20.00 (0x07D0) and the other rates zero.
    const std::string record = Ok(116, "00120,32");
    EXPECT_EQ(record.substr(0, 2), "54");
    // Hex position 14 is byte 7 of the record. The 40 digits are 20 bytes: four bytes ending in
    // the rate 2000 in hundredths, then 16 zero bytes for the other eight rates.
    EXPECT_EQ(record.substr(14, 40), "000107D0" + std::string(32, '0'));
}

class ReceiptTest : public ModelTest {
protected:
    // Operator 1 with the default cashier password; the reply "1,1" confirms the receipt is open.
    void Open() { Ok(48, "1;7394,1"); }
};

TEST_F(ReceiptTest, SaleAndReversalInAnOpenReceiptReachTheDayCounters) {
    Refused(52, "S1");
    Open();
    EXPECT_TRUE(Run(76, "T").Status.Test(status::FiscalReceiptOpen));
    Refused(48, "1;7394,1"); // one receipt at a time

    // Amounts are in hundredths. Article 1 at 45.00 gives 4500, and adding article 2 at 99.90
    // gives 14490.
    EXPECT_EQ(Ok(52, "S1"), "P,4500");
    EXPECT_EQ(Ok(52, "S2"), "P,14490");
    // A reversal subtracts the article again: 14490 − 4500 = 9990.
    EXPECT_EQ(Ok(52, "S-1"), "P,9990");
    Refused(52, "S-1"); // only one piece of article 1 was sold
    Refused(52, "S5");  // no such article
    EXPECT_EQ(Ok(103), "0,3,9990");
    // The first field shows an open receipt. Sales and reversals are kept apart, as 14490 and
    // 4500, rather than netted.
    EXPECT_EQ(Ok(76, "T"), "1,1,14490,4500");

    Refused(56); // no payment yet
    // Payment covers the whole 9990, after which no sale and no second payment are accepted.
    EXPECT_EQ(Ok(53), "P,9990,0");
    EXPECT_EQ(Ok(103), "1,3,9990");
    Refused(52, "S2"); // nothing more after the payment
    Refused(53);
    Ok(56);
    EXPECT_EQ(Ok(76, "T"), "0,1,14490,4500");
    EXPECT_EQ(Ok(103), "0,0,0");
    EXPECT_FALSE(Run(62).Status.Test(status::FiscalReceiptOpen));
    // Field 4 of the article record becomes "1" once the article has been sold.
    EXPECT_EQ(Field(Ok(107, "R2"), 4), "1");
    EXPECT_EQ(Ok(111, "0"), "1");
}

TEST_F(ReceiptTest, OnlyTheCashierPasswordOpensAReceipt) {
    state.CashierPassword = "1111";
    Refused(48, "1;7394,1");
    Ok(48, "1;1111,1");
}

TEST_F(ReceiptTest, DailyClosingNeedsAClosedReceiptAndResetsTheDay) {
    Open();
    Ok(52, "S17");
    Refused(69, "0A");
    Refused(69, "2");
    Refused(61, "14-03-26 10:00:00");
    Refused(107, "D17"); // sold today
    Ok(53);
    Ok(56);
    Refused(107, "D17"); // the day is not closed yet
    // The "2" report shows one receipt of 120.00 but leaves the counters. The daily closing count
    // from command 64 stays 0.
    EXPECT_EQ(Ok(69, "2"), "1,12000,0");
    EXPECT_EQ(Ok(64), "0");

    // "0A" closes the day: the closing count goes to 1, one fiscal memory record is used, and the
    // day counters and sold markers reset, so article 17 can now be deleted.
    EXPECT_EQ(Ok(69, "0A"), "1,12000,0");
    EXPECT_EQ(Ok(64), "1");
    EXPECT_EQ(Ok(68), "4086");
    EXPECT_EQ(Ok(76, "T"), "0,0,0,0");
    EXPECT_EQ(Field(Ok(107, "R17"), 4), "0");
    Ok(107, "D17");
    EXPECT_EQ(Ok(107, "R17"), "F");
}

TEST_F(ReceiptTest, DailyClosingIsWrittenToTheFiscalMemoryAndCountedByThePeriodicReport) {
    Ok(69, "0A");
    // One host day later, the second closing carries the next date.
    hostNow += 24 * 3600;
    Ok(69, "0A");
    // Records at 0x100 (IBFM), 0x120 and 0x140 (daily): type 'Z', date 14.03.26 in BCD.
    EXPECT_EQ(Ok(116, "00120,7"), "5A140326090500");
    EXPECT_EQ(Ok(116, "00140,4"), "5A150326");
    // Command 79 counts closings with dates inside an inclusive range, so a one-day range finds
    // the single closing of that day.
    EXPECT_EQ(Ok(79, "140326,140326"), "1");
    EXPECT_EQ(Ok(79, "010326,310326"), "2");
    EXPECT_EQ(Ok(79, "160326,311226"), "0");
}

TEST_F(ReceiptTest, AFullFiscalMemoryStopsDailyClosingAndNewReceipts) {
    std::tm when{};
    // Each TaxRecord append with an empty payload uses one record, until exactly one record is
    // left.
    while (state.Memory.FreeRecords() > 1)
        state.Memory.Append(sim::FiscalMemory::TaxRecord, when, "");
    EXPECT_TRUE(Run(62).Status.Test(status::MemoryNearlyFull));
    // The last record still takes a closing. After it, closing and opening a receipt are both
    // refused.
    Ok(69, "0A");
    EXPECT_TRUE(Run(62).Status.Test(status::MemoryFull));
    EXPECT_EQ(Ok(68), "0");
    Refused(69, "0A");
    Refused(48, "1;7394,1");
}

TEST_F(ReceiptTest, NonFiscalReceiptIsClosedOnce) {
    // Sets the flag directly, so no command is needed to open a non-fiscal receipt.
    state.NonFiscalOpen = true;
    EXPECT_TRUE(Run(62).Status.Test(status::NonFiscalReceiptOpen));
    Refused(48, "1;7394,1");
    Ok(39);
    Refused(39);
}

TEST_F(ModelTest, WithoutPaperOnlyReadingCommandsRunAndTheStatusSaysWhichRoll) {
    state.ReceiptPaper = false;
    sim::Reply reply = Run(48, "1;7394,1");
    EXPECT_TRUE(reply.Status.Test(status::NoPaper));
    EXPECT_FALSE(reply.Status.Test(status::NoJournalPaper));
    EXPECT_FALSE(reply.Status.Test(status::GeneralError));
    EXPECT_FALSE(state.Receipt.Open);
    // A changing command with no paper is not refused, yet nothing happens: no receipt opens and
    // the counter stays 0.
    EXPECT_EQ(state.ReceiptCounter, 0);

    // Reads still run; changes wait for the paper even when they print nothing, since the
    // host repeats them once the paper is back.
    reply = Run(99);
    EXPECT_EQ(reply.Data, "100234567");
    EXPECT_TRUE(reply.Status.Test(status::NoPaper));
    EXPECT_EQ(Run(107, "R17").Data, "P,17,\xC4,120.00,0,Novine");
    EXPECT_EQ(Run(43, "I0").Data, "DEMO PRODAVNICA");
    const sim::PrinterState before = state;
    for (const auto& [command, data] :
         std::vector<std::pair<int, std::string>>{{107, "P\xC0"
                                                        "5,1.00,New"},
                                                  {107, "D17"},
                                                  {98, "111111111"},
                                                  {43, "0New header"},
                                                  {83, "02,100000000,20,,,,,,,,"},
                                                  {47, "Gore"}}) {
        reply = Run(command, data);
        EXPECT_TRUE(reply.Status.Test(status::NoPaper)) << command;
        EXPECT_FALSE(reply.Status.Test(status::GeneralError)) << command;
    }
    // None of the six changes touched the state, and none reported GeneralError.
    EXPECT_TRUE(state == before);

    state.ReceiptPaper = true;
    state.JournalPaper = false;
    // A missing journal roll alone also blocks closing, and the reply sets both paper bits.
    reply = Run(69, "0A");
    EXPECT_TRUE(reply.Status.Test(status::NoPaper));
    EXPECT_TRUE(reply.Status.Test(status::NoJournalPaper));
    EXPECT_EQ(state.DailyReports, 0);
}

TEST_F(ModelTest, PaperOutForOneCommandLeavesTheStateAlone) {
    // Conditions applies to this call only: both paper bits show, and the next plain call runs
    // with paper.
    const sim::Reply reply = model.Execute(44, "1,1", sim::Conditions{true, true});
    EXPECT_TRUE(reply.Status.Test(status::NoPaper));
    EXPECT_TRUE(reply.Status.Test(status::NoJournalPaper));
    EXPECT_FALSE(Run(44, "1,1").Status.Test(status::NoPaper));
}

TEST_F(ModelTest, UnpluggedDisplayShowsInEveryReplyAndRefusesDisplayText) {
    state.DisplayConnected = false;
    for (int command : {62, 99, 90, 107}) {
        // Command 107 needs data, so it gets "I"; the others run with none.
        EXPECT_TRUE(Run(command, command == 107 ? "I" : "").Status.Test(status::DisplayNotConnected))
            << command;
    }
    for (int command : {35, 47}) {
        // Display text is refused while unplugged, and the reply still carries the
        // DisplayNotConnected bit.
        Refused(command, "ABC");
        EXPECT_TRUE(Run(command, "ABC").Status.Test(status::DisplayNotConnected));
    }
    state.DisplayConnected = true;
    Ok(47, "Gore");
    Ok(35, "Dole");
    // Command 47 writes the upper line and command 35 the lower.
    EXPECT_EQ(state.DisplayUpper, "Gore");
    EXPECT_EQ(state.DisplayLower, "Dole");
    EXPECT_FALSE(Run(62).Status.Test(status::DisplayNotConnected));
}

} // namespace
