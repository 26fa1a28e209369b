#include "ArticlesFixture.h"

#include "link/P00_fpcommand.h"
#include "ui/TLabeledEdit.h"
#include "ui/TPanel.h"

#include <QLineEdit>
#include <QPushButton>
#include <chrono>

namespace {

const sim::Article FillArticle5{0xC0, "1.00", "5 Test artikal 5", 0};

} // namespace

class FillTest : public ArticlesTest {
protected:
    void Fill(const QString& od, const QString& koliko) {
        fill->LEOd->SetText(od);
        fill->LEKoliko->SetText(koliko);
        printer.ClearRequests();
        fill->BitBtn1->click();
    }
};

TEST_F(FillTest, AThousandArticlesAreWrittenInTheFirstEnabledGroupAndCounted) {
    HoldArticles({});
    Fill("1", "1000");

    Sent sent = Received();
    ASSERT_EQ(sent.size(), 1003u);
    EXPECT_EQ(sent.front(), Sent::value_type(90, "")) << "the record's identity read";
    sent.erase(sent.begin());
    EXPECT_EQ(sent.front(), Sent::value_type(83, ""));
    EXPECT_EQ(sent[5], Sent::value_type(107, "P\xC0"
                                             "5,1.00,5 Test artikal 5"));
    EXPECT_EQ(sent[1000], Sent::value_type(107, "P\xC0"
                                                "1000,1.00,1000 Test artikal 1000"));
    EXPECT_EQ(sent.back(), Sent::value_type(107, "I"));

    const Table table = PrinterArticles();
    EXPECT_EQ(table.size(), 1000u);
    EXPECT_EQ(table.begin()->first, 1);
    EXPECT_EQ(table.rbegin()->first, 1000);
    EXPECT_EQ(table.at(5), FillArticle5);
    EXPECT_EQ(fill->PanelMsg->Caption(), "Artikala: 1000");
    ASSERT_EQ(dialogs.Boxes().size(), 1u);
    EXPECT_EQ(dialogs.Boxes()[0].kind, BoxKind::Information);
    EXPECT_EQ(dialogs.Boxes()[0].text, "Zavrseno punjenje !");
}

namespace {

struct FillInputCase {
    const char* name;
    const char* od;
    const char* koliko;
    std::vector<std::pair<int, std::string>> sent;
    BoxKind kind;
    const char* text;
};

void PrintTo(const FillInputCase& c, std::ostream* os) {
    *os << c.name;
}

const FillInputCase FillInputCases[] = {
    {"OneThousandAndOne", "1", "1001", {}, BoxKind::Warning, "Moze se ubaciti najvise 1000 artikala !"},
    {"None", "20", "0", {{83, ""}, {107, "I"}}, BoxKind::Information, "Zavrseno punjenje !"},
    {"EmptyFirst", "", "5", {}, BoxKind::Error, "'' is not a valid integer value"},
    {"EmptyCount", "20", "", {}, BoxKind::Error, "'' is not a valid integer value"},
    {"CountBeyondAnyInteger",
     "20",
     "99999999999",
     {},
     BoxKind::Error,
     "'99999999999' is not a valid integer value"},
};

} // namespace

class FillInput : public FillTest, public ::testing::WithParamInterface<FillInputCase> {};

TEST_P(FillInput, DecidesWhatIsSent) {
    const FillInputCase& c = GetParam();
    Fill(c.od, c.koliko);
    EXPECT_EQ(Received(), c.sent.empty() ? c.sent : WithIdentityRead(c.sent));
    ASSERT_EQ(dialogs.Boxes().size(), 1u);
    EXPECT_EQ(dialogs.Boxes()[0].kind, c.kind);
    EXPECT_EQ(dialogs.Boxes()[0].text, c.text);
    EXPECT_EQ(PrinterArticles().size(), 3u);
}

INSTANTIATE_TEST_SUITE_P(Fields, FillInput, ::testing::ValuesIn(FillInputCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(FillTest, WithoutAnEnabledGroupNothingIsWritten) {
    printer.WithModel([](sim::PrinterModel& m) { m.State().GroupMask = "000000000"; });
    Fill("20", "5");
    EXPECT_EQ(Received(), WithIdentityRead({{83, ""}}));
    ASSERT_EQ(dialogs.Boxes().size(), 1u);
    EXPECT_EQ(dialogs.Boxes()[0].kind, BoxKind::Error);
    EXPECT_EQ(dialogs.Boxes()[0].text, "Nije aktivna nijedna poreska grupa");
}

// Numbers in use and numbers past the largest the printer takes are refused, skipped and counted.
TEST_F(FillTest, RefusedNumbersAreSkippedAndCountedInTheClosingBox) {
    HoldArticles(TableOf({17, 99999}));
    Fill("16", "3");
    Fill("99998", "3");

    const Table table = PrinterArticles();
    std::vector<int> numbers;
    for (const auto& [number, article] : table)
        numbers.push_back(number);
    EXPECT_EQ(numbers, (std::vector<int>{16, 17, 18, 99998, 99999}));
    EXPECT_EQ(table.at(17).Name, "Artikal 17");
    EXPECT_EQ(table.at(18).Name, "18 Test artikal 18");
    EXPECT_EQ(Received(), WithIdentityRead({{83, ""},
                                            {107, "P\xC0"
                                                  "99998,1.00,99998 Test artikal 99998"},
                                            {107, "P\xC0"
                                                  "99999,1.00,99999 Test artikal 99999"},
                                            {107, "P\xC0"
                                                  "100000,1.00,100000 Test artikal 100000"},
                                            {107, "I"}}));
    EXPECT_EQ(fill->PanelMsg->Caption(), "Artikala: 5");
    ASSERT_EQ(dialogs.Boxes().size(), 2u);
    EXPECT_EQ(dialogs.Boxes()[0].text, "Zavrseno punjenje !\nStampac je odbio upisa: 1");
    EXPECT_EQ(dialogs.Boxes()[1].text, "Zavrseno punjenje !\nStampac je odbio upisa: 2");
    EXPECT_TRUE(messages.empty());
}

// A printer lost in the middle of a long fill ends it (and the program) after one failed
// exchange, instead of one per remaining article.
TEST_F(FillTest, APrinterThatRefusesEveryFrameEndsTheFillAtOnce) {
    HoldArticles({});
    // The record's identity read, the mask, then 49 articles.
    printer.faults().NakAfter(51);
    Fill("1", "1000");
    EXPECT_TRUE(Application::Terminated());
    EXPECT_EQ(printer.Counters().Naks, FPCommand00::Attempts);
    EXPECT_EQ(PrinterArticles().size(), 49u);
    for (const auto& box : dialogs.Boxes())
        EXPECT_NE(box.text, "Zavrseno punjenje !");
    // The program ends with the article where the printer stopped answering.
    testing::internal::CaptureStderr();
    EXPECT_EQ(Application::ReportEnd(), 1);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(dialogs.Boxes().back().text,
              "Stampac je prestao da odgovara kod artikla 50.\n\nKomanda 107 - Izmena "
              "artikla\nStampac javlja greske u komunikaciji - proverite "
              "kabl!\n\nStatus: 000000000000");
}

TEST_F(FillTest, APrinterThatFallsSilentCostsOneTimeOut) {
    HoldArticles({});
    printer.faults().SilentAfter(51);
    const auto start = std::chrono::steady_clock::now();
    Fill("1", "1000");
    const auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_TRUE(Application::Terminated());
    EXPECT_EQ(PrinterArticles().size(), 49u);
    // One silent exchange takes about 5.6 s; a second one would pass 11 s.
    EXPECT_LT(elapsed, std::chrono::seconds(10));
}

// An adapter pulled out in the middle of a fill ends it at that article, as a lost printer does,
// instead of failing once per remaining article on a port that cannot be opened; the program goes
// on, and the port is closed for the next command to open again.
TEST_F(FillTest, APortThatFailsEndsTheFillAtThatArticle) {
    HoldArticles({});
    printer.faults().HangUpAfter(51);
    Fill("1", "1000");
    EXPECT_FALSE(Application::Terminated());
    EXPECT_EQ(PrinterArticles().size(), 49u);
    EXPECT_EQ(Received().size(), 51u);
    EXPECT_FALSE(port.Connected());
    ASSERT_EQ(dialogs.Boxes().size(), 1u);
    EXPECT_EQ(dialogs.Boxes()[0].kind, BoxKind::Error);
    EXPECT_EQ(
        dialogs.Boxes()[0].text.toStdString(),
        "Stampac je prestao da odgovara kod artikla 50.\n\nReadFile function failed (win error code: 5)\n" +
            port.Port + ": Input/output error");
    EXPECT_TRUE(messages.empty());
}

// Stopped halfway, the fill sends nothing more after the write under way and says how many
// articles the printer now holds, in its box and below.
TEST_F(FillTest, StoppedHalfwayItShowsHowManyArticlesThePrinterHolds) {
    HoldArticles({});
    CancelAfter(20);
    Fill("1", "1000");

    ASSERT_GT(sentAtCancel, 0u) << "the progress window was never seen";
    const size_t held = PrinterArticles().size();
    const auto sent = Received();
    // The record's identity read, the mask read, the writes up to the stop (at most one after
    // it), then the count.
    EXPECT_LE(sent.size(), sentAtCancel + 2);
    EXPECT_EQ(sent.back(), (std::pair<int, std::string>{107, "I"}));
    EXPECT_EQ(held, sent.size() - 3);
    ASSERT_EQ(dialogs.Boxes().size(), 1u);
    EXPECT_EQ(dialogs.Boxes()[0].kind, BoxKind::Information);
    EXPECT_EQ(dialogs.Boxes()[0].text,
              QString("Punjenje je prekinuto.\nU stampacu ima artikala: %1").arg(held));
    EXPECT_EQ(fill->PanelMsg->Caption(), QString("Artikala: %1").arg(held));
    EXPECT_FALSE(Application::Terminated());
}

// Only digits and Backspace reach the two fields, Enter does nothing in them, Tab moves on and
// Esc closes; every showing starts empty with a fresh count.
TEST_F(FillTest, TypingShowingAndReopening) {
    QString od, koliko;
    QWidget* focusedOnShow = nullptr;
    OnNextModal([&](QWidget* w) {
        ASSERT_EQ(w, fill.get());
        focusedOnShow = fill->ActiveControl();
        TypeText(w, "1a2-b3456\r7");
        od = fill->LEOd->Text();
        PressKey(w, Qt::Key_Tab);
        TypeText(w, "x9 8");
        PressKey(w, Qt::Key_Backspace);
        PressKey(w, Qt::Key_Return);
        koliko = fill->LEKoliko->Text();
        PressKey(w, Qt::Key_Escape);
    });
    fill->LEOd->SetText("5");
    EXPECT_EQ(fill->ShowModal(), mrCancel);
    EXPECT_EQ(focusedOnShow, fill->LEOd->Edit());
    EXPECT_EQ(od, "12345");
    EXPECT_EQ(koliko, "9");
    EXPECT_EQ(Received(), (Sent{{107, "I"}}));
    EXPECT_TRUE(dialogs.Boxes().empty());

    HoldArticles(TableOf({4, 5, 6, 7}));
    QString shownOd, shownKoliko, shownCount;
    OnNextModal([&](QWidget* w) {
        shownOd = fill->LEOd->Text();
        shownKoliko = fill->LEKoliko->Text();
        shownCount = fill->PanelMsg->Caption();
        PressKey(w, Qt::Key_Escape);
    });
    fill->ShowModal();
    EXPECT_EQ(shownOd, "");
    EXPECT_EQ(shownKoliko, "");
    EXPECT_EQ(shownCount, "Artikala: 4");
}
