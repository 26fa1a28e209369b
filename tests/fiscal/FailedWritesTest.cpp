#include "FiscalFixture.h"

#include "ui/TLabeledEdit.h"

namespace {

// The three writes that used to fail unseen: each refusal is shown with the window's title line,
// and a write the printer takes shows nothing.
enum class Write { Clock, HeaderLines, TaxRates };

struct WriteCase {
    const char* name;
    Write write;
    const char* title;
};

class FailedWrite : public FiscalTest, public ::testing::WithParamInterface<WriteCase> {
protected:
    // Sends the write; for the tax rates a rate above 100 percent, which the printer refuses.
    void SendWrite(bool refused) {
        switch (GetParam().write) {
        case Write::Clock:
            if (refused)
                printer.faults().Refuse(61, 1);
            vreme->Button31Click();
            break;
        case Write::HeaderLines:
            if (refused)
                printer.faults().Refuse(43, 1);
            zaglavlja->Button36Click();
            break;
        case Write::TaxRates:
            porezi->FormShow();
            porezi->RateEdit(0)->SetText(refused ? "150" : "20");
            porezi->ButtonUpisiClick();
            break;
        }
    }
};

TEST_P(FailedWrite, ShowsTheWindowsTitleAndTheFailureAndASuccessShowsNothing) {
    // The tax rates are a permanent record: the question before the write comes first.
    const std::size_t asked = GetParam().write == Write::TaxRates ? 1 : 0;
    SendWrite(true);
    const auto commandOf = [](Write w) { return w == Write::Clock ? 61 : w == Write::HeaderLines ? 43 : 83; };
    ASSERT_EQ(dialogs.Boxes().size(), asked + 1);
    const RecordingDialogs::Box& box = dialogs.Boxes()[asked];
    EXPECT_EQ(box.kind, BoxKind::Error);
    EXPECT_EQ(box.buttons, BoxButtons::Ok);
    EXPECT_EQ(box.text.toStdString(), std::string(GetParam().title) + "\n" + fp->Record().ErrorText());
    EXPECT_EQ(box.text.toStdString().rfind(std::string(GetParam().title) + "\nGreska 100!\n\nStatus: ", 0),
              0u);
    // The first refused header line ends the writes.
    EXPECT_EQ(Requests().back().Command, commandOf(GetParam().write));
    if (GetParam().write == Write::HeaderLines)
        EXPECT_EQ(Requests().size(), 2u) << "the record's identity read and the first line";

    dialogs.Clear();
    printer.ClearRequests();
    SendWrite(false);
    EXPECT_EQ(dialogs.Boxes().size(), asked);
    EXPECT_EQ(fp->Record().ResultCode(), FpResult::Ok);
}

INSTANTIATE_TEST_SUITE_P(Windows, FailedWrite,
                         ::testing::Values(WriteCase{"Clock", Write::Clock, "Zadavanje Vremena"},
                                           WriteCase{"HeaderLines", Write::HeaderLines,
                                                     "Zadavanje Zaglavlja"},
                                           WriteCase{"TaxRates", Write::TaxRates, "Porezi"}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
