/*
 * Tests the fiscal menu window: its captions, the keys that open other windows modally, the keys
 * that send one command straight away, the question before the daily closing, and the key that
 * saves the printer's data to a text file. Key presses go through AsFromQt, and a callback
 * registered with OnNextModal before the key deals with the modal window the key opens. The
 * fixture records message boxes, so the tests check the requests the simulated printer received,
 * the boxes shown and the files in a temporary directory. The save tests build the expected file
 * from the simulator's own state, then cover failing queries, a printer lost part way, names that
 * are not regular files and a start folder that cannot be written.
 */
#include "FiscalFixture.h"
#include "windowbase/OutputFolderFixture.h"

#include "ui/ProgramDialogs.h"
#include "ui/TPanel.h"

#include <QAbstractButton>
#include <QMessageBox>

#include <QEventLoop>
#include <functional>
#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;

TEST_F(FiscalTest, MenuCarriesItsTitleAndEntries) {
    EXPECT_EQ(menu->windowTitle(), "Fiskalizacija");
    const char* const captions[10] = {
        "Izlaz - povratak ( Esc )", "Podesi vreme", "Stampaj dijagnostiku", "Unesi zaglavlja", "Unesi PIB",
        "Unesi Poreske stope",      "Fiskalizuj !", "Dnevni izvestaj (Z)",  "Sacuvaj podatke", "X"};
    // Row n from 1 to 9 belongs to key n, as the tests below use it: 1 opens the clock window, 7
    // is the daily closing, 8 saves and 9 does nothing.
    for (int row = 0; row < 10; ++row)
        EXPECT_EQ(menu->TextPanel(row)->Caption(), captions[row]) << row;
}

// The lambda captures nothing and is only called after the key press, so it reads the form pointer
// at the time of the check.
struct OpensCase {
    char key;
    std::function<TForm*()> window;
};

// Lets googletest name a failing case by its key instead of dumping the struct's bytes, which
// include a std::function.
void PrintTo(const OpensCase& c, std::ostream* out) {
    *out << "key " << c.key;
}

class MenuOpens : public FiscalTest, public ::testing::WithParamInterface<OpensCase> {};

TEST_P(MenuOpens, ItsWindowModally) {
    TForm* opened = nullptr;
    // Registered before the key: the modal window is recorded and closed at once, so its modal
    // loop returns and FormKeyPress can finish. A window that is not a TForm leaves opened null,
    // and the test then fails.
    OnNextModal([&](QWidget* modal) {
        opened = qobject_cast<TForm*>(modal);
        if (opened != nullptr)
            opened->Close();
    });
    char key = GetParam().key;
    AsFromQt([&] { menu->FormKeyPress(key); });
    // Only the exact expected form object passes.
    EXPECT_EQ(opened, GetParam().window());
}

// Each instance is named by its key character.
INSTANTIATE_TEST_SUITE_P(Entries, MenuOpens,
                         ::testing::Values(OpensCase{'1', [] { return FormVreme; }},
                                           OpensCase{'3', [] { return FormZaglavlja; }},
                                           OpensCase{'4', [] { return FormPib; }},
                                           OpensCase{'5', [] { return FormPorezi; }},
                                           OpensCase{'6', [] { return FormFiskalizacija; }}),
                         [](const auto& info) { return std::string(1, info.param.key); });

// A menu key that sends one command by itself, with the data expected, and the title that begins
// the error box when the printer refuses it.
struct ReportCase {
    char key;
    int command;
    std::string data;
    std::string title;
    bool asksFirst; // a question the recorder answers Yes comes before the command
};

void PrintTo(const ReportCase& c, std::ostream* out) {
    *out << "key " << c.key;
}

class MenuReport : public FiscalTest, public ::testing::WithParamInterface<ReportCase> {};

TEST_P(MenuReport, RunsItsCommandAndLeavesAFailureToTheErrorBox) {
    const auto& c = GetParam();
    // Presses the key and, when a question comes first, checks that it offers Yes and No. It then
    // drops the question from the record by clearing and showing the rest again, so later checks
    // see only what followed it.
    const auto pressAndPassTheQuestion = [&] {
        char key = c.key;
        AsFromQt([&] { menu->FormKeyPress(key); });
        if (c.asksFirst) {
            ASSERT_FALSE(dialogs.Boxes().empty());
            EXPECT_EQ(dialogs.Boxes()[0].buttons, BoxButtons::YesNo);
            // Copied before Clear, which empties the vector these iterators point into.
            std::vector<RecordingDialogs::Box> rest(dialogs.Boxes().begin() + 1, dialogs.Boxes().end());
            dialogs.Clear();
            for (const auto& box : rest)
                dialogs.Show(box.kind, box.text, box.buttons);
        }
    };
    pressAndPassTheQuestion();
    auto requests = Requests();
    // The daily closing changes the printer: the record reads its identity (90) first.
    if (c.asksFirst) {
        ASSERT_FALSE(requests.empty());
        EXPECT_EQ(requests[0].Command, 90);
        requests.erase(requests.begin());
    }
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].Command, c.command);
    EXPECT_EQ(requests[0].Data, c.data);
    EXPECT_TRUE(dialogs.Boxes().empty());

    // The command is refused once, so the second press must end in a single error box while the
    // program keeps running.
    printer.faults().Refuse(c.command, 1);
    pressAndPassTheQuestion();
    ASSERT_EQ(dialogs.Boxes().size(), 1u);
    EXPECT_EQ(dialogs.Boxes()[0].kind, BoxKind::Error);
    // rfind at position 0 checks only that the text starts with the title, error and status;
    // anything after them is not compared.
    EXPECT_EQ(dialogs.Boxes()[0].text.toStdString().rfind(c.title + "\nGreska 100!\n\nStatus: 2002", 0), 0u)
        << dialogs.Boxes()[0].text.toStdString();
    EXPECT_FALSE(Application::Terminated());
}

// Key 2 sends 71 with no data without asking; only key 7 asks first.
INSTANTIATE_TEST_SUITE_P(
    Entries, MenuReport,
    ::testing::Values(ReportCase{'2', 71, "", "Komanda 71 - Diagnostika stampaca", false},
                      ReportCase{'7', 69, "0A", "Komanda 69 - Zatvaranje dana neuspesno", true}),
    [](const auto& info) { return std::string(1, info.param.key); });

// Compared whole against the question box's text, line break included.
const QString DailyClosingQuestion =
    "Dnevni izvestaj (Z) se trajno upisuje u fiskalnu memoriju i ne moze se ponistiti.\n"
    "Da li zelite da nastavite?";

TEST_F(FiscalTest, TheZReportAsksFirstAndGoesOnlyOnYes) {
    // Queued before the key so the question gets No when it appears; no request may follow.
    dialogs.QueueAnswer(mrNo);
    char key = '7';
    AsFromQt([&] { menu->FormKeyPress(key); });
    EXPECT_TRUE(Requests().empty());
    ASSERT_EQ(dialogs.Boxes().size(), 1u);
    EXPECT_EQ(dialogs.Boxes()[0].kind, BoxKind::Confirmation);
    EXPECT_EQ(dialogs.Boxes()[0].buttons, BoxButtons::YesNo);
    EXPECT_EQ(dialogs.Boxes()[0].text, DailyClosingQuestion);

    dialogs.QueueAnswer(mrYes);
    key = '7';
    AsFromQt([&] { menu->FormKeyPress(key); });
    EXPECT_EQ(Received(), WithIdentityRead({{69, "0A"}}));
}

// On the program's own box: Esc and Enter (No is the default) send nothing, a click on Yes sends.
TEST_F(FiscalTest, TheZReportQuestionOnScreenSendsNothingOnEscOrEnter) {
    // While this object lives, the question shows as a real QMessageBox, which the callbacks drive
    // by key or by clicking Yes.
    ProgramDialogs onScreen;
    for (int qtKey : {Qt::Key_Escape, Qt::Key_Return}) {
        // A new callback on each pass, one per window that opens.
        OnNextModal([&](QWidget* box) { PressKey(box, qtKey); });
        char key = '7';
        AsFromQt([&] { menu->FormKeyPress(key); });
        EXPECT_TRUE(Requests().empty()) << qtKey;
    }
    OnNextModal([&](QWidget* box) { qobject_cast<QMessageBox*>(box)->button(QMessageBox::Yes)->click(); });
    char key = '7';
    AsFromQt([&] { menu->FormKeyPress(key); });
    EXPECT_EQ(Received(), WithIdentityRead({{69, "0A"}}));
}

TEST_F(FiscalTest, MenuKeyNineDoesNothing) {
    QWidget* opened = nullptr;
    OnNextModal(
        [&](QWidget* modal) {
            opened = modal;
            if (auto* form = qobject_cast<TForm*>(modal))
                form->Close();
        },
        200);
    char key = '9';
    AsFromQt([&] { menu->FormKeyPress(key); });
    // Runs the event loop for 300 ms, so a window or box that the key opened late would still be
    // seen before the checks.
    QEventLoop wait;
    QTimer::singleShot(300, &wait, &QEventLoop::quit);
    wait.exec();
    EXPECT_EQ(opened, nullptr);
    EXPECT_TRUE(Requests().empty());
    EXPECT_TRUE(dialogs.Boxes().empty());
}

// ---- The saved fiscal data ------------------------------------------------------------------

class SaveFiscalData : public FiscalTest {
protected:
    void SetUp() override {
        FiscalTest::SetUp();
        // Fixes the host clock so the file's Datum line is known as 2006-03-14 09:05:00.
        hostTime = LocalTime(2006, 3, 14, 9, 5, 0);
    }
    void Save() {
        char key = '8';
        AsFromQt([&] { menu->FormKeyPress(key); });
    }
    // The lines the file must hold for the printer as it is now, from the simulator's own state.
    std::vector<std::string> Expected(const std::string& articles) {
        return printer.WithModel([&](sim::PrinterModel& m) {
            const sim::PrinterState& s = m.State();
            // The IBFM line drops the first two bytes of Ibfm and keeps the rest as held; the FW
            // value and the two 32-character rules are fixed text.
            std::vector<std::string> lines{"IBFM\t" + s.Ibfm.substr(2),
                                           "PIB\t" + s.Pib,
                                           "FW\t1.22SR 09NOV03 1230,BB78",
                                           "Datum\t2006-03-14 09:05:00",
                                           "PG\t" + s.GroupMask,
                                           "Br.Art\t" + articles,
                                           "Br. DI\t" + std::to_string(s.DailyReports),
                                           "Jos DI\t" + std::to_string(s.Memory.FreeRecords()),
                                           std::string(32, '=')};
            // The ten header lines sit between the two rules, giving 8 + 1 + 10 + 1 = 20 lines.
            lines.insert(lines.end(), s.Lines.begin(), s.Lines.end());
            lines.push_back(std::string(32, '='));
            return lines;
        });
    }
    // Every line ends with CR LF, the last one included.
    static std::string Joined(const std::vector<std::string>& lines) {
        std::string text;
        for (const auto& line : lines)
            text += line + "\r\n";
        return text;
    }
    InTemporaryDirectory directory;
};

TEST_F(SaveFiscalData, WritesTheTwentyLinesByteForByteAndConfirms) {
    printer.WithModel([](sim::PrinterModel& m) {
        m.State().DailyReports = 7;
        // One line with bytes above 127 and one with leading, inner and trailing spaces check that
        // the file keeps the printer's bytes unchanged.
        m.State().Lines[1] = "\xCF\xD0\xCE\xC4\xC0\xC2\xCD\xC8\xD6\xC0 \x80\xA3";
        m.State().Lines[7] = "  dva razmaka  ";
    });
    const auto expected = Expected("3");
    ASSERT_EQ(expected.size(), 20u);
    Save();
    EXPECT_EQ(InTemporaryDirectory::Entries(directory.Path()),
              std::vector<std::string>{"AG001234_100234567.txt"});
    EXPECT_EQ(InTemporaryDirectory::Contents(directory.Path() / "AG001234_100234567.txt"), Joined(expected));
    ASSERT_EQ(dialogs.Boxes().size(), 1u);
    EXPECT_EQ(dialogs.Boxes()[0].kind, BoxKind::Information);
    EXPECT_EQ(dialogs.Boxes()[0].text.toStdString(),
              "Podaci sacuvani!\nFile\n\t" + (directory.Path() / "AG001234_100234567.txt").string());
    EXPECT_TRUE(messages.empty());

    const auto sent = Received();
    // Eighteen exchanges: the second 90 is the firmware query, as the port case named after it
    // shows, 83 reads the mask and rates, and 43 I0 to I9 read the ten header lines last.
    std::vector<std::pair<int, std::string>> order{{90, "1"}, {99, ""},   {90, "1"}, {62, ""},
                                                   {83, ""},  {107, "I"}, {64, ""},  {68, ""}};
    for (int k = 0; k < 10; ++k)
        order.emplace_back(43, "I" + std::to_string(k));
    EXPECT_EQ(sent, order);
}

TEST_F(SaveFiscalData, SavingAgainReplacesTheFile) {
    Save();
    // After a line changes between saves, the single file must match the new state, so the file is
    // replaced, neither kept nor appended to.
    printer.WithModel([](sim::PrinterModel& m) { m.State().Lines[0] = "NOVO ZAGLAVLJE"; });
    Save();
    EXPECT_EQ(InTemporaryDirectory::Entries(directory.Path()),
              std::vector<std::string>{"AG001234_100234567.txt"});
    EXPECT_EQ(InTemporaryDirectory::Contents(directory.Path() / "AG001234_100234567.txt"),
              Joined(Expected("3")));
}

TEST_F(SaveFiscalData, EmptyLinesStillGiveTwentyAndAnUnreadableArticleCountGivesMinusOne) {
    // Lines is a fixed array of ten, so {} empties each string but the file still has ten header
    // lines.
    printer.WithModel([](sim::PrinterModel& m) { m.State().Lines = {}; });
    // Refusing 107 once gives an article count of -1 and one message, and the file is still
    // written.
    printer.faults().Refuse(107, 1);
    Save();
    const std::string text = InTemporaryDirectory::Contents(directory.Path() / "AG001234_100234567.txt");
    EXPECT_EQ(text, Joined(Expected("-1")));
    EXPECT_NE(text.find("\r\nBr.Art\t-1\r\n"), std::string::npos);
    int lineEnds = 0;
    // Counts the CR LF pairs, stepping past each one found; twenty means twenty lines.
    for (std::size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at + 2))
        ++lineEnds;
    EXPECT_EQ(lineEnds, 20);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].rfind("Komanda 107I\nGreska 100!", 0), 0u) << messages[0];
}

TEST_F(SaveFiscalData, QueriesThatFailGiveEmptyValuesAndTheFileIsStillWritten) {
    // The first two exchanges (the fiscal-memory number and the tax number) get spoiled replies.
    printer.faults().BadChecksum(8);
    Save();
    const std::string failure = "\nStampac vraca nekonzistentne podatke!\n\nStatus: 000000000000";
    EXPECT_EQ(messages, (std::vector<std::string>{"Komanda 90" + failure, "Komanda 99" + failure}));
    // With both values empty, the name is AG, the underscore and .txt.
    EXPECT_EQ(InTemporaryDirectory::Entries(directory.Path()), std::vector<std::string>{"AG_.txt"});
    auto expected = Expected("3");
    expected[0] = "IBFM\t";
    expected[1] = "PIB\t";
    EXPECT_EQ(InTemporaryDirectory::Contents(directory.Path() / "AG_.txt"), Joined(expected));
    ASSERT_EQ(dialogs.Boxes().size(), 1u);
    EXPECT_EQ(dialogs.Boxes()[0].text.toStdString(),
              "Podaci sacuvani!\nFile\n\t" + (directory.Path() / "AG_.txt").string());
}

TEST_F(SaveFiscalData, ATaxNumberWithPathAndControlBytesStaysInTheDirectory) {
    // The explicit lengths keep the control bytes, and the split literal stops \x7F from taking
    // the 12 into its hex escape.
    const std::string pib("../\x01x/../", 9);
    const std::string digits("../\x7F"
                             "12",
                             6);
    printer.WithModel([&](sim::PrinterModel& m) {
        m.State().Pib = pib;
        m.State().Ibfm = "\xC0\xC3" + digits;
    });
    Save();
    // The outer directory holding only the working one shows the ../ parts put nothing outside it.
    EXPECT_EQ(InTemporaryDirectory::Entries(directory.Outer()), std::vector<std::string>{"work"});
    // The name is AG, the digits, an underscore and the tax number, with each '.', '/' and control
    // byte turned into '_': "../\x7F12" gives ____12 and the nine tax bytes give ____x____.
    const std::string name = "AG____12_____x____.txt";
    ASSERT_EQ(InTemporaryDirectory::Entries(directory.Path()), std::vector<std::string>{name});
    const std::string text = InTemporaryDirectory::Contents(directory.Path() / name);
    // The name is cleaned, but the file's lines keep the bytes as the printer holds them.
    EXPECT_EQ(text.rfind("IBFM\t" + digits + "\r\nPIB\t" + pib + "\r\n", 0), 0u)
        << "the file keeps the printer's bytes";
}

// The save's exchanges in order: 90, 99, 90, 62, 83, 107 "I", 64, 68, then 43 "I0" to "I9".
struct LostSaveCase {
    const char* name;
    std::function<void(sim::Faults&)> fault;
    int command;      // the exchange that found the printer gone
    size_t ran;       // the exchanges the printer ran before it
    bool endsProgram; // a query lost it, and asked the program to end
    bool portFailed;  // else it refused every frame
};

void PrintTo(const LostSaveCase& c, std::ostream* os) {
    *os << c.name;
}

class SaveFiscalDataLosingThePrinter : public SaveFiscalData,
                                       public ::testing::WithParamInterface<LostSaveCase> {};

// A printer lost at any step ends the save there: no file (an earlier one stays as it was), no
// confirmation, and a box that names the command. Where a query lost it, the program ends with
// that text.
TEST_P(SaveFiscalDataLosingThePrinter, StopsThereWritesNothingAndNamesTheCommand) {
    const LostSaveCase& c = GetParam();
    const fs::path file = directory.Path() / "AG001234_100234567.txt";
    // An earlier file with known contents, which the lost save must leave unchanged.
    std::ofstream(file, std::ios::binary) << "saved earlier\r\n";
    c.fault(printer.faults());
    Save();

    EXPECT_EQ(Received().size(), c.ran);
    // A refused exchange shows as Attempts NAKs; a port that hangs up gives none.
    EXPECT_EQ(printer.Counters().Naks, c.portFailed ? 0 : FPCommand00::Attempts) << "one exchange failed";
    EXPECT_EQ(InTemporaryDirectory::Entries(directory.Path()), std::vector<std::string>{file.filename()});
    EXPECT_EQ(InTemporaryDirectory::Contents(file), "saved earlier\r\n");
    EXPECT_EQ(Application::Terminated(), c.endsProgram);
    // A port failure reports the read error and the port; a refusal reports the cable message with
    // a zero status.
    const std::string why =
        c.portFailed ? "ReadFile function failed (win error code: 5)\n" + port.Port + ": Input/output error"
                     : "Stampac javlja greske u komunikaciji - proverite "
                       "kabl!\n\nStatus: 000000000000";
    const std::string box = "Stampac je prestao da odgovara (komanda " + std::to_string(c.command) +
                            ").\nFile nije upisan.\n\n" + why;
    ASSERT_EQ(dialogs.Boxes().size(), 1u);
    EXPECT_EQ(dialogs.Boxes()[0].kind, BoxKind::Error);
    EXPECT_EQ(dialogs.Boxes()[0].text.toStdString(), box);
    // When the program is asked to end, ReportEnd returns 1, writes the same text to stderr and
    // shows it as the last box.
    if (c.endsProgram) {
        testing::internal::CaptureStderr();
        EXPECT_EQ(Application::ReportEnd(), 1);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), box + "\n");
        EXPECT_EQ(dialogs.Boxes().back().text.toStdString(), box);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Faults, SaveFiscalDataLosingThePrinter,
    ::testing::Values(
        LostSaveCase{"AtTheFirstQuery", [](sim::Faults& f) { f.NakAfter(0); }, 90, 0, true, false},
        LostSaveCase{"AtTheArticleCount", [](sim::Faults& f) { f.NakAfter(5); }, 107, 5, true, false},
        LostSaveCase{"AtTheTaxRates", [](sim::Faults& f) { f.NakAfter(4); }, 83, 4, false, false},
        LostSaveCase{"AtAHeaderLine", [](sim::Faults& f) { f.NakAfter(12); }, 43, 12, false, false},
        LostSaveCase{"PortAtTheFirmware", [](sim::Faults& f) { f.HangUpAfter(2); }, 90, 2, false, true},
        LostSaveCase{"PortAtTheDailyReports", [](sim::Faults& f) { f.HangUpAfter(6); }, 64, 6, false, true}),
    [](const auto& info) { return std::string(info.param.name); });

// Only a regular file is replaced: whatever else stands at the name (a folder, a link, a FIFO)
// is reported in Serbian, without confirmation, and stays as it was; the link's file is not
// written.
TEST_F(SaveFiscalData, AFileThatCannotBeWrittenIsReportedWithoutConfirmation) {
    const fs::path name = directory.Path() / "AG001234_100234567.txt";
    // Each case puts a directory, a dangling symbolic link or a FIFO made with mkfifo at the
    // file's name.
    const std::pair<std::function<void()>, std::string> cases[] = {
        {[&] { fs::create_directory(name); }, "na tom mestu je direktorijum"},
        {[&] { fs::create_symlink("elsewhere.txt", name); },
         "na tom mestu je simbolicka veza, a ne obican fajl"},
        {[&] { ASSERT_EQ(::mkfifo(name.c_str(), 0644), 0); },
         "na tom mestu je imenovana cev (FIFO), a ne obican fajl"},
    };
    for (const auto& [make, why] : cases) {
        make();
        // The entry's type is noted without following a link, to show the save left it as it was.
        const auto kind = fs::symlink_status(name).type();
        const size_t before = dialogs.Boxes().size();
        Save();
        ASSERT_EQ(dialogs.Boxes().size(), before + 1);
        EXPECT_EQ(dialogs.Boxes()[before].kind, BoxKind::Error);
        EXPECT_EQ(dialogs.Boxes()[before].text.toStdString(),
                  "File " + name.string() + " nije upisan: " + why + ".");
        EXPECT_EQ(InTemporaryDirectory::Entries(directory.Path()),
                  std::vector<std::string>{"AG001234_100234567.txt"});
        EXPECT_EQ(fs::symlink_status(name).type(), kind);
        // Removed so the next case starts with the name free.
        fs::remove(name);
    }
}

// Started from a folder it cannot write in, the save asks for another before the first command;
// the file goes there, the box names it, and the next save goes there without a question.
TEST_F(SaveFiscalData, AnUnwritableStartFolderIsReplacedByAChosenOneBeforeAnythingIsRead) {
    const fs::path chosen = directory.Outer() / "chosen";
    fs::create_directory(chosen);
    StartedFromUnwritableFolder started;
    DialogsNotingTheChoice<> watching(99);
    // sent counts the printer's requests at the moment the folder is chosen.
    watching.sent = [this] { return printer.Requests().size(); };
    watching.QueueFolder(QString::fromStdString(chosen.string()));
    Save();

    // Zero means the folder question came before any command.
    EXPECT_EQ(watching.sentAtChoice, 0u);
    ASSERT_EQ(watching.Boxes().size(), 2u);
    EXPECT_EQ(watching.Boxes()[0].text.toStdString(), StartedFromUnwritableFolder::Refusal());
    EXPECT_EQ(watching.Boxes()[1].text.toStdString(),
              "Podaci sacuvani!\nFile\n\t" + (chosen / "AG001234_100234567.txt").string());
    EXPECT_EQ(InTemporaryDirectory::Contents(chosen / "AG001234_100234567.txt"), Joined(Expected("3")));
    // The same eighteen exchanges as a save from a writable folder.
    EXPECT_EQ(Received().size(), 18u);

    watching.Clear();
    printer.ClearRequests();
    Save();
    ASSERT_EQ(watching.Boxes().size(), 1u);
    EXPECT_EQ(watching.Boxes()[0].kind, BoxKind::Information);
    // No folder is asked for the second time: the chosen one is kept.
    EXPECT_TRUE(watching.FolderRequests().empty());
    EXPECT_EQ(InTemporaryDirectory::Entries(chosen), std::vector<std::string>{"AG001234_100234567.txt"});
}

TEST_F(SaveFiscalData, GivingUpOnAnotherFolderSendsNothingAndSaysNothingMore) {
    StartedFromUnwritableFolder started;
    // Cancelling the folder question ends the save with one warning box and no request.
    dialogs.QueueAnswer(mrCancel);
    Save();
    EXPECT_TRUE(Received().empty());
    ASSERT_EQ(dialogs.Boxes().size(), 1u);
    EXPECT_EQ(dialogs.Boxes()[0].kind, BoxKind::Warning);
    EXPECT_TRUE(dialogs.FolderRequests().empty());
}

} // namespace
