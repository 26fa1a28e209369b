#include "ArticlesFixture.h"

#include "link/P00_fpcommand.h"
#include "link/ScriptedPort.h"

#include <cstdio>
#include <set>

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

    EXPECT_EQ(Received(), WithIdentityRead(c.sent));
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

namespace {

// A printer that writes its article numbers five digits wide, leading zeros and all.
class ZeroPaddingPrinter {
public:
    // refused: an article whose deletion the printer turns down (0: none).
    explicit ZeroPaddingPrinter(std::set<int> articles, int refused = 0)
        : articles_(std::move(articles)), refused_(refused) {}

    bool Refuses(int command, const std::string& data) const {
        return command == 107 && !data.empty() && data[0] == 'D' && std::stoi(data.substr(1)) == refused_;
    }

    std::string Reply(int command, const std::string& data) {
        if (command == 76)
            return "0,0,0,0";
        if (command == 83)
            return "0,111000000";
        if (command != 107 || data.empty())
            return "";
        switch (data[0]) {
        case 'I':
            return "1000,0," + std::to_string(articles_.size()) + ",32";
        case 'F':
        case 'N': {
            const auto next = data == "F" ? articles_.begin() : articles_.upper_bound(cursor_);
            if (next == articles_.end())
                return "F";
            cursor_ = *next;
            return Fields(*next);
        }
        case 'R':
            return articles_.count(std::stoi(data.substr(1))) ? Fields(std::stoi(data.substr(1))) : "F";
        case 'D':
            articles_.erase(std::stoi(data.substr(1)));
            return "";
        case 'P':
            articles_.insert(std::stoi(data.substr(2, data.find(',') - 2)));
            return "";
        default:
            return "";
        }
    }

    const std::set<int>& Articles() const { return articles_; }

private:
    static std::string Fields(int number) {
        char padded[8];
        std::snprintf(padded, sizeof padded, "%05d", number);
        return std::string("P,") + padded + ",\xC0,1.00,0,Artikal";
    }

    std::set<int> articles_;
    int refused_;
    int cursor_ = 0;
};

// Replies as the printer does, a refused command with the general-error bit.
void AnswerAs(ScriptedPort& scripted, ZeroPaddingPrinter& printer) {
    scripted.Responder = [&printer](const ScriptedPort::Bytes& frame, int) {
        const std::string data = frame.substr(4, frame.size() - 10);
        static const std::uint8_t generalError[6] = {0xA0, 0x80, 0x80, 0x80, 0x80, 0x80};
        if (printer.Refuses(FrameCmd(frame), data))
            return ReplyFrame(FrameSeq(frame), FrameCmd(frame), "", generalError);
        return ReplyFrame(FrameSeq(frame), FrameCmd(frame), printer.Reply(FrameCmd(frame), data));
    };
    PrinterPort = &scripted;
}

// The command and data of every frame written, in order.
Sends FramesSent(const ScriptedPort& port) {
    Sends sent;
    for (const auto& frame : port.Writes)
        sent.emplace_back(FrameCmd(frame), frame.substr(4, frame.size() - 10));
    return sent;
}

} // namespace

// A deletion names the article with the number text of the printer's own reply, unchanged.
TEST_F(ArticlesTest, DeletionsSendTheArticleNumberAsThePrinterWroteIt) {
    ZeroPaddingPrinter padding({3, 5});
    ScriptedPort scripted;
    AnswerAs(scripted, padding);

    PressMenuKey('2');

    EXPECT_EQ(FramesSent(scripted),
              WithIdentityRead({Count, Idle, First, Next, Article("D00005"), Next, Count, Mask, Read1,
                                Article(std::string("P\xC0") + "1,1.00," + Placeholder), First, Next,
                                Article("D00003"), Count}));
    EXPECT_EQ(padding.Articles(), std::set<int>{1});
    ASSERT_EQ(dialogs.Boxes().size(), 2u);
    EXPECT_EQ(dialogs.Boxes()[1].text, "Brisanje uspesno!");
}

// A deletion the printer turns down is passed over; with more than one article left at the end of
// the walk the deletion does not claim success.
TEST_F(ArticlesTest, ARefusedDeletionEndsWithTheWarningThatNotAllWereDeleted) {
    ZeroPaddingPrinter refusing({3, 5}, 5);
    ScriptedPort scripted;
    AnswerAs(scripted, refusing);

    PressMenuKey('2');

    EXPECT_EQ(FramesSent(scripted),
              WithIdentityRead({Count, Idle, First, Next, Article("D00005"), Next, Count}));
    EXPECT_EQ(refusing.Articles(), (std::set<int>{3, 5}));
    ASSERT_EQ(dialogs.Boxes().size(), 2u);
    EXPECT_EQ(dialogs.Boxes()[1].text.toStdString(), NotAllDeleted);
}

TEST_F(ArticlesTest, CancelledDeletionSendsNothing) {
    dialogs.QueueAnswer(mrCancel);
    PressMenuKey('2');
    EXPECT_TRUE(Received().empty());
    EXPECT_EQ(dialogs.Boxes().size(), 1u);
    EXPECT_EQ(PrinterArticles().size(), 3u);
}

TEST_F(ArticlesTest, StoppedDeletionSaysHowManyArticlesThePrinterStillHolds) {
    std::vector<int> numbers;
    for (int n = 1; n <= 1000; ++n)
        numbers.push_back(n);
    HoldArticles(TableOf(numbers));
    CancelAfter(10);
    PressMenuKey('2');

    ASSERT_GT(sentAtCancel, 0u) << "the progress window was never seen";
    const auto sent = Received();
    // Up to the stop, at most the deletion under way and its next step, then the count.
    EXPECT_LE(sent.size(), sentAtCancel + 3);
    EXPECT_EQ(sent.back(), (std::pair<int, std::string>{107, "I"}));
    const size_t held = PrinterArticles().size();
    EXPECT_GT(held, 1u);
    EXPECT_LT(held, 1000u);
    ASSERT_EQ(dialogs.Boxes().size(), 2u);
    EXPECT_EQ(dialogs.Boxes()[1].kind, BoxKind::Information);
    EXPECT_EQ(dialogs.Boxes()[1].text,
              QString("Brisanje je prekinuto.\nU stampacu ima artikala: %1").arg(held));
}

namespace {

struct LossCase {
    const char* name;
    int answered;        // requests the printer answers before it refuses every frame
    int failedExchanges; // exchanges tried after that, each refused to the end
    size_t left;         // articles still in the table
    bool endsProgram;    // the lost exchange went through a command method, which asks for the end
    std::string warning;
    std::string ending; // what the program shows as it ends, when it does
};

void PrintTo(const LossCase& c, std::ostream* os) {
    *os << c.name;
}

// 300 articles: the record's identity read, the count, the idle check, "F", "N", then "D" and
// "N" in turns.
const LossCase LossCases[] = {
    {"AtTheCount", 1, 1, 300, true,
     "Stampac javlja greske u komunikaciji - proverite kabl!\n\nStatus: 000000000000",
     "Komanda 107I\nStampac javlja greske u komunikaciji - proverite kabl!\n\nStatus: 000000000000"},
    {"AtADeletion", 7, 1, 299, true,
     "Stampac je prestao da odgovara kod 3. artikla.\n\nKomanda 107 - Izmena artikla\nStampac javlja greske "
     "u "
     "komunikaciji - proverite kabl!\n\nStatus: 000000000000",
     "Stampac je prestao da odgovara kod 3. artikla.\n\nKomanda 107 - Izmena artikla\nStampac javlja greske "
     "u "
     "komunikaciji - proverite kabl!\n\nStatus: 000000000000"},
    {"AtTheWalk", 8, 1, 298, false,
     "Stampac je prestao da odgovara kod 4. artikla.\n\nStampac javlja greske u komunikaciji - proverite "
     "kabl!\n\nStatus: 000000000000",
     ""},
};

} // namespace

class DeleteAllLosingThePrinter : public ArticlesTest, public ::testing::WithParamInterface<LossCase> {};

// A lost printer ends the deletion at once instead of costing a failed exchange per article; the
// warning names the article. Where a command method lost it, the program ends with that text.
TEST_P(DeleteAllLosingThePrinter, StopsAtOnceAndNamesTheArticle) {
    const LossCase& c = GetParam();
    std::vector<int> numbers;
    for (int n = 1; n <= 300; ++n)
        numbers.push_back(n);
    HoldArticles(TableOf(numbers));
    printer.faults().NakAfter(c.answered);

    PressMenuKey('2');

    EXPECT_EQ(Application::Terminated(), c.endsProgram);
    EXPECT_EQ(Received().size(), static_cast<size_t>(c.answered));
    EXPECT_EQ(printer.Counters().Naks, c.failedExchanges * FPCommand00::Attempts);
    EXPECT_EQ(PrinterArticles().size(), c.left);
    ASSERT_EQ(dialogs.Boxes().size(), 2u);
    EXPECT_EQ(dialogs.Boxes()[1].kind, BoxKind::Warning);
    EXPECT_EQ(dialogs.Boxes()[1].text.toStdString(), c.warning);
    EXPECT_EQ(dialogs.Boxes()[1].suppressed, c.endsProgram);
    if (c.endsProgram) {
        testing::internal::CaptureStderr();
        EXPECT_EQ(Application::ReportEnd(), 1);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.ending + "\n");
        EXPECT_EQ(dialogs.Boxes().back().text.toStdString(), c.ending);
    }
}

INSTANTIATE_TEST_SUITE_P(Faults, DeleteAllLosingThePrinter, ::testing::ValuesIn(LossCases),
                         [](const auto& info) { return std::string(info.param.name); });
