// The record's reading side at any length: a journal of the first schema taken to the current
// one with its indexes, the queries served by them, the list in any order read a page at a
// time, the dates of the technician's zone, and the whole-file check a run no longer makes.
#include "commands/InTemporaryDirectory.h"
#include "journal/Journal.h"
#include "tools/danovik_cmd_lib.h"

#include <fstream>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sstream>
#include <sys/stat.h>

namespace {

bool Exec(const std::filesystem::path& path, const std::string& sql) {
    sqlite3* db = nullptr;
    bool ok = sqlite3_open(path.c_str(), &db) == SQLITE_OK &&
              sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return ok;
}

Intervention Row(const std::string& ibfm, const std::string& utc, const std::string& local,
                 const std::string& action = "Upis PIB") {
    Intervention row;
    row.Run = "run 1";
    row.User = "serviser";
    row.Version = "1.4.0";
    row.Port = "/dev/ttyUSB0";
    row.Ibfm = ibfm;
    row.Action = action;
    row.TimeUtc = utc;
    row.TimeLocal = local;
    return row;
}

std::vector<std::string> Actions(const std::vector<Intervention>& rows) {
    std::vector<std::string> actions;
    for (const Intervention& row : rows)
        actions.push_back(row.Action);
    return actions;
}

class JournalRead : public ::testing::Test {
protected:
    InTemporaryDirectory directory;
    std::filesystem::path path = directory.Path() / "journal.sqlite";
};

} // namespace

// A journal the first released program made, with a tax number kept in the printer's code page:
// its rows are read as they were, the indexes are added, and the tax number reads as UTF-8.
TEST_F(JournalRead, AJournalOfTheFirstSchemaGainsItsIndexesAndKeepsItsRows) {
    ASSERT_TRUE(Exec(path,
                     "PRAGMA journal_mode = WAL;"
                     "CREATE TABLE interventions (id INTEGER PRIMARY KEY, run TEXT NOT NULL,"
                     " time_utc TEXT NOT NULL, time_local TEXT NOT NULL, user TEXT NOT NULL,"
                     " version TEXT NOT NULL, port TEXT NOT NULL, ibfm TEXT, pib TEXT, firmware TEXT,"
                     " action TEXT NOT NULL, value_before TEXT, value_after TEXT, outcome TEXT,"
                     " file_path TEXT, file_size INTEGER, file_sha256 TEXT);"
                     "CREATE INDEX interventions_by_printer ON interventions (ibfm, time_utc);"
                     "PRAGMA user_version = 1;"
                     "INSERT INTO interventions (run, time_utc, time_local, user, version, port, ibfm, pib,"
                     " action, outcome) VALUES ('r', '2025-03-01 10:00:00', '2025-03-01 11:00:00 +0100',"
                     " 'serviser', '1.3.0', '/dev/ttyS0', 'АГ001234', CAST(x'C0C3313233' AS TEXT),"
                     " 'Fiskalizacija', '0');"));
    Journal journal(path.string());
    const std::vector<Intervention> before = journal.Read({"AG001234", "", ""});
    ASSERT_EQ(before.size(), 1u);
    EXPECT_EQ(before[0].Pib, "АГ123");
    EXPECT_GT(journal.Begin(Row("АГ001234", "2025-03-02 10:00:00", "2025-03-02 11:00:00 +0100")), 0);
    EXPECT_EQ(journal.Read({"001234", "", ""}).size(), 2u);
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    sqlite3_stmt* stmt = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(
                  db,
                  "SELECT (SELECT user_version FROM pragma_user_version),"
                  " (SELECT count(*) FROM sqlite_master WHERE type = 'index' AND tbl_name = 'interventions')",
                  -1, &stmt, nullptr),
              SQLITE_OK);
    ASSERT_EQ(sqlite3_step(stmt), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int(stmt, 0), Journal::SchemaVersion);
    EXPECT_EQ(sqlite3_column_int(stmt, 1), 5); // and those of the rows' ids and of the rows unsent
    sqlite3_finalize(stmt);
    sqlite3_close(db);
}

// The list of a year is read from an index alone in the order shown, one printer's rows from
// the index of its key (typed in either script), dates and all, never by reading every row and
// sorting them.
TEST_F(JournalRead, TheListAndOnePrintersRowsAreReadFromTheIndexes) {
    Journal journal(path.string());
    ASSERT_GT(journal.Begin(Row("АГ001234", "2025-03-01 10:00:00", "2025-03-01 11:00:00 +0100")), 0);
    const std::tuple<JournalFilter, JournalOrder, const char*> cases[] = {
        {{}, {JournalOrder::Time, true}, "COVERING INDEX interventions_by_time"},
        {{}, {JournalOrder::Time, false}, "COVERING INDEX interventions_by_time"},
        {{"AG001234", "", ""}, {JournalOrder::Time, true}, "INDEX interventions_by_key"},
        {{"001234", "2025-01-01", "2025-12-31"}, {JournalOrder::Time, true}, "INDEX interventions_by_key"},
        {{"", "2025-03-01", "2025-03-01"},
         {JournalOrder::Time, false},
         "COVERING INDEX interventions_by_time"},
    };
    for (const auto& [filter, order, index] : cases) {
        const std::string plan = journal.Plan(filter, order);
        EXPECT_NE(plan.find(index), std::string::npos) << filter.Printer << " " << filter.From << "\n"
                                                       << plan;
        EXPECT_EQ(plan.find("TEMP B-TREE"), std::string::npos) << "a sort of every row\n" << plan;
    }
}

// A local date is the technician's: rows whose UTC date is another (zones from -12 to +14
// hours) are found by the local one, and only by it.
TEST_F(JournalRead, DatesAreLocalInAnyZone) {
    Journal journal(path.string());
    const std::tuple<const char*, const char*, const char*> rows[] = {
        {"2026-02-10 23:30:00", "2026-02-11 00:30:00 +0100", "east of UTC"},
        {"2026-02-10 10:30:00", "2026-02-11 00:30:00 +1400", "far east"},
        {"2026-02-11 11:30:00", "2026-02-10 23:30:00 -1200", "far west"},
        {"2026-02-12 00:00:00", "2026-02-12 01:00:00 +0100", "the next day"},
    };
    for (const auto& [utc, local, action] : rows)
        ASSERT_GT(journal.Begin(Row("АГ001234", utc, local, action)), 0);
    const std::tuple<const char*, const char*, std::vector<std::string>> cases[] = {
        {"2026-02-11", "2026-02-11", {"far east", "east of UTC"}},
        {"2026-02-10", "2026-02-10", {"far west"}},
        {"2026-02-12", "", {"the next day"}},
        {"", "2026-02-10", {"far west"}},
        {"2026-02-09", "2026-02-09", {}},
        {"2026-02-01", "2026-03-01", {"far east", "east of UTC", "far west", "the next day"}},
    };
    for (const auto& [from, to, actions] : cases) {
        EXPECT_EQ(Actions(journal.Read({"", from, to})), actions) << from << " " << to;
        EXPECT_EQ(Actions(journal.Rows(journal.Ids({"", from, to}))), actions) << from << " " << to;
    }
    EXPECT_EQ(journal.FirstDate(), "2026-02-10") << "the far west's row is first by its local date";
}

// Ids in the order of any column, each tie by the row's id; the rows of some ids in the order
// given, a missing id left out; the printers named, each once.
TEST_F(JournalRead, IdsInAnyOrderAndTheRowsOfSomeOfThem) {
    Journal journal(path.string());
    const std::tuple<const char*, const char*, const char*> rows[] = {
        {"АГ000002", "2026-01-01 10:00:00", "Upis PIB"},
        {"АГ000001", "2026-01-03 10:00:00", "Fiskalizacija"},
        {"", "2026-01-02 10:00:00", "Upis PIB"},
        {"АГ000001", "2026-01-04 10:00:00", "Dnevni izvestaj (Z)"},
    };
    std::vector<long long> made;
    for (const auto& [ibfm, utc, action] : rows)
        made.push_back(journal.Begin(Row(ibfm, utc, std::string(utc) + " +0000", action)));
    const auto ids = [&made](std::initializer_list<int> rows) {
        std::vector<long long> out;
        for (int r : rows)
            out.push_back(made[static_cast<size_t>(r)]);
        return out;
    };
    const std::tuple<JournalOrder, JournalFilter, std::vector<long long>> cases[] = {
        {{JournalOrder::Time, false}, {}, ids({0, 2, 1, 3})},
        {{JournalOrder::Time, true}, {}, ids({3, 1, 2, 0})},
        {{JournalOrder::Action, false}, {}, ids({3, 1, 0, 2})},
        {{JournalOrder::Action, true}, {}, ids({2, 0, 1, 3})},
        {{JournalOrder::Ibfm, false}, {}, ids({2, 1, 3, 0})},
        {{JournalOrder::Time, true}, {"АГ000001", "", ""}, ids({3, 1})},
    };
    for (const auto& [order, filter, expected] : cases)
        EXPECT_EQ(journal.Ids(filter, order), expected) << order.By << " " << order.Descending;
    EXPECT_EQ(Actions(journal.Rows({made[3], 999, made[0]})),
              (std::vector<std::string>{"Dnevni izvestaj (Z)", "Upis PIB"}));
    EXPECT_EQ(journal.Printers(), (std::vector<std::string>{"АГ000001", "АГ000002"}));
}

// The open reads only the pages a write goes through: a page damaged in the middle of the file
// is found by the reading that meets it (one notice) and by the whole check, which sets the file
// aside as it stands and begins a new one.
TEST_F(JournalRead, TheWholeCheckFindsWhatTheOpenDoesNotRead) {
    const auto action = [](int n) { return "row " + std::to_string(1000 + n) + " " + std::string(300, 'x'); };
    {
        Journal journal(path.string());
        for (int i = 0; i < 400; ++i)
            journal.Begin(Row("АГ001234", "2026-01-01 10:00:00", "2026-01-01 11:00:00 +0100", action(i)));
        std::string why;
        EXPECT_TRUE(journal.Check(why)) << why;
    }
    ASSERT_TRUE(Exec(path, "PRAGMA wal_checkpoint(TRUNCATE)"));
    std::string bytes;
    {
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        bytes = text.str();
    }
    // The leaf of the table that holds row 100, far from the last rows, which the writes go
    // through: a page type no b-tree page has.
    const size_t at = bytes.find(action(100));
    ASSERT_NE(at, std::string::npos);
    const size_t page = at / 4096 * 4096;
    for (size_t i = page; i < page + 12; ++i)
        bytes[i] = '\x5A';
    std::ofstream(path, std::ios::binary) << bytes;

    JournalProblem last;
    {
        Journal journal(path.string());
        int notices = 0;
        journal.SetNotice([&](const JournalProblem& problem) {
            ++notices;
            last = problem;
        });
        EXPECT_GT(journal.Begin(Row("АГ001234", "2026-01-02 10:00:00", "2026-01-02 11:00:00 +0100")), 0);
        EXPECT_EQ(notices, 0) << "a write never reads the damaged page";
        EXPECT_LT(journal.Read().size(), 401u);
        EXPECT_EQ(notices, 1);
        EXPECT_EQ(last.What, JournalProblem::CannotOpen);
    }
    Journal checker(path.string());
    checker.SetNotice([&](const JournalProblem& problem) { last = problem; });
    std::string why;
    EXPECT_FALSE(checker.Check(why));
    EXPECT_FALSE(why.empty());
    ASSERT_EQ(last.What, JournalProblem::Corrupt);
    EXPECT_GE(std::filesystem::file_size(last.KeptAside), bytes.size());
    EXPECT_TRUE(checker.Read().empty()) << "a new journal begun";
    EXPECT_TRUE(checker.Check(why)) << why;
}

// danovik-cmd journal --check: a sound record, and a file that is no database, which is set
// aside and a new record begun; a record not yet made is sound.
TEST_F(JournalRead, TheCommandLineChecksTheWholeRecord) {
    danovik_cmd::Arguments args;
    args.What = danovik_cmd::Operation::Journal;
    args.Check = true;
    std::ostringstream out, err;
    EXPECT_EQ(danovik_cmd::RunJournal(args, out, err, path.string()), 0);
    EXPECT_FALSE(std::filesystem::exists(path)) << "a check makes no record";
    std::ofstream(path, std::ios::binary) << "this is no database, only text\n" << std::string(5000, 'z');
    EXPECT_EQ(danovik_cmd::RunJournal(args, out, err, path.string()), danovik_cmd::RefusedExit);
    EXPECT_NE(err.str().find("is not sound: "), std::string::npos) << err.str();
    EXPECT_NE(err.str().find("it is kept as " + path.string() + ".corrupt-"), std::string::npos) << err.str();
    out.str("");
    err.str("");
    EXPECT_EQ(danovik_cmd::RunJournal(args, out, err, path.string()), 0);
    EXPECT_EQ(out.str(), "the service record " + path.string() + " is sound\n");
    EXPECT_EQ(err.str(), "");
}

// A journal's name that leads to a pipe (through a link, as SQLite follows one) or a folder is
// refused with one notice: never waited on, never written through, never called sound.
TEST_F(JournalRead, ANameThatLeadsToNoFileIsNoJournal) {
    const std::filesystem::path pipe = directory.Path() / "pipe";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    std::filesystem::create_symlink(pipe, path);
    const std::filesystem::path folder = directory.Path() / "folder.sqlite";
    std::filesystem::create_directory(folder);
    for (const std::filesystem::path& name : {path, folder}) {
        Journal journal(name.string());
        int notices = 0;
        JournalProblem last;
        journal.SetNotice([&](const JournalProblem& problem) {
            ++notices;
            last = problem;
        });
        // The row is held, as for any file that does not take it, and never reaches the name.
        journal.Begin(Row("АГ001234", "2026-01-02 10:00:00", "2026-01-02 11:00:00 +0100"));
        EXPECT_EQ(journal.Held(), 1u);
        EXPECT_FALSE(journal.Finish(0));
        EXPECT_TRUE(journal.Read().empty());
        EXPECT_EQ(notices, 1) << name;
        EXPECT_EQ(last.What, JournalProblem::CannotOpen);
        EXPECT_NE(last.Detail.find("not a regular file"), std::string::npos) << last.Detail;
        std::string why;
        EXPECT_FALSE(Journal(name.string()).Check(why));
        EXPECT_NE(why.find("not a regular file"), std::string::npos) << why;
    }
    EXPECT_TRUE(std::filesystem::is_fifo(pipe));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(directory.Path()), {}), 3);
}
