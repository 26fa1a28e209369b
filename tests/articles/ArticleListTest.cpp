/*
 * Tests the article list written by key 6 of the article service menu on the simulated printer.
 * After a confirmation box, the articles are fetched by command 107, first with "F" and then with
 * "N", one exchange more than there are articles, and command 90 with "1" follows; the list is
 * then written in one piece to a file named by ArticleListFileName. Each test runs in a temporary
 * directory, so the files left behind are known exactly. The cases cover a full list, an empty
 * table, cancelling at the start, a start folder that cannot be written, stopping from the
 * progress window and losing the printer on the way.
 */
#include "ArticlesFixture.h"

#include "windowbase/OutputFolderFixture.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

// Binary mode keeps "\r\n" and bytes above 127 exactly as written, so the comparison checks the
// file's bytes.
std::string ReadFile(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Several tests put an older list in place first, to see whether it is replaced or kept.
void WriteFile(const std::string& name, const std::string& text) {
    std::ofstream(name, std::ios::binary) << text;
}

// The name ArticleListFileName gives for the printer these tests run on, whose fiscal memory
// digits are 001234.
const char* const ListFile = "AG001234_PLU.txt";

} // namespace

class ArticleList : public ArticlesTest {
protected:
    // The list is written to the current folder, so Names() shows every file the run left behind.
    InTemporaryDirectory directory;
};

// Worked row: the name Sok "Jabuka" is written as "Sok ""Jabuka""", with inner quotes doubled and
// the whole quoted; Hleb needs no quotes, while names with a space or tab get them; articles come
// out in number order.
TEST_F(ArticleList, OneLinePerArticleInNumberOrderWithFields15234Quoted) {
    HoldArticles({
        {1, {0xC0, "1.00", "Hleb", 0}},
        {2, {0xC3, "99.90", "Mleko 1l", 3}},
        {5, {0xC0, "1.00", "5 Test artikal 5", 0}},
        {17, {0xC4, "120.00", "Sok \"Jabuka\"", 0}},
        {40, {0xC8, "7.50", "\"Tab\"\tX", 12}},
    });
    // The older content must be replaced completely, not added to.
    WriteFile(ListFile, "an older list\r\n");

    PressMenuKey('6');

    EXPECT_EQ(ReadFile(ListFile), "1,Hleb,\xC0,1.00,0\r\n"
                                  "2,\"Mleko 1l\",\xC3,99.90,3\r\n"
                                  "5,\"5 Test artikal 5\",\xC0,1.00,0\r\n"
                                  "17,\"Sok \"\"Jabuka\"\"\",\xC4,120.00,0\r\n"
                                  "40,\"\"\"Tab\"\"\tX\",\xC8,7.50,12\r\n");
    EXPECT_EQ(directory.Names(), std::vector<std::string>{ListFile});
    // Five articles take one "F" and five "N" exchanges, then command 90.
    EXPECT_EQ(Received(),
              (Sent{{107, "F"}, {107, "N"}, {107, "N"}, {107, "N"}, {107, "N"}, {107, "N"}, {90, "1"}}));
    const auto& boxes = dialogs.Boxes();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].kind, BoxKind::Confirmation);
    EXPECT_EQ(boxes[0].buttons, BoxButtons::OkCancel);
    EXPECT_EQ(boxes[0].text, "Ova operacija moze da potraje!\nDa li zelite da nastavite?");
    EXPECT_EQ(boxes[1].kind, BoxKind::Information);
    // With a writable start folder, the closing box gives the full path and says the file is in
    // the folder the program was started from.
    EXPECT_EQ(boxes[1].text.toStdString(), "Operacija citanja je uspesno izvrsena.\nFile " +
                                               (std::filesystem::current_path() / ListFile).string() +
                                               " se nalazi u direktorijumu iz koga je startovan program.");
}

TEST_F(ArticleList, AnEmptyTableGivesAnEmptyFile) {
    HoldArticles({});
    PressMenuKey('6');
    // An empty table still creates the file, with no lines in it.
    EXPECT_EQ(ReadFile(ListFile), "");
    EXPECT_EQ(directory.Names(), std::vector<std::string>{ListFile});
}

TEST_F(ArticleList, CancelSendsAndWritesNothing) {
    // Cancel at the confirmation stops before any exchange and before any folder is asked for.
    dialogs.QueueAnswer(mrCancel);
    PressMenuKey('6');
    EXPECT_TRUE(Received().empty());
    EXPECT_TRUE(directory.Names().empty());
    EXPECT_EQ(dialogs.Boxes().size(), 1u);
    EXPECT_TRUE(dialogs.FolderRequests().empty());
}

// Started from a folder it cannot write in, the list asks for another once the technician has
// said yes, before its first exchange. The closing box names the chosen folder instead of the
// start folder.
TEST_F(ArticleList, AnUnwritableStartFolderIsReplacedBeforeTheWalk) {
    HoldArticles(TableOf({1, 2}));
    const std::filesystem::path chosen = directory.Outer() / "chosen";
    std::filesystem::create_directory(chosen);
    StartedFromUnwritableFolder started;
    // sentAtChoice holds what the printer had received when the folder was chosen, so its being
    // empty shows the choice came before the first exchange.
    DialogsNotingTheChoice<Sent> watching;
    watching.sent = [this] { return Received(); };
    watching.QueueFolder(QString::fromStdString(chosen.string()));
    PressMenuKey('6');

    EXPECT_TRUE(watching.sentAtChoice.empty());
    ASSERT_EQ(watching.Boxes().size(), 3u);
    EXPECT_EQ(watching.Boxes()[0].kind, BoxKind::Confirmation);
    // The second box refuses the start folder before another is asked for.
    EXPECT_EQ(watching.Boxes()[1].text.toStdString(), StartedFromUnwritableFolder::Refusal());
    EXPECT_EQ(watching.Boxes()[2].text.toStdString(),
              "Operacija citanja je uspesno izvrsena.\nFile " + (chosen / ListFile).string() +
                  " se nalazi u direktorijumu " + chosen.string() + ".");
    EXPECT_EQ(ReadFile((chosen / ListFile).string()),
              "1,\"Artikal 1\",\xC0,1.00,0\r\n2,\"Artikal 2\",\xC0,1.00,0\r\n");
    EXPECT_EQ(Received(), (Sent{{107, "F"}, {107, "N"}, {107, "N"}, {90, "1"}}));
}

TEST_F(ArticleList, GivingUpOnAnotherFolderSendsNothing) {
    StartedFromUnwritableFolder started;
    // OK passes the confirmation; Cancel answers the warning about the start folder, and giving up
    // there sends nothing.
    dialogs.QueueAnswer(mrOk);
    dialogs.QueueAnswer(mrCancel);
    PressMenuKey('6');
    EXPECT_TRUE(Received().empty());
    ASSERT_EQ(dialogs.Boxes().size(), 2u);
    EXPECT_EQ(dialogs.Boxes()[1].kind, BoxKind::Warning);
}

namespace {

struct ListLossCase {
    const char* name;
    bool silent; // silent, or refusing every frame with NAK
    const char* failure;
};

// Lets gtest name each case in its output instead of printing the struct's bytes.
void PrintTo(const ListLossCase& c, std::ostream* os) {
    *os << c.name;
}

// Faults start after three answered frames, so both failures are reported at the fourth article;
// only the reason given by the printer's status differs.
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
    // A thousand articles keep the walk going long enough for the progress window to be cancelled
    // during it.
    HoldArticles(TableOf(numbers));
    WriteFile(ListFile, "an older list\r\n");
    CancelAfter(10);
    PressMenuKey('6');

    // A non-zero sentAtCancel shows the cancel came while exchanges were under way.
    ASSERT_GT(sentAtCancel, 0u) << "the progress window was never seen";
    // At most one exchange may follow the cancel.
    EXPECT_LE(Received().size(), sentAtCancel + 1);
    EXPECT_EQ(ReadFile(ListFile), "an older list\r\n");
    // The older list stays and nothing partial is left beside it.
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
        printer.faults().SilentAfter(3);
    else
        printer.faults().NakAfter(3);

    // Timing the run bounds how many exchanges were allowed to fail.
    const auto start = std::chrono::steady_clock::now();
    PressMenuKey('6');
    const auto elapsed = std::chrono::steady_clock::now() - start;

    EXPECT_EQ(Received(), (Sent{{107, "F"}, {107, "N"}, {107, "N"}}));
    EXPECT_EQ(ReadFile(ListFile), "an older list\r\n");
    EXPECT_EQ(directory.Names(), std::vector<std::string>{ListFile});
    ASSERT_EQ(dialogs.Boxes().size(), 2u);
    EXPECT_EQ(dialogs.Boxes()[1].kind, BoxKind::Error);
    EXPECT_EQ(dialogs.Boxes()[1].text, c.failure);
    // One failed exchange: 5.6 s when silent; a second would pass 11 s.
    EXPECT_LT(elapsed, std::chrono::seconds(10));
    // The NAK count equals FPCommand00::Attempts: the failing frame was tried that many times and
    // nothing was sent after it.
    if (!c.silent)
        EXPECT_EQ(printer.Counters().Naks, FPCommand00::Attempts);
}

INSTANTIATE_TEST_SUITE_P(Faults, ArticleListLosingThePrinter, ::testing::ValuesIn(ListLossCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Worked case: "\xC0\xC3" followed by "0012345678" gives AG001234, since the first two bytes are
// skipped and at most six characters kept; two bytes or fewer leave only AG_PLU.txt; each '/' and
// '.' becomes '_', so "/x/../" gives AG_x_____PLU.txt.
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
