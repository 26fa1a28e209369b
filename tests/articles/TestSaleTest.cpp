#include "ArticlesFixture.h"

#include "link/P00_fpcommand.h"

class TestSale : public ArticlesTest {
protected:
    void Sell(const QString& number) {
        OnNextModal([number](QWidget* w) {
            TypeText(w, number);
            PressKey(w, Qt::Key_Return);
        });
        PressMenuKey('5');
    }
    sim::ReceiptState Receipt() {
        return printer.WithModel([](sim::PrinterModel& m) { return m.State().Receipt; });
    }
};

TEST_F(TestSale, SellsTakesBackPaysAndClosesLeavingTheArticleUnsold) {
    Sell("1");
    EXPECT_EQ(Received(),
              (Sent{{62, ""}, {90, ""}, {48, "1;7394,1"}, {52, "S1"}, {52, "S-1"}, {53, ""}, {56, ""}}));
    EXPECT_FALSE(Receipt().Open);
    EXPECT_EQ(PrinterArticles().at(1).Sold, 0);
    EXPECT_TRUE(dialogs.Boxes().empty());
}

TEST_F(TestSale, UnpluggedDisplayOpensNoReceipt) {
    printer.WithModel([](sim::PrinterModel& m) { m.State().DisplayConnected = false; });
    Sell("1");
    EXPECT_EQ(Received(), (Sent{{62, ""}}));
    ASSERT_EQ(dialogs.Boxes().size(), 1u);
    EXPECT_EQ(dialogs.Boxes()[0].kind, BoxKind::Warning);
    EXPECT_EQ(dialogs.Boxes()[0].text, "Povezite Display!");
    EXPECT_FALSE(Receipt().Open);
}

// The printer refuses to sell an article it does not hold: the sale stops there, the receipt
// stays open, and the menu's first entry pays and closes it.
TEST_F(TestSale, ARefusedSaleLineStopsTheRestAndEntryOneClosesTheReceipt) {
    Sell("99");
    EXPECT_EQ(Received(), (Sent{{62, ""}, {90, ""}, {48, "1;7394,1"}, {52, "S99"}}));
    ASSERT_EQ(dialogs.Boxes().size(), 1u);
    EXPECT_EQ(dialogs.Boxes()[0].kind, BoxKind::Warning);
    EXPECT_TRUE(dialogs.Boxes()[0].text.startsWith("Greska 100!\n\nStatus: "))
        << dialogs.Boxes()[0].text.toStdString();
    EXPECT_TRUE(Receipt().Open);

    printer.ClearRequests();
    PressMenuKey('1');
    EXPECT_EQ(Received(), WithIdentityRead({{39, ""}, {76, "T"}, {103, ""}, {53, ""}, {56, ""}}));
    EXPECT_FALSE(Receipt().Open);
    EXPECT_EQ(dialogs.Boxes().size(), 1u);
    EXPECT_TRUE(messages.empty());
}

TEST_F(ArticlesTest, EntryOneLeavesAPrinterWithoutAnOpenReceiptAlone) {
    PressMenuKey('1');
    EXPECT_EQ(Received(), WithIdentityRead({{39, ""}, {76, "T"}}));
    EXPECT_TRUE(dialogs.Boxes().empty());
    EXPECT_TRUE(messages.empty());
}

// A receipt already paid (state 3) is closed too; the 53 that is refused then is not looked at.
TEST_F(TestSale, EntryOneClosesAPaidReceipt) {
    printer.WithModel([](sim::PrinterModel& m) {
        m.State().Receipt.Open = true;
        m.State().Receipt.Paid = true;
        m.State().ReceiptCounter = 1;
    });
    PressMenuKey('1');
    EXPECT_EQ(Received(), WithIdentityRead({{39, ""}, {76, "T"}, {103, ""}, {53, ""}, {56, ""}}));
    EXPECT_FALSE(Receipt().Open);
    EXPECT_TRUE(dialogs.Boxes().empty());
}

namespace {

struct SaleLossCase {
    const char* name;
    char entry;
    int answered;
    std::vector<std::pair<int, std::string>> sent;
    bool ending; // the lost printer asked the program to end
    std::vector<QString> boxes;
};

void PrintTo(const SaleLossCase& c, std::ostream* os) {
    *os << c.name;
}

const SaleLossCase SaleLossCases[] = {
    {"SaleAtTheDisplayCheck", '5', 0, {}, true, {}},
    // Where the record is kept, an entry that changes the printer begins with its identity read.
    {"SaleAtTheSaleLine",
     '5',
     3,
     {{62, ""}, {90, ""}, {48, "1;7394,1"}},
     false,
     {"Stampac javlja greske u komunikaciji - proverite kabl!\n\nStatus: 000000000000"}},
    {"CloseAtTheFirstStep", '1', 1, {{90, ""}}, true, {}},
};

} // namespace

class SaleLosingThePrinter : public TestSale, public ::testing::WithParamInterface<SaleLossCase> {};

// Each entry stops at the first exchange the printer refuses to the end.
TEST_P(SaleLosingThePrinter, StopsAtTheFirstFailedExchange) {
    const SaleLossCase& c = GetParam();
    printer.faults().NakAfter(c.answered);
    if (c.entry == '5') {
        OnNextModal([](QWidget* w) {
            TypeText(w, "1");
            PressKey(w, Qt::Key_Return);
        });
    }
    PressMenuKey(c.entry);
    EXPECT_EQ(Received(), c.sent);
    EXPECT_EQ(printer.Counters().Naks, FPCommand00::Attempts);
    EXPECT_EQ(Application::Terminated(), c.ending);
    std::vector<QString> boxes;
    for (const auto& box : dialogs.Boxes())
        boxes.push_back(box.text);
    EXPECT_EQ(boxes, c.boxes);
}

INSTANTIATE_TEST_SUITE_P(Faults, SaleLosingThePrinter, ::testing::ValuesIn(SaleLossCases),
                         [](const auto& info) { return std::string(info.param.name); });
