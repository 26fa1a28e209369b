/*
 * Checks the *Once methods that the windows call. Each sends one frame, and paper out neither
 * prompts nor repeats it. The FPCommand00 record goes back to the caller, who decides what its
 * result means. The reads of tax groups and header lines take their fields from the reply. A
 * silent printer gives ReadIbfmOnce an empty number without asking the program to end.
 */
#include "commands/CommandsFixture.h"

#include "protocol/Requests.h"
#include "ui/Application.h"

#include <functional>

namespace {

struct SingleCase {
    const char* name;
    // The send function returns the record of that exchange, so the test can read its result code
    // directly.
    std::function<FPCommand00&(TFormFP&)> send;
    int command;
    std::string data;
};

class SingleExchange : public CommandsTest, public ::testing::WithParamInterface<SingleCase> {};

// A write the windows make themselves goes out once: paper out neither prompts nor repeats it
// (a repeated 91 or 72 would add its permanent record twice), and the result is the caller's.
TEST_P(SingleExchange, PaperOutSendsOneFrameWithoutPromptOrRepeat) {
    // An ordinary command would prompt three times here; a single write must instead stop at one
    // frame with NoReceiptPaper.
    printer.faults().PaperOut(3);
    const FPCommand00& record = GetParam().send(*fp);
    EXPECT_EQ(record.ResultCode(), FpResult::NoReceiptPaper);
    EXPECT_EQ(Received(), (Sends{{GetParam().command, GetParam().data}}));
    EXPECT_TRUE(messages.empty());
    EXPECT_FALSE(Application::Terminated());
}

// Only the first two groups are enabled, at 20 and 10. The expected data carries the mask
// 110000000 built from Enabled, followed by all nine rates.
const bool Enabled[TaxGroupCount] = {true, true, false, false, false, false, false, false, false};
const std::string Rates[TaxGroupCount] = {"20", "10", "0", "0", "0", "0", "0", "0", "0"};

// The data column shows each write's format: a header line is its number then the text, as
// "3Hvala", and a reversed sale puts "-" before the article, as "S-7".
INSTANTIATE_TEST_SUITE_P(
    Writes, SingleExchange,
    ::testing::Values(
        SingleCase{"Ibfm", [](TFormFP& f) -> FPCommand00& { return f.WriteIbfmOnce("\xC0\xC3", "123456"); },
                   91,
                   "8,\xC0\xC3"
                   "123456"},
        SingleCase{"ConfirmIbfm", [](TFormFP& f) -> FPCommand00& { return f.ConfirmIbfmOnce(); }, 92,
                   "00000000"},
        SingleCase{"Fiscalize",
                   [](TFormFP& f) -> FPCommand00& {
                       return f.FiscalizeOnce("\xC0\xC3"
                                              "123456");
                   },
                   72,
                   "\xC0\xC3"
                   "123456"},
        SingleCase{"TaxGroups",
                   [](TFormFP& f) -> FPCommand00& { return f.WriteTaxGroupsOnce(Enabled, Rates); }, 83,
                   "02,110000000,20,10,0,0,0,0,0,0,0"},
        SingleCase{"TaxNumber", [](TFormFP& f) -> FPCommand00& { return f.WriteTaxNumberOnce("123456789"); },
                   98, "123456789"},
        SingleCase{"HeaderLine", [](TFormFP& f) -> FPCommand00& { return f.WriteHeaderLineOnce(3, "Hvala"); },
                   43, "3Hvala"},
        SingleCase{"Sale", [](TFormFP& f) -> FPCommand00& { return f.SellArticleOnce(7, false); }, 52, "S7"},
        SingleCase{"SaleReversed", [](TFormFP& f) -> FPCommand00& { return f.SellArticleOnce(7, true); }, 52,
                   "S-7"},
        SingleCase{"Payment", [](TFormFP& f) -> FPCommand00& { return f.PayOnce(); }, 53, ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CommandsTest, SingleReadsTakeTheirFieldsFromTheReply) {
    printer.WithModel([](sim::PrinterModel& m) {
        m.State().GroupMask = "101000000";
        m.State().Rates = {"20.00", "", "8.00", "", "", "", "", "", ""};
        m.State().Lines[4] = "Hvala na poseti";
    });
    // ReadTaxGroupsOnce sends 83 for the mask and 97 for the rates, and both are read. A group
    // that is not enabled has an empty rate in the model.
    const auto groups = fp->ReadTaxGroupsOnce();
    EXPECT_TRUE(groups.MaskRead);
    EXPECT_TRUE(groups.RatesRead);
    EXPECT_TRUE(groups.Enabled[0]);
    EXPECT_FALSE(groups.Enabled[1]);
    EXPECT_TRUE(groups.Enabled[2]);
    EXPECT_EQ(groups.Rates[0], "20.00");
    EXPECT_EQ(groups.Rates[2], "8.00");
    // A header line is read with 43 and data "I" plus its number.
    EXPECT_EQ(fp->ReadHeaderLineOnce(4), "Hvala na poseti");
    EXPECT_EQ(Received(), (Sends{{83, ""}, {97, ""}, {43, "I4"}}));
}

// A printer that does not answer leaves the caller an empty number to show; the program goes on.
TEST_F(CommandsTest, ASilentPrinterGivesAnEmptyIbfmAndNoRequestToEnd) {
    // SilentAfter(0) means the first frame gets no reply; the record's result is NoAnswer.
    printer.faults().SilentAfter(0);
    EXPECT_EQ(fp->ReadIbfmOnce(), "");
    EXPECT_EQ(fp->Record().ResultCode(), FpResult::NoAnswer);
    EXPECT_TRUE(messages.empty());
    EXPECT_FALSE(Application::Terminated());
}

} // namespace
