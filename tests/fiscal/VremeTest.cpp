/*
 * Tests the clock window: DifferenceText, which formats the gap between the computer's and the
 * printer's clocks, the refresh and set buttons, and how many times opening the window reads the
 * printer clock. A TDateTime counts days with the time of day as the fraction, so Hour and Second
 * are fractions of a day. The fixture pins the host time and the window's PcClock, so the computer
 * side is always 2006-03-14 09:05:00.
 */
#include "FiscalFixture.h"

#include <QTimer>

namespace {

// Fractions of a day: one hour is 1/24 and one second 1/86400.
constexpr double Hour = 1.0 / 24;
constexpr double Second = Hour / 3600;

// Encodes the date and time separately and adds them; a bad part fails the test and leaves that
// part 0.
TDateTime At(int y, int mo, int d, int h, int mi, int s) {
    TDateTime date = 0, time = 0;
    EXPECT_TRUE(TryEncodeDate(y, mo, d, date));
    EXPECT_TRUE(TryEncodeTime(h, mi, s, 0, time));
    return date + time;
}

struct DifferenceCase {
    const char* name;
    double pcMinusFp; // days
    std::string text;
};

void PrintTo(const DifferenceCase& c, std::ostream* out) {
    *out << c.name;
}

class Difference : public ::testing::TestWithParam<DifferenceCase> {};

TEST_P(Difference, DaysOnlyBeyondOneAndTheTimeOfTheFractionWithoutSign) {
    const TDateTime fp = At(2006, 3, 14, 9, 5, 0);
    // The computer's time is the printer's plus pcMinusFp, so a positive value means the printer
    // is behind.
    EXPECT_EQ(TFormVreme::DifferenceText(fp + GetParam().pcMinusFp, fp), GetParam().text);
}

// Exactly one day shows no day count and a zero time, while 25 hours shows 1 day; only the day
// count carries the minus, and six hours either way prints 6:00:00.
INSTANTIATE_TEST_SUITE_P(
    Clocks, Difference,
    ::testing::Values(DifferenceCase{"Equal", 0, "0:00:00"},
                      DifferenceCase{"EqualToTheSecond", 0.4 * Second, "0:00:00"},
                      DifferenceCase{"ExactlyOneDayBehind", 1.0, "0:00:00"},
                      DifferenceCase{"ExactlyOneDayAhead", -1.0, "0:00:00"},
                      DifferenceCase{"TwentyFiveHoursBehind", 25 * Hour, "1 dana, 1:00:00"},
                      DifferenceCase{"TwentyFiveHoursAhead", -25 * Hour, "-1 dana, 1:00:00"},
                      DifferenceCase{"SixHoursBehind", 6 * Hour, "6:00:00"},
                      DifferenceCase{"SixHoursAhead", -6 * Hour, "6:00:00"},
                      DifferenceCase{"DaysAndSeconds", 3 + 2 * Hour + 3 * 60 * Second + 4 * Second,
                                     "3 dana, 2:03:04"},
                      // A hair under a whole second is that second, to the nearest millisecond.
                      DifferenceCase{"RoundedToTheMillisecond", 59 * Second + 0.9996 * Second, "0:01:00"}),
    [](const auto& info) { return std::string(info.param.name); });

class VremeTest : public FiscalTest {
protected:
    void SetUp() override {
        FiscalTest::SetUp();
        hostTime = LocalTime(2006, 3, 14, 9, 5, 0);
        vreme->PcClock = [] { return At(2006, 3, 14, 9, 5, 0); };
    }
    // Takes a reference to exactly six edits: day, month, year, hour, minute, second.
    std::vector<QString> Parts(QLineEdit* const (&edits)[6]) {
        std::vector<QString> texts;
        for (QLineEdit* e : edits)
            texts.push_back(e->text());
        return texts;
    }
    std::vector<QString> FpParts() {
        QLineEdit* const edits[6] = {vreme->fpDan, vreme->fpMes, vreme->fpGod,
                                     vreme->fpSat, vreme->fpMin, vreme->fpSek};
        return Parts(edits);
    }
    std::vector<QString> PcParts() {
        QLineEdit* const edits[6] = {vreme->pcDan, vreme->pcMes, vreme->pcGod,
                                     vreme->pcSat, vreme->pcMin, vreme->pcSek};
        return Parts(edits);
    }
    // Counts the requests with command 62, the printer clock read.
    int ClockReads() {
        int reads = 0;
        for (const auto& r : Requests())
            reads += r.Command == 62;
        return reads;
    }
};

TEST_F(VremeTest, RefreshShowsBothClocksAndTheirDifference) {
    // The printer runs 25 hours behind, so it shows 2006-03-13 08:05:00 with a two-digit year, and
    // the gap prints as 1 day and 1 hour.
    printer.WithModel([](sim::PrinterModel& m) { m.State().ClockOffset = -25 * 3600; });
    vreme->Button21Click();
    EXPECT_EQ(FpParts(), (std::vector<QString>{"13", "03", "06", "08", "05", "00"}));
    EXPECT_EQ(PcParts(), (std::vector<QString>{"14", "03", "06", "09", "05", "00"}));
    EXPECT_EQ(vreme->razTime->text(), "1 dana, 1:00:00");
    EXPECT_DOUBLE_EQ(vreme->FpTime, At(2006, 3, 13, 8, 5, 0));
    EXPECT_DOUBLE_EQ(vreme->PcTime, At(2006, 3, 14, 9, 5, 0));
}

TEST_F(VremeTest, SetSendsTheComputersClockThenShowsTheClocksEqual) {
    printer.WithModel([](sim::PrinterModel& m) { m.State().ClockOffset = 3 * 3600 + 17; });
    vreme->Button31Click();
    auto requests = Requests();
    // The record's identity read first.
    ASSERT_GE(requests.size(), 3u);
    EXPECT_EQ(requests[0].Command, 90);
    requests.erase(requests.begin());
    EXPECT_EQ(requests[0].Command, 61);
    // The computer's time goes out as dd-mm-yy hh:mm:ss, and 62 reads the printer's clock back.
    EXPECT_EQ(requests[0].Data, "14-03-06 09:05:00");
    EXPECT_EQ(requests[1].Command, 62);
    EXPECT_EQ(FpParts(), PcParts());
    EXPECT_EQ(vreme->razTime->text(), "0:00:00");
}

TEST_F(VremeTest, AFailedReadShowsTheZeroValueAndOneMessage) {
    // Four spoiled replies fail the one read; the fields show TDateTime zero, 30 December 1899,
    // with one message and no box.
    printer.faults().BadChecksum(4);
    vreme->Button21Click();
    EXPECT_EQ(FpParts(), (std::vector<QString>{"30", "12", "99", "00", "00", "00"}));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "Komanda 62\nStampac vraca nekonzistentne podatke!\n\nStatus: 000000000000");
    EXPECT_TRUE(dialogs.Boxes().empty());
}

// The failure message opens over the window during its activation, and its closing makes the
// window active again; that must not read again, or the message would come back for ever.
TEST_F(VremeTest, AFailedReadOnOpeningIsNotRepeatedWhenTheWindowIsActiveAgain) {
    // Spoils the replies for the whole test; the faults are cleared at the end.
    printer.faults().BadChecksum(1000);
    struct ActivationCounter : QObject {
        int activations = 0;
        bool eventFilter(QObject*, QEvent* e) override {
            activations += e->type() == QEvent::WindowActivate;
            return false;
        }
    } counter;
    vreme->installEventFilter(&counter);
    // Closes the window after 1500 ms so ShowModal returns.
    QTimer::singleShot(1500, vreme.get(), [this] { vreme->Close(); });
    vreme->ShowModal();
    EXPECT_EQ(messages.size(), 1u);
    EXPECT_EQ(ClockReads(), 1);
    // Two activations prove the window did become active again, so the single read is not due to
    // it staying inactive.
    EXPECT_GE(counter.activations, 2) << "the window did not become active again after the message";
    printer.faults().Clear();
}

TEST_F(VremeTest, EachOpeningReadsOnce) {
    for (int opening = 0; opening < 2; ++opening) {
        // Two separate openings, each closed by its own timer after 300 ms.
        QTimer::singleShot(300, vreme.get(), [this] { vreme->Close(); });
        vreme->ShowModal();
    }
    EXPECT_EQ(ClockReads(), 2);
    EXPECT_EQ(vreme->razTime->text(), "0:00:00");
}

} // namespace
