#include "ArticlesFixture.h"

#include "link/P00_fpcommand.h"

namespace {

const char* const Placeholder = "Nevazeci PLU zbog reseta";
const char* const NotAllDeleted =
    "Nije uspelo brisanje svih artikala iz stampaca!\n\nVerovatno je potreban reset!";

struct DeleteCase {
    const char* name;
    std::vector<int> articles;
    std::string mask;
    bool dayClosed;
    std::vector<std::pair<int, std::string>> sent;
    std::vector<int> left;   // numbers in the table afterwards
    std::string placeholder; // the letter byte of article 1 when it is the placeholder, else empty
    std::string warning;     // empty: "Brisanje uspesno!"
};

void PrintTo(const DeleteCase& c, std::ostream* os) {
    *os << c.name;
}

const std::pair<int, std::string> Count{107, "I"}, Idle{76, "T"}, First{107, "F"}, Next{107, "N"},
    Mask{83, ""}, Read1{107, "R1"};

std::pair<int, std::string> Article(const std::string& data) {
    return {107, data};
}

const DeleteCase DeleteCases[] = {
    {"NoArticles", {}, "111000000", true, {Count}, {}, "", ""},
    {"DayNotClosed", {1, 2, 17}, "111000000", false, {Count, Idle}, {1, 2, 17}, "", "Dan nije zatvoren!"},
    {"OnlyArticle1",
     {1},
     "111000000",
     true,
     {Count, Idle, First, Next, Count, Mask, Read1,
      Article("P\xC0"
              "2,1.00,Temp"),
      Article("D1"), Article(std::string("P\xC0") + "1,1.00," + Placeholder), Article("D2"), Count},
     {1},
     "\xC0",
     ""},
    {"OnlyArticle7",
     {7},
     "111000000",
     true,
     {Count, Idle, First, Next, Count, Mask, Read1, Article(std::string("P\xC0") + "1,1.00," + Placeholder),
      First, Next, Article("D7"), Count},
     {1},
     "\xC0",
     ""},
    {"SeveralWithArticle1",
     {1, 2, 17},
     "111000000",
     true,
     {Count, Idle, First, Next, Article("D2"), Next, Article("D17"), Next, Count, Mask, Read1,
      Article("P\xC0"
              "2,1.00,Temp"),
      Article("D1"), Article(std::string("P\xC0") + "1,1.00," + Placeholder), Article("D2"), Count},
     {1},
     "\xC0",
     ""},
    {"SeveralWithoutArticle1InGroup2",
     {3, 5, 9},
     "001100000",
     true,
     {Count, Idle, First, Next, Article("D5"), Next, Article("D9"), Next, Count, Mask, Read1,
      Article(std::string("P\xC4") + "1,1.00," + Placeholder), First, Next, Article("D3"), Count},
     {1},
     "\xC4",
     ""},
    {"AllGroupsInactive",
     {1, 2, 17},
     "000000000",
     true,
     {Count, Idle, First, Next, Article("D2"), Next, Article("D17"), Next, Count, Mask},
     {1},
     "",
     "Nije aktivna nijedna poreska grupa"},
};

} // namespace

class DeleteAll : public ArticlesTest, public ::testing::WithParamInterface<DeleteCase> {};

TEST_P(DeleteAll, SendsItsStepsAndLeavesOnlyThePlaceholder) {
    const DeleteCase& c = GetParam();
    HoldArticles(TableOf(c.articles));
    printer.WithModel([&](sim::PrinterModel& m) {
        m.State().GroupMask = c.mask;
        m.State().DaySales = c.dayClosed ? 0 : 4500;
    });

    PressMenuKey('2');

    EXPECT_EQ(Received(), c.sent);
    const Table table = PrinterArticles();
    std::vector<int> left;
    for (const auto& [number, article] : table)
        left.push_back(number);
    EXPECT_EQ(left, c.left);
    if (!c.placeholder.empty()) {
        EXPECT_EQ(table.at(1),
                  (sim::Article{static_cast<std::uint8_t>(c.placeholder[0]), "1.00", Placeholder, 0}));
    }

    const auto& boxes = dialogs.Boxes();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].kind, BoxKind::Information);
    EXPECT_EQ(boxes[0].buttons, BoxButtons::OkCancel);
    EXPECT_EQ(boxes[0].text, "Da li zelite da obrisete artikle?");
    EXPECT_EQ(boxes[1].kind, c.warning.empty() ? BoxKind::Information : BoxKind::Warning);
    EXPECT_EQ(boxes[1].text.toStdString(), c.warning.empty() ? "Brisanje uspesno!" : c.warning);
    EXPECT_TRUE(messages.empty());
}

INSTANTIATE_TEST_SUITE_P(Tables, DeleteAll, ::testing::ValuesIn(DeleteCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ArticlesTest, CancelledDeletionSendsNothing) {
    dialogs.QueueAnswer(mrCancel);
    PressMenuKey('2');
    EXPECT_TRUE(Received().empty());
    EXPECT_EQ(dialogs.Boxes().size(), 1u);
    EXPECT_EQ(PrinterArticles().size(), 3u);
}

namespace {

struct LossCase {
    const char* name;
    int answered;        // requests the printer answers before it refuses every frame
    int failedExchanges; // exchanges tried after that, each refused to the end
    size_t left;         // articles still in the table
    std::string warning;
};

void PrintTo(const LossCase& c, std::ostream* os) {
    *os << c.name;
}

// 300 articles: the count, the idle check, "F", "N", then "D" and "N" in turns.
const LossCase LossCases[] = {
    {"AtTheCount", 0, 1, 300,
     "Stampac javlja greske u komunikaciji - proverite kabl!\n\nStatus: 000000000000"},
    {"AtADeletion", 6, 1, 299,
     "Komanda 107 - Izmena artikla\nStampac javlja greske u komunikaciji - proverite kabl!\n\nStatus: "
     "000000000000"},
    {"AtTheWalk", 7, 2, 298, NotAllDeleted},
};

} // namespace

class DeleteAllLosingThePrinter : public ArticlesTest, public ::testing::WithParamInterface<LossCase> {};

// A lost printer ends the deletion at once instead of costing a failed exchange per article.
TEST_P(DeleteAllLosingThePrinter, StopsAndEndsTheProgram) {
    const LossCase& c = GetParam();
    std::vector<int> numbers;
    for (int n = 1; n <= 300; ++n)
        numbers.push_back(n);
    HoldArticles(TableOf(numbers));
    printer.faults().NakAfter(c.answered);

    PressMenuKey('2');

    EXPECT_TRUE(Application::Terminated());
    EXPECT_EQ(Received().size(), static_cast<size_t>(c.answered));
    EXPECT_EQ(printer.Counters().Naks, c.failedExchanges * FPCommand00::Attempts);
    EXPECT_EQ(PrinterArticles().size(), c.left);
    ASSERT_EQ(dialogs.Boxes().size(), 2u);
    EXPECT_EQ(dialogs.Boxes()[1].kind, BoxKind::Warning);
    EXPECT_EQ(dialogs.Boxes()[1].text.toStdString(), c.warning);
}

INSTANTIATE_TEST_SUITE_P(Faults, DeleteAllLosingThePrinter, ::testing::ValuesIn(LossCases),
                         [](const auto& info) { return std::string(info.param.name); });
