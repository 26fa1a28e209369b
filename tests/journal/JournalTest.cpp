// The record's file: made on first use, its schema version, rows begun and completed, a newer
// journal read but never written, a damaged one set aside, and a place that cannot hold one.
#include "journal/Journal.h"
#include "commands/InTemporaryDirectory.h"
#include "journal/IbfmKey.h"
#include "journal/JournalText.h"

#include <csignal>
#include <fstream>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sstream>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

std::string Slurp(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// One value a query gives, read straight from the file.
std::string Query(const std::filesystem::path& path, const char* sql) {
    sqlite3* db = nullptr;
    std::string value = "(failed)";
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) == SQLITE_OK && sqlite3_step(stmt) == SQLITE_ROW)
            value = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
        sqlite3_finalize(stmt);
    }
    sqlite3_close(db);
    return value;
}

Intervention Row(const std::string& action, const std::string& ibfm = "") {
    Intervention row;
    row.Run = "run 1";
    row.User = "serviser";
    row.Version = "1.4.0";
    row.Port = "/dev/ttyS0";
    row.Ibfm = ibfm;
    row.Action = action;
    return row;
}

// Counts the notices and keeps the last.
struct Notices {
    int Count = 0;
    JournalProblem Last;
    void Watch(Journal& journal) {
        journal.SetNotice([this](const JournalProblem& problem) {
            ++Count;
            Last = problem;
        });
    }
};

class JournalFile : public ::testing::Test {
protected:
    InTemporaryDirectory directory;
    std::filesystem::path path = directory.Path() / "data" / "danovik" / "journal.sqlite";
};

} // namespace

TEST_F(JournalFile, IsMadeOnFirstUseInWalModeWithItsSchemaVersion) {
    Journal journal(path.string());
    EXPECT_TRUE(journal.Read().empty());
    EXPECT_FALSE(std::filesystem::exists(path)) << "reading alone makes no journal";
    Intervention row = Row("Upis PIB", "АГ001234");
    row.Before = "100234567";
    row.After = "123456789";
    const long long id = journal.Begin(row);
    ASSERT_GT(id, 0);
    EXPECT_EQ(Query(path, "PRAGMA journal_mode"), "wal");
    EXPECT_EQ(Query(path, "PRAGMA user_version"), std::to_string(Journal::SchemaVersion));
    EXPECT_EQ(journal.Problem().What, JournalProblem::None);

    // Begun: on disk at once, with no outcome.
    Journal other(path.string());
    std::vector<Intervention> rows = other.Read();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_FALSE(rows[0].Completed);
    EXPECT_EQ(OutcomeText(rows[0]), NoOutcome);
    EXPECT_EQ(rows[0].Before, "100234567");
    EXPECT_EQ(rows[0].Ibfm, "АГ001234");
    EXPECT_EQ(rows[0].TimeUtc.size(), 19u);
    EXPECT_EQ(rows[0].TimeLocal.size(), 25u) << rows[0].TimeLocal;

    Intervention outcome;
    outcome.Outcome = "0";
    outcome.FilePath = "/tmp/x.txt";
    outcome.FileSize = 12;
    outcome.FileSha256 = "ab";
    journal.Complete(id, outcome);
    rows = other.Read();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_TRUE(rows[0].Completed);
    EXPECT_EQ(rows[0].Outcome, "0");
    EXPECT_EQ(rows[0].After, "123456789") << "an outcome without values after keeps those begun with";
    EXPECT_EQ(rows[0].FileSize, 12);
}

TEST_F(JournalFile, FiltersByThePrintersDigitsAndByLocalDate) {
    Journal journal(path.string());
    const std::pair<const char*, const char*> rows[] = {
        {"АГ001234", "2026-01-10 10:00:00 +0100"},
        {"АГ001234", "2026-02-10 10:00:00 +0100"},
        {"АГ009999", "2026-02-11 10:00:00 +0100"},
    };
    for (const auto& [ibfm, local] : rows) {
        Intervention row = Row("Fiskalizacija", ibfm);
        row.TimeLocal = local;
        row.TimeUtc = std::string(local).substr(0, 19);
        ASSERT_GT(journal.Begin(row), 0);
    }
    const std::tuple<JournalFilter, size_t> cases[] = {
        {{"", "", ""}, 3},
        {{"001234", "", ""}, 2},
        {{"AG001234", "", ""}, 2},
        {{"АГ009999", "", ""}, 1},
        {{"12", "", ""}, 0},
        {{"", "2026-02-01", ""}, 2},
        {{"", "2026-02-10", "2026-02-10"}, 1},
        {{"001234", "2026-01-01", "2026-01-31"}, 1},
    };
    for (const auto& [filter, count] : cases)
        EXPECT_EQ(journal.Read(filter).size(), count)
            << filter.Printer << " " << filter.From << " " << filter.To;
}

TEST_F(JournalFile, ANewerJournalIsReadButNeverWrittenWithOneNotice) {
    {
        Journal older(path.string());
        ASSERT_GT(older.Begin(Row("Upis IBFM")), 0);
    }
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "ALTER TABLE interventions ADD COLUMN later TEXT; PRAGMA user_version = 9",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);

    Journal journal(path.string());
    Notices notices;
    notices.Watch(journal);
    EXPECT_EQ(journal.Read().size(), 1u);
    EXPECT_EQ(journal.Begin(Row("Upis PIB")), -1);
    EXPECT_EQ(journal.Begin(Row("Upis PIB")), -1);
    EXPECT_EQ(notices.Count, 1);
    EXPECT_EQ(notices.Last.What, JournalProblem::Newer);
    EXPECT_EQ(notices.Last.Version, 9);
    EXPECT_NE(ProblemText(notices.Last).find("ne upisuje"), std::string::npos);
    EXPECT_EQ(journal.Read().size(), 1u);
    EXPECT_EQ(Query(path, "PRAGMA user_version"), "9");
}

// A file that is no database, and one whose pages are damaged: set aside byte for byte under a
// name of its own (never over one that is there), and a new journal begun.
TEST_F(JournalFile, ADamagedJournalIsSetAsideAndANewOneBegun) {
    std::filesystem::create_directories(path.parent_path());
    std::string damagedPages;
    {
        Journal journal(path.string());
        for (int i = 0; i < 200; ++i)
            journal.Begin(Row(std::string(200, 'x')));
    }
    damagedPages = Slurp(path);
    ASSERT_GT(damagedPages.size(), 8192u);
    // The header of page 2, the table's root: a page type no b-tree page has.
    for (size_t i = 4096; i < 4096 + 12; ++i)
        damagedPages[i] = '\x5A';
    const std::string cases[] = {std::string("this is no database, only text\n", 31) + std::string(4000, 'z'),
                                 damagedPages};
    for (const std::string& bytes : cases) {
        for (const auto& entry : std::filesystem::directory_iterator(path.parent_path()))
            std::filesystem::remove(entry.path());
        std::ofstream(path, std::ios::binary) << bytes;
        Journal journal(path.string());
        Notices notices;
        notices.Watch(journal);
        EXPECT_GT(journal.Begin(Row("Dnevni izvestaj (Z)")), 0);
        journal.Begin(Row("Dnevni izvestaj (Z)"));
        EXPECT_EQ(notices.Count, 1);
        ASSERT_EQ(notices.Last.What, JournalProblem::Corrupt);
        const std::filesystem::path aside = notices.Last.KeptAside;
        EXPECT_EQ(aside.parent_path(), path.parent_path());
        EXPECT_EQ(aside.filename().string().rfind("journal.sqlite.corrupt-", 0), 0u) << aside;
        EXPECT_EQ(Slurp(aside), bytes);
        EXPECT_EQ(journal.Read().size(), 2u);
    }
}

// Where no folder can be made or written, the rows are held, the notice comes once and says
// why, nothing is thrown, and the end of the run tells nothing more.
TEST_F(JournalFile, APlaceThatCannotHoldAJournalGivesOneNotice) {
    std::ofstream(directory.Path() / "plain-file") << "x";
    const std::string places[] = {(directory.Path() / "plain-file" / "danovik" / "journal.sqlite").string(),
                                  "/proc/danovik/journal.sqlite"};
    for (const std::string& place : places) {
        Journal journal(place);
        Notices notices;
        notices.Watch(journal);
        for (int i = 0; i < 3; ++i) {
            const long long id = journal.Begin(Row("Upis IBFM"));
            journal.Complete(id, Intervention{});
        }
        EXPECT_EQ(journal.Held(), 3u);
        EXPECT_FALSE(journal.Finish(0));
        EXPECT_EQ(notices.Count, 1) << place;
        EXPECT_EQ(notices.Last.What, JournalProblem::CannotOpen) << place;
        EXPECT_FALSE(notices.Last.Detail.empty());
        EXPECT_NE(ProblemTextEnglish(notices.Last).find("not being kept"), std::string::npos);
        EXPECT_TRUE(journal.Read().empty());
    }
}

// A disk that fills up in the middle of a run (a file size limit stands in for it): the write
// fails without a throw, the notice comes once, and the rows written before stay readable.
TEST_F(JournalFile, ADiskThatFillsUpGivesOneNoticeAndKeepsWhatWasWritten) {
    Journal journal(path.string());
    Notices notices;
    notices.Watch(journal);
    ASSERT_GT(journal.Begin(Row("Upis PIB")), 0);
    rlimit before{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
    struct sigaction ignore {
    }, previous{};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGXFSZ, &ignore, &previous);
    rlimit small = before;
    small.rlim_cur = static_cast<rlim_t>(std::filesystem::file_size(path.string() + "-wal") + 8192);
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    for (int i = 0; i < 20; ++i) {
        const long long id = journal.Begin(Row(std::string(2000, 'x')));
        journal.Complete(id, Intervention{});
    }
    const size_t refused = journal.Held();
    ::setrlimit(RLIMIT_FSIZE, &before);
    ::sigaction(SIGXFSZ, &previous, nullptr);
    EXPECT_GT(refused, 0u);
    EXPECT_EQ(notices.Count, 1);
    EXPECT_EQ(notices.Last.What, JournalProblem::CannotWrite) << notices.Last.Detail;
    EXPECT_NE(ProblemText(notices.Last).find("Servisni zapisnik se ne vodi"), std::string::npos);
    std::vector<Intervention> rows = Journal(path.string()).Read();
    ASSERT_GE(rows.size(), 1u);
    EXPECT_EQ(rows[0].Action, "Upis PIB");
    // Room again: the rows held reach the file, and the notice is not given twice.
    EXPECT_TRUE(journal.Finish(0)) << journal.Problem().Detail;
    EXPECT_EQ(Journal(path.string()).Read().size(), 21u);
    EXPECT_EQ(notices.Count, 1);
}

// The program and danovik-cmd may write at the same moment, the first of them making the file:
// every row of every writer is kept, and nobody is told the record is not kept.
TEST_F(JournalFile, WritersThatStartTogetherOnANewFileKeepEveryRow) {
    constexpr int Writers = 6;
    for (int round = 0; round < 5; ++round) {
        const std::filesystem::path file = path.parent_path() / ("round" + std::to_string(round) + ".sqlite");
        int go[2];
        ASSERT_EQ(::pipe(go), 0);
        std::vector<pid_t> children;
        for (int w = 0; w < Writers; ++w) {
            const pid_t child = ::fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                ::close(go[1]);
                char byte;
                // All start at once, when the parent closes its end.
                while (::read(go[0], &byte, 1) > 0) {
                }
                Journal journal(file.string());
                int notices = 0;
                journal.SetNotice([&notices](const JournalProblem&) { ++notices; });
                const long long id = journal.Begin(Row("Punjenje artikala " + std::to_string(w)));
                Intervention outcome;
                outcome.Outcome = "0";
                journal.Complete(id, outcome);
                const bool written = journal.Finish();
                ::_exit(id > 0 && written && notices == 0 ? 0 : 1);
            }
            children.push_back(child);
        }
        ::close(go[0]);
        ::close(go[1]);
        for (const pid_t child : children) {
            int status = 0;
            ASSERT_EQ(::waitpid(child, &status, 0), child);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "round " << round;
        }
        Journal reader(file.string());
        const std::vector<Intervention> rows = reader.Read();
        EXPECT_EQ(rows.size(), static_cast<size_t>(Writers)) << "round " << round;
        for (const Intervention& row : rows)
            EXPECT_EQ(row.Outcome, "0") << row.Action;
    }
}

// Another process holding the write lock (a second program, the sqlite3 shell) never holds
// the caller: the rows are held, in order, and written with the first write after it lets go;
// a lock never let go ends the run with one notice that names the rows lost.
TEST_F(JournalFile, ALockHeldElsewhereHoldsTheRowsNotTheCaller) {
    {
        Journal first(path.string());
        ASSERT_GT(first.Begin(Row("Upis PIB")), 0);
    }
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);

    Journal journal(path.string());
    Notices notices;
    notices.Watch(journal);
    const long long z = journal.Begin(Row("Dnevni izvestaj (Z)", "АГ001234"));
    ASSERT_GT(z, 0);
    Intervention outcome;
    outcome.Outcome = "0";
    journal.Complete(z, outcome);
    const long long display = journal.Begin(Row("Tekst na displeju"));
    EXPECT_EQ(journal.Held(), 2u);
    EXPECT_EQ(notices.Count, 0) << "a lock is no failure while the run goes on";
    EXPECT_EQ(journal.Read().size(), 1u) << "the file, as it stands, is still read";

    ASSERT_EQ(sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
    journal.Complete(display, outcome);
    EXPECT_EQ(journal.Held(), 0u);
    std::vector<Intervention> rows = Journal(path.string()).Read();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[1].Action, "Dnevni izvestaj (Z)");
    EXPECT_EQ(rows[1].Ibfm, "АГ001234");
    EXPECT_EQ(rows[1].Outcome, "0");
    EXPECT_EQ(rows[2].Outcome, "0");

    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    journal.Begin(Row("Upis zaglavlja"));
    EXPECT_FALSE(journal.Finish(50));
    EXPECT_FALSE(journal.Finish(50));
    EXPECT_EQ(notices.Count, 1);
    EXPECT_EQ(notices.Last.What, JournalProblem::Unwritten);
    EXPECT_EQ(notices.Last.Rows, 1);
    EXPECT_NE(ProblemTextEnglish(notices.Last).find("did not take 1 row of this run"), std::string::npos)
        << ProblemTextEnglish(notices.Last);
    EXPECT_NE(ProblemText(notices.Last).find("nije primio 1 red"), std::string::npos);
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
}

// A journal that cannot be written after it was made (here its log cannot be made beside it,
// as in a folder that cannot be written): the write fails, and what the file holds is still read
// (no half-open connection stands in for it).
TEST_F(JournalFile, AFailedWriteLeavesTheFileReadable) {
    {
        Journal journal(path.string());
        for (int i = 0; i < 12; ++i)
            journal.Begin(Row("Upis PIB"));
    }
    // The program leaves its log for the next run; a backup tool's close takes it into the file.
    sqlite3* tool = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &tool), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(tool, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(tool);
    ASSERT_FALSE(std::filesystem::exists(path.string() + "-wal"));
    std::filesystem::create_directory(path.string() + "-wal");
    Journal journal(path.string());
    Notices notices;
    notices.Watch(journal);
    journal.Begin(Row("Fiskalizacija"));
    EXPECT_EQ(notices.Count, 1);
    EXPECT_EQ(journal.Held(), 1u);
    EXPECT_EQ(journal.Read().size(), 12u);
    std::filesystem::remove(path.string() + "-wal");
    journal.Begin(Row("Fiskalizacija"));
    EXPECT_EQ(journal.Held(), 0u) << "written with the next row";
    EXPECT_EQ(journal.Read().size(), 14u);
}

TEST(IbfmKey, EitherScriptAndTheDigitsNameOneNumber) {
    const std::tuple<const char*, const char*, bool> cases[] = {
        {"AG007342", "АГ007342", true},  {"ag007342", "АГ007342", true},  {"аг 007342", "АГ007342", true},
        {"АГ007342", "АГ007342", true},  {"007342", "АГ007342", true},    {"7342", "АГ007342", false},
        {"AG007343", "АГ007342", false}, {"AB007342", "АГ007342", false}, {"", "АГ007342", false},
        {"АГ007342", "", false},
    };
    for (const auto& [typed, ibfm, names] : cases)
        EXPECT_EQ(IbfmNames(typed, ibfm), names) << typed << " / " << ibfm;
    EXPECT_EQ(IbfmKey("АГ-007342"), "AG007342");
    EXPECT_EQ(IbfmKey("Љубичић Џ"), "LJUBICICDZ");
    EXPECT_NE(IbfmKey("ag0073").find("AG0073"), std::string::npos);
}

TEST(JournalCsv, QuotesWhatMustBeQuotedAndEndsLinesWithCrLf) {
    EXPECT_EQ(CsvField("plain"), "plain");
    EXPECT_EQ(CsvField("a,b"), "\"a,b\"");
    EXPECT_EQ(CsvField("say \"x\""), "\"say \"\"x\"\"\"");
    EXPECT_EQ(CsvField("two\nlines"), "\"two\nlines\"");
    Intervention row = Row("Upis zaglavlja", "АГ001234");
    row.Id = 7;
    row.After = "0: PRODAVNICA, \"KOD MARE\"";
    const std::string csv = JournalCsv({row});
    const size_t headerEnd = csv.find("\r\n");
    ASSERT_NE(headerEnd, std::string::npos);
    EXPECT_EQ(csv.substr(0, 6), "\xEF\xBB\xBFid,");
    const std::string line = csv.substr(headerEnd + 2);
    EXPECT_EQ(line.rfind("7,", 0), 0u);
    EXPECT_NE(line.find(",АГ001234,"), std::string::npos);
    EXPECT_NE(line.find(",\"0: PRODAVNICA, \"\"KOD MARE\"\"\","), std::string::npos);
    EXPECT_EQ(line.substr(line.size() - 2), "\r\n");
    EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 2);
}
