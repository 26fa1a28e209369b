#include "ArticlesFixture.h"

#include "operations/ArticleOperations.h"
#include "windowbase/OutputFolderFixture.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

std::string ReadFile(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void WriteFile(const std::string& name, const std::string& text) {
    std::ofstream(name, std::ios::binary) << text;
}

const char* const ListFile = "AG001234_PLU.txt";

} // namespace

class ArticleList : public ArticlesTest {
protected:
    InTemporaryDirectory directory;
};

TEST_F(ArticleList, OneLinePerArticleInNumberOrderWithFields15234Quoted) {
    HoldArticles({
        {1, {0xC0, "1.00", "Hleb", 0}},
        {2, {0xC3, "99.90", "Mleko 1l", 3}},
        {5, {0xC0, "1.00", "5 Test artikal 5", 0}},
        {17, {0xC4, "120.00", "Sok \"Jabuka\"", 0}},
        {40, {0xC8, "7.50", "\"Tab\"\tX", 12}},
    });
    WriteFile(ListFile, "an older list\r\n");

    PressMenuKey('6');

    EXPECT_EQ(ReadFile(ListFile), "1,Hleb,\xC0,1.00,0\r\n"
                                  "2,\"Mleko 1l\",\xC3,99.90,3\r\n"
                                  "5,\"5 Test artikal 5\",\xC0,1.00,0\r\n"
                                  "17,\"Sok \"\"Jabuka\"\"\",\xC4,120.00,0\r\n"
                                  "40,\"\"\"Tab\"\"\tX\",\xC8,7.50,12\r\n");
    EXPECT_EQ(directory.Names(), std::vector<std::string>{ListFile});
    // The count first, for the question's estimate; then the walk and the fiscal-memory number.
    EXPECT_EQ(
        Received(),
        (Sent{
            {107, "I"}, {107, "F"}, {107, "N"}, {107, "N"}, {107, "N"}, {107, "N"}, {107, "N"}, {90, "1"}}));
    const auto& boxes = dialogs.Boxes();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].kind, BoxKind::Confirmation);
    EXPECT_EQ(boxes[0].buttons, BoxButtons::OkCancel);
    // A pseudo-terminal answers in a few milliseconds: seven exchanges take about a second at most.
    EXPECT_TRUE(
        QRegularExpression("Ova operacija moze da potraje!\nU stampacu ima artikala: 5, citanje traje "
                           "oko [1-3] s\\.\nDa li zelite da nastavite\\?")
            .match(boxes[0].text)
            .hasMatch())
        << boxes[0].text.toStdString();
    EXPECT_EQ(boxes[1].kind, BoxKind::Information);
    EXPECT_EQ(boxes[1].text.toStdString(), "Operacija citanja je uspesno izvrsena.\nFile " +
                                               (std::filesystem::current_path() / ListFile).string() +
                                               " se nalazi u direktorijumu iz koga je startovan program.");
}

TEST_F(ArticleList, AnEmptyTableGivesAnEmptyFile) {
    HoldArticles({});
    PressMenuKey('6');
    EXPECT_EQ(ReadFile(ListFile), "");
    EXPECT_EQ(directory.Names(), std::vector<std::string>{ListFile});
}

TEST_F(ArticleList, CancelAfterTheCountSendsNothingMoreAndWritesNothing) {
    dialogs.QueueAnswer(mrCancel);
    PressMenuKey('6');
    EXPECT_EQ(Received(), (Sent{{107, "I"}}));
    EXPECT_TRUE(directory.Names().empty());
    EXPECT_EQ(dialogs.Boxes().size(), 1u);
    EXPECT_TRUE(dialogs.FolderRequests().empty());
}

// Started from a folder it cannot write in, the list asks for another once the technician has
// said yes: after the count (which the question needs) and before the walk. The closing box names
// the chosen folder instead of the start folder.
TEST_F(ArticleList, AnUnwritableStartFolderIsReplacedBeforeTheWalk) {
    HoldArticles(TableOf({1, 2}));
    const std::filesystem::path chosen = directory.Outer() / "chosen";
    std::filesystem::create_directory(chosen);
    StartedFromUnwritableFolder started;
    struct WatchingDialogs : RecordingDialogs {
        std::function<Sent()> sent;
        Sent sentAtChoice;
        QString ChooseFolder(const QString& title, const QString& start) override {
            sentAtChoice = sent();
            return RecordingDialogs::ChooseFolder(title, start);
        }
    } watching;
    watching.sent = [this] { return Received(); };
    watching.QueueFolder(QString::fromStdString(chosen.string()));
    PressMenuKey('6');

    EXPECT_EQ(watching.sentAtChoice, (Sent{{107, "I"}}));
    ASSERT_EQ(watching.Boxes().size(), 3u);
    EXPECT_EQ(watching.Boxes()[0].kind, BoxKind::Confirmation);
    EXPECT_EQ(watching.Boxes()[1].text.toStdString(), StartedFromUnwritableFolder::Refusal());
    EXPECT_EQ(watching.Boxes()[2].text.toStdString(),
              "Operacija citanja je uspesno izvrsena.\nFile " + (chosen / ListFile).string() +
                  " se nalazi u direktorijumu " + chosen.string() + ".");
    EXPECT_EQ(ReadFile((chosen / ListFile).string()),
              "1,\"Artikal 1\",\xC0,1.00,0\r\n2,\"Artikal 2\",\xC0,1.00,0\r\n");
    EXPECT_EQ(Received().size(), 5u);
}

TEST_F(ArticleList, GivingUpOnAnotherFolderSendsNothingAfterTheCount) {
    StartedFromUnwritableFolder started;
    dialogs.QueueAnswer(mrOk);
    dialogs.QueueAnswer(mrCancel);
    PressMenuKey('6');
    EXPECT_EQ(Received(), (Sent{{107, "I"}}));
    ASSERT_EQ(dialogs.Boxes().size(), 2u);
    EXPECT_EQ(dialogs.Boxes()[1].kind, BoxKind::Warning);
}

// A count the printer refuses leaves the list without an estimate, and the question says so.
TEST_F(ArticleList, AnUnreadCountIsSaidAndTheListStillGoesOn) {
    HoldArticles(TableOf({3, 9}));
    printer.faults().Refuse(107, 1);
    PressMenuKey('6');
    ASSERT_EQ(dialogs.Boxes().size(), 2u);
    EXPECT_EQ(dialogs.Boxes()[0].text,
              "Ova operacija moze da potraje!\nBroj artikala nije procitan, trajanje "
              "nije poznato.\nDa li zelite da nastavite?");
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].rfind("Komanda 107I\nGreska 100!", 0), 0u) << messages[0];
    EXPECT_EQ(ReadFile(ListFile), "3,\"Artikal 3\",\xC0,1.00,0\r\n9,\"Artikal 9\",\xC0,1.00,0\r\n");
}

// On a line that runs at its rate the estimate is the time the list then takes, near enough for
// a technician to plan by: the count's own exchange is measured, and an article's longer reply
// is added at the line's rate.
TEST_F(ArticleList, TheEstimateIsNearTheTimeTheListTakesOnAPacedLine) {
    std::vector<int> numbers;
    for (int n = 1; n <= 250; ++n)
        numbers.push_back(n);
    HoldArticles(TableOf(numbers));
    printer.SetBaudRate(38400);
    port.BaudRate = 38400;
    port.Close();
    QString question;
    std::vector<std::pair<QString, QString>> progress; // step, time left
    QTimer watch;
    watch.setInterval(5);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (TFormProgress* window = LongWork::Window();
            window != nullptr && !window->LabelStep->text().isEmpty())
            progress.emplace_back(window->LabelStep->text(), window->LabelLeft->text());
    });
    watch.start();
    QElapsedTimer walk;
    struct TimingDialogs : RecordingDialogs {
        QElapsedTimer* walk;
        int Show(BoxKind kind, const QString& text, BoxButtons buttons) override {
            const int answer = RecordingDialogs::Show(kind, text, buttons);
            if (kind == BoxKind::Confirmation)
                walk->start();
            return answer;
        }
    } timing;
    timing.walk = &walk;
    PressMenuKey('6');
    const qint64 tookMs = walk.elapsed();
    watch.stop();

    ASSERT_EQ(timing.Boxes().size(), 2u);
    const auto match =
        QRegularExpression("U stampacu ima artikala: 250, citanje traje oko (?:(\\d+) min )?(\\d+) s\\.")
            .match(timing.Boxes()[0].text);
    ASSERT_TRUE(match.hasMatch()) << timing.Boxes()[0].text.toStdString();
    const qint64 estimateMs = (match.captured(1).toLongLong() * 60 + match.captured(2).toLongLong()) * 1000;
    std::printf("250 articles at 38400 bit/s: estimate %lld ms, took %lld ms\n",
                static_cast<long long>(estimateMs), static_cast<long long>(tookMs));
    EXPECT_GE(estimateMs, tookMs * 2 / 3) << "took " << tookMs << " ms";
    EXPECT_LE(estimateMs, tookMs * 2 + 1000) << "took " << tookMs << " ms";
    const std::string list = ReadFile(ListFile);
    EXPECT_EQ(std::count(list.begin(), list.end(), '\n'), 250);

    // The progress window counts the articles against the count and gives the time left from the
    // first step on.
    ASSERT_FALSE(progress.empty());
    EXPECT_TRUE(progress.front().first.endsWith(" od 250")) << progress.front().first.toStdString();
    for (const auto& [step, left] : progress)
        EXPECT_FALSE(left.contains("nepoznato")) << step.toStdString();
}

namespace {

struct ListLossCase {
    const char* name;
    bool silent; // silent, or refusing every frame with NAK
    const char* failure;
};

void PrintTo(const ListLossCase& c, std::ostream* os) {
    *os << c.name;
}

const ListLossCase ListLossCases[] = {
    {"Refusing", false,
     "Stampac je prestao da odgovara kod 4. artikla.\n\nStampac javlja greske u komunikaciji - proverite "
     "kabl!\n\nStatus: 000000000000"},
    {"Silent", true,
     "Stampac je prestao da odgovara kod 4. artikla.\n\nStampac se ne javlja - proverite stampac i "
     "kabl!\n\nStatus: 000000000000"},
};

} // namespace

TEST_F(ArticleList, StoppedItWritesNothingAndKeepsTheEarlierFile) {
    std::vector<int> numbers;
    for (int n = 1; n <= 1000; ++n)
        numbers.push_back(n);
    HoldArticles(TableOf(numbers));
    WriteFile(ListFile, "an older list\r\n");
    CancelAfter(10);
    PressMenuKey('6');

    ASSERT_GT(sentAtCancel, 0u) << "the progress window was never seen";
    EXPECT_LE(Received().size(), sentAtCancel + 1);
    EXPECT_EQ(ReadFile(ListFile), "an older list\r\n");
    EXPECT_EQ(directory.Names(), std::vector<std::string>{ListFile});
    ASSERT_EQ(dialogs.Boxes().size(), 2u);
    EXPECT_EQ(dialogs.Boxes()[1].kind, BoxKind::Information);
    EXPECT_EQ(dialogs.Boxes()[1].text, "Citanje je prekinuto.\nFile nije upisan.");
}

class ArticleListLosingThePrinter : public ArticleList, public ::testing::WithParamInterface<ListLossCase> {};

// A list cut short is not written over the earlier one and is not reported as done; the walk
// ends at the first failed exchange, and the box names the article it was after.
TEST_P(ArticleListLosingThePrinter, KeepsTheEarlierFileAndShowsTheFailure) {
    const ListLossCase& c = GetParam();
    std::vector<int> numbers;
    for (int n = 1; n <= 200; ++n)
        numbers.push_back(n);
    HoldArticles(TableOf(numbers));
    WriteFile(ListFile, "an older list\r\n");
    if (c.silent)
        printer.faults().SilentAfter(4);
    else
        printer.faults().NakAfter(4);

    const auto start = std::chrono::steady_clock::now();
    PressMenuKey('6');
    const auto elapsed = std::chrono::steady_clock::now() - start;

    EXPECT_EQ(Received(), (Sent{{107, "I"}, {107, "F"}, {107, "N"}, {107, "N"}}));
    EXPECT_EQ(ReadFile(ListFile), "an older list\r\n");
    EXPECT_EQ(directory.Names(), std::vector<std::string>{ListFile});
    ASSERT_EQ(dialogs.Boxes().size(), 2u);
    EXPECT_EQ(dialogs.Boxes()[1].kind, BoxKind::Error);
    EXPECT_EQ(dialogs.Boxes()[1].text, c.failure);
    // One failed exchange: 5.6 s when silent; a second would pass 11 s.
    EXPECT_LT(elapsed, std::chrono::seconds(10));
    if (!c.silent)
        EXPECT_EQ(printer.Counters().Naks, FPCommand00::Attempts);
}

INSTANTIATE_TEST_SUITE_P(Faults, ArticleListLosingThePrinter, ::testing::ValuesIn(ListLossCases),
                         [](const auto& info) { return std::string(info.param.name); });

// count + 2 exchanges (the walk's closing one, the fiscal-memory number), each as long as the
// count's; an article's longer reply counts only on a line that moved the count at its rate.
TEST(ArticleListEstimate, ExchangesAsLongAsTheMeasuredOneAndTheLongerReplyOnAPacedLine) {
    struct Case {
        int count;
        long long exchangeUs, exchangeWireUs, extraWireUs, estimateMs;
    };
    const Case cases[] = {
        {100, 40'000, 25'000, 10'000, 102 * 50}, // a real line at 19200 bit/s: it took its wire time
        {100, 400, 25'000, 10'000, 41},          // a pseudo-terminal: bytes cost nothing
        {0, 40'000, 25'000, 10'000, 2 * 50},     // no article: the walk's one exchange and the number
        {-1, 40'000, 25'000, 10'000, -1},        // the count could not be read
        {5000, 12'500, 25'000, 10'000, 112'545}, // half the wire time: paced
        {5000, 12'499, 25'000, 10'000, 62'520},  // less: not
    };
    for (const Case& c : cases)
        EXPECT_EQ(ArticleListEstimateMs(c.count, c.exchangeUs, c.exchangeWireUs, c.extraWireUs), c.estimateMs)
            << c.count << " articles, " << c.exchangeUs << " us";
}

TEST(ArticleListFileName, AGThenTheSixFiscalMemoryDigitsMadeSafe) {
    const std::pair<std::string, std::string> cases[] = {
        {"\xC0\xC3"
         "001234",
         "AG001234_PLU.txt"},
        {"\xC0\xC3"
         "0012345678",
         "AG001234_PLU.txt"},
        {"\xC0\xC3"
         "12",
         "AG12_PLU.txt"},
        {"AB", "AG_PLU.txt"},
        {"", "AG_PLU.txt"},
        {"\xC0\xC3"
         "/x/../",
         "AG_x_____PLU.txt"},
    };
    for (const auto& [ibfm, name] : cases)
        EXPECT_EQ(TFormServMenuArt::ArticleListFileName(ibfm), name) << "IBFM " << ibfm;
}
