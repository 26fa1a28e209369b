// Rows that travel: the ids every row, note and typed serial number carries, and the laptop it
// was written on; a journal of the booklet's schema gains them, and copies of one old file agree
// on them.
#include "commands/InTemporaryDirectory.h"
#include "journal/Journal.h"
#include "journal/Laptop.h"
#include "journal/Uuid.h"
#include "tools/danovik_cmd_lib.h"

#include <fstream>
#include <gtest/gtest.h>
#include <set>
#include <sqlite3.h>
#include <sstream>

namespace {

bool Exec(const std::filesystem::path& path, const std::string& sql) {
    sqlite3* db = nullptr;
    bool ok = sqlite3_open(path.c_str(), &db) == SQLITE_OK &&
              sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return ok;
}

// The rows of a query, each as its columns joined by '|'.
std::vector<std::string> Query(const std::filesystem::path& path, const std::string& sql) {
    std::vector<std::string> rows;
    sqlite3* db = nullptr;
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_open(path.c_str(), &db) == SQLITE_OK &&
        sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) == SQLITE_OK)
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            std::string row;
            for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
                const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, i));
                row += (i > 0 ? "|" : "") + std::string(text != nullptr ? text : "NULL");
            }
            rows.push_back(row);
        }
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return rows;
}

// A journal as the booklet's program left it (schema 3): two rows, a note on the first, a typed
// serial number.
constexpr char BookletJournal[] =
    "CREATE TABLE interventions (id INTEGER PRIMARY KEY, run TEXT NOT NULL, time_utc TEXT NOT NULL,"
    " time_local TEXT NOT NULL, user TEXT NOT NULL, version TEXT NOT NULL, port TEXT NOT NULL, ibfm TEXT,"
    " pib TEXT, firmware TEXT, action TEXT NOT NULL, value_before TEXT, value_after TEXT, outcome TEXT,"
    " file_path TEXT, file_size INTEGER, file_sha256 TEXT, technician TEXT, licence TEXT, serial TEXT);"
    "CREATE TABLE notes (id INTEGER PRIMARY KEY, intervention INTEGER NOT NULL, time_utc TEXT NOT NULL,"
    " time_local TEXT NOT NULL, text TEXT NOT NULL, seals_removed TEXT, seals_placed TEXT, technician TEXT,"
    " licence TEXT);"
    "CREATE TABLE serials (printer TEXT PRIMARY KEY, serial TEXT NOT NULL, time_local TEXT NOT NULL);"
    "PRAGMA user_version = 3;"
    "INSERT INTO interventions (run, time_utc, time_local, user, version, port, ibfm, action, outcome,"
    " technician) VALUES ('r1', '2025-03-01 10:00:00', '2025-03-01 11:00:00 +0100', 'ana', '1.4.0',"
    " '/dev/ttyS0', 'АГ001234', 'Fiskalizacija', '0', 'Ana');"
    "INSERT INTO interventions (run, time_utc, time_local, user, version, port, ibfm, action, technician)"
    " VALUES ('r1', '2025-03-01 10:00:00', '2025-03-01 11:00:00 +0100', 'ana', '1.4.0', '/dev/ttyS0',"
    " 'АГ001234', 'Fiskalizacija', 'Ana');"
    "INSERT INTO notes (intervention, time_utc, time_local, text, seals_removed) VALUES (1,"
    " '2025-03-01 10:30:00', '2025-03-01 11:30:00 +0100', 'Plomba skinuta', 'P-1');"
    "INSERT INTO serials VALUES ('001234', 'SN-1', '2025-03-01 11:00:00 +0100');";

Intervention NewRow() {
    Intervention row;
    row.Run = "r2";
    row.User = "ana";
    row.Version = "1.5.0";
    row.Port = "/dev/ttyUSB0";
    row.Ibfm = "АГ001234";
    row.Action = "Upis PIB";
    return row;
}

} // namespace

TEST(Uuid, NewOnesAreRandomVersion4AndDerivedOnesFollowTheirValues) {
    std::set<std::string> seen;
    for (int i = 0; i < 1000; ++i) {
        const std::string uuid = NewUuid();
        ASSERT_TRUE(IsUuid(uuid)) << uuid;
        EXPECT_EQ(uuid[14], '4') << uuid;
        EXPECT_NE(std::string("89ab").find(uuid[19]), std::string::npos) << uuid;
        seen.insert(uuid);
    }
    EXPECT_EQ(seen.size(), 1000u);
    const std::string derived = DerivedUuid(std::string("a\0b", 3));
    EXPECT_TRUE(IsUuid(derived) && derived[14] == '8') << derived;
    EXPECT_EQ(derived, DerivedUuid(std::string("a\0b", 3)));
    EXPECT_NE(derived, DerivedUuid(std::string("ab\0", 3)));
    for (const char* bad : {"", "3F2A9C01-0000-4000-8000-000000000000", "3f2a9c01-0000-4000-8000-00000000000",
                            "3f2a9c01x0000-4000-8000-000000000000"})
        EXPECT_FALSE(IsUuid(bad)) << bad;
}

// The laptop is made once per data folder and kept; two makers agree; a file that holds no id
// is left alone and names no laptop.
TEST(Laptop, IsMadeOnceAndKeptBesideTheJournal) {
    InTemporaryDirectory directory;
    const std::string folder = directory.Path().string();
    const Laptop first = LaptopOf(folder);
    ASSERT_TRUE(IsUuid(first.Id)) << first.Id;
    EXPECT_FALSE(first.Host.empty());
    EXPECT_EQ(LaptopOf(folder).Id, first.Id);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(directory.Path()), {}), 1);
    EXPECT_EQ(LaptopText(first.Id, "servis-1"), "servis-1 (" + first.Id.substr(0, 8) + ")");
    EXPECT_EQ(LaptopText(first.Id, ""), first.Id.substr(0, 8));
    EXPECT_EQ(LaptopText("", ""), "");

    // A journal named without a folder: its laptop in the current folder (the test's), never in /.
    EXPECT_EQ(std::filesystem::current_path(), directory.Path());
    EXPECT_EQ(LaptopOf("").Id, first.Id);

    std::ofstream(directory.Path() / LaptopFileName, std::ios::trunc) << "hand-edited\n";
    std::string why;
    EXPECT_TRUE(LaptopOf(folder, &why).Id.empty());
    EXPECT_NE(why.find("holds no laptop id"), std::string::npos) << why;
    std::filesystem::remove(directory.Path() / LaptopFileName);
    std::filesystem::create_directory(directory.Path() / "ro");
    std::filesystem::permissions(directory.Path() / "ro",
                                 std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    if (::geteuid() != 0) {
        EXPECT_TRUE(LaptopOf((directory.Path() / "ro").string(), &why).Id.empty());
        EXPECT_FALSE(why.empty());
    }
}

// A journal of the booklet's schema: its rows, note and serial get ids made of their values and
// this laptop; the note names its row by that row's id; a copy of the same file migrated on
// another laptop gets the same ids; new rows get random ones.
TEST(Travel, AJournalOfTheBookletsSchemaGivesItsRowsIds) {
    InTemporaryDirectory directory;
    std::filesystem::create_directories(directory.Path() / "a");
    std::filesystem::create_directories(directory.Path() / "b");
    const auto a = directory.Path() / "a" / "journal.sqlite";
    const auto b = directory.Path() / "b" / "journal.sqlite";
    ASSERT_TRUE(Exec(a, BookletJournal));
    std::filesystem::copy_file(a, b);

    Journal journal(a.string());
    const std::vector<Intervention> rows = journal.Read();
    ASSERT_EQ(rows.size(), 2u);
    const Laptop laptop = journal.ThisLaptop();
    ASSERT_TRUE(IsUuid(laptop.Id));
    for (const Intervention& row : rows) {
        EXPECT_TRUE(IsUuid(row.Uuid)) << row.Uuid;
        EXPECT_EQ(row.Laptop, laptop.Id);
        EXPECT_EQ(row.LaptopHost, laptop.Host);
    }
    // Two rows alike in all but their place in the file are two rows.
    EXPECT_NE(rows[0].Uuid, rows[1].Uuid);
    const std::vector<InterventionNote> notes = journal.Notes({rows[0].Id});
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_TRUE(IsUuid(notes[0].Uuid));
    EXPECT_EQ(notes[0].InterventionUuid, rows[0].Uuid);
    EXPECT_EQ(notes[0].Laptop, laptop.Id);
    EXPECT_EQ(journal.TypedSerial("AG001234"), "SN-1");

    Journal copy(b.string());
    const std::vector<Intervention> copied = copy.Read();
    ASSERT_EQ(copied.size(), 2u);
    EXPECT_NE(copy.ThisLaptop().Id, laptop.Id);
    EXPECT_EQ(copied[0].Uuid, rows[0].Uuid);
    EXPECT_EQ(copied[1].Uuid, rows[1].Uuid);
    EXPECT_EQ(copy.Notes({copied[0].Id})[0].Uuid, notes[0].Uuid);
    EXPECT_EQ(Query(a, "SELECT uuid FROM serials"), Query(b, "SELECT uuid FROM serials"));

    // New rows, notes and serials: random ids, this laptop, and the row's id on the note.
    const long long handle = journal.Begin(NewRow());
    ASSERT_GT(handle, 0);
    Intervention done;
    done.Outcome = "0";
    journal.Complete(handle, done);
    const Intervention row = journal.Read().back();
    EXPECT_TRUE(IsUuid(row.Uuid) && row.Uuid[14] == '4') << row.Uuid;
    EXPECT_EQ(row.Laptop, laptop.Id);
    InterventionNote note;
    note.Intervention = row.Id;
    note.Text = "Nova plomba";
    ASSERT_TRUE(journal.AddNote(note));
    ASSERT_TRUE(journal.SetTypedSerial("АГ001234", "SN-2"));
    EXPECT_EQ(journal.Notes({row.Id})[0].InterventionUuid, row.Uuid);
    EXPECT_EQ(Query(a, "SELECT count(DISTINCT uuid), count(*), count(laptop) FROM notes"),
              std::vector<std::string>{"2|2|2"});
    EXPECT_EQ(Query(a, "SELECT laptop FROM serials WHERE serial = 'SN-2'"),
              std::vector<std::string>{laptop.Id});
    EXPECT_EQ(Query(a, "SELECT id, host FROM laptops"),
              std::vector<std::string>{laptop.Id + "|" + laptop.Host});
    // The same row arriving twice is one row.
    EXPECT_FALSE(Exec(a, "INSERT INTO interventions (run, time_utc, time_local, user, version, port, action,"
                         " uuid) VALUES ('x', 't', 't', 'u', 'v', 'p', 'a', '" +
                             row.Uuid + "')"));
}

namespace {

// Two technicians' records, each in a data folder of its own (so each its own laptop).
class Merge : public ::testing::Test {
protected:
    Merge() {
        for (const char* folder : {"ana", "marko", "copies"})
            std::filesystem::create_directories(directory.Path() / folder);
    }
    // A copy of a record as it stands, its log included, as a technician hands it over.
    std::filesystem::path Copy(Journal& journal, const std::string& name) {
        const auto copy = directory.Path() / "copies" / name;
        EXPECT_TRUE(Exec(journal.Path(), "VACUUM INTO '" + copy.string() + "'"));
        return copy;
    }
    static Intervention Row(const std::string& technician, const std::string& action,
                            const std::string& utc) {
        Intervention row = NewRow();
        row.Technician = technician;
        row.Action = action;
        row.TimeUtc = utc;
        row.TimeLocal = utc + " +0000";
        return row;
    }
    static void Completed(Journal& journal, long long handle) {
        Intervention done;
        done.Outcome = "0";
        done.After = "100234567";
        done.Pib = "100234567";
        journal.Complete(handle, done);
    }
    // Each row of a record as "uuid action outcome", and the count of its notes.
    static std::vector<std::string> Rows(Journal& journal) {
        std::vector<std::string> rows;
        for (const Intervention& row : journal.Read())
            rows.push_back(row.Uuid + " " + row.Action + " " + (row.Completed ? row.Outcome : "-") + " " +
                           std::to_string(journal.Notes({row.Id}).size()));
        return rows;
    }

    InTemporaryDirectory directory;
    Journal ana{(directory.Path() / "ana" / "journal.sqlite").string()};
    Journal marko{(directory.Path() / "marko" / "journal.sqlite").string()};
};

std::string Counted(const MergeCount& count) {
    return std::to_string(count.Added) + "/" + std::to_string(count.Replaced) + "/" +
           std::to_string(count.Skipped) + " notes " + std::to_string(count.NotesAdded) + "/" +
           std::to_string(count.NotesSkipped);
}

} // namespace

// Ana's rows, notes and seals come to Marko's record once, under her name and laptop, however
// often they are merged; Marko's own rows stay as they were.
TEST_F(Merge, TwiceTakesTheSameRowsOnce) {
    const long long fiscalized = ana.Begin(Row("Ana", "Fiskalizacija", "2026-03-01 10:00:00"));
    Completed(ana, fiscalized);
    ana.Begin(Row("Ana", "Upis PIB", "2026-03-01 10:05:00")); // begun, never completed
    InterventionNote note;
    note.Intervention = ana.Read()[0].Id;
    note.Text = "Plombe zamenjene";
    note.SealsRemoved = "P-1";
    note.SealsPlaced = "P-2";
    ASSERT_TRUE(ana.AddNote(note));
    ASSERT_TRUE(ana.SetTypedSerial("АГ001234", "SN-7"));
    Completed(marko, marko.Begin(Row("Marko", "Servisni pregled", "2026-03-02 09:00:00")));
    const std::filesystem::path handed = Copy(ana, "ana.sqlite");

    MergeCount count;
    std::string why;
    ASSERT_TRUE(marko.Merge({handed.string()}, count, why)) << why;
    EXPECT_EQ(Counted(count), "2/0/0 notes 1/0");
    const std::vector<std::string> once = Rows(marko);
    ASSERT_TRUE(marko.Merge({handed.string(), handed.string()}, count, why)) << why;
    EXPECT_EQ(Counted(count), "0/0/4 notes 0/2");
    EXPECT_EQ(Rows(marko), once);
    ASSERT_EQ(once.size(), 3u);

    // Ana's rows are hers: her name, her laptop and its host; her note with its seals on her row.
    const std::vector<Intervention> rows = marko.Read();
    std::vector<std::string> whose;
    for (const Intervention& row : rows)
        whose.push_back(row.Technician + " " +
                        (row.Laptop == ana.ThisLaptop().Id     ? "ana's"
                         : row.Laptop == marko.ThisLaptop().Id ? "marko's"
                                                               : "?"));
    EXPECT_EQ(whose, (std::vector<std::string>{"Ana ana's", "Ana ana's", "Marko marko's"}));
    EXPECT_EQ(rows[0].LaptopHost, ana.ThisLaptop().Host);
    const std::vector<InterventionNote> notes = marko.Notes({rows[0].Id});
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].SealsRemoved, "P-1");
    EXPECT_EQ(notes[0].SealsPlaced, "P-2");
    EXPECT_EQ(notes[0].InterventionUuid, rows[0].Uuid);
    EXPECT_EQ(marko.TypedSerial("001234"), "SN-7");
    EXPECT_EQ(rows[1].Serial, "SN-7"); // begun only: the typed one stands in

    // A note Ana writes later on a row Marko has already comes with the next merge, alone.
    note.Text = "Kontrola posle mesec dana";
    note.SealsRemoved = note.SealsPlaced = "";
    ASSERT_TRUE(ana.AddNote(note));
    ASSERT_TRUE(marko.Merge({Copy(ana, "later.sqlite").string()}, count, why)) << why;
    EXPECT_EQ(Counted(count), "0/0/2 notes 1/1");
    EXPECT_EQ(marko.Notes({rows[0].Id}).size(), 2u);
}

// A row begun when the record was handed over and completed later: its completed copy replaces
// the begun one, whichever order the copies come in, and a begun copy never undoes it.
TEST_F(Merge, ACompletedRowReplacesItsBegunCopyNeverTheReverse) {
    const long long handle = ana.Begin(Row("Ana", "Fiskalizacija", "2026-03-01 10:00:00"));
    const std::filesystem::path begun = Copy(ana, "begun.sqlite");
    Completed(ana, handle);
    const std::filesystem::path completed = Copy(ana, "completed.sqlite");

    MergeCount count;
    std::string why;
    ASSERT_TRUE(marko.Merge({begun.string()}, count, why)) << why;
    EXPECT_EQ(Counted(count), "1/0/0 notes 0/0");
    EXPECT_FALSE(marko.Read()[0].Completed);
    ASSERT_TRUE(marko.Merge({completed.string()}, count, why)) << why;
    EXPECT_EQ(Counted(count), "0/1/0 notes 0/0");
    ASSERT_TRUE(marko.Merge({begun.string()}, count, why)) << why;
    EXPECT_EQ(Counted(count), "0/0/1 notes 0/0");
    std::vector<Intervention> rows = marko.Read();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_TRUE(rows[0].Completed);
    EXPECT_EQ(rows[0].Outcome, "0");
    EXPECT_EQ(rows[0].After, "100234567");
    EXPECT_EQ(rows[0].Pib, "100234567");

    // Both copies in one merge, the completed one first: one row, completed.
    Journal third((directory.Path() / "copies" / "third.sqlite").string());
    ASSERT_TRUE(third.Merge({completed.string(), begun.string()}, count, why)) << why;
    EXPECT_EQ(Counted(count), "1/0/1 notes 0/0");
    rows = third.Read();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].Outcome, "0");
}

// A journal of an older program merged as it is, and again once its own program brought it up to
// date: its rows and notes are the same rows.
TEST_F(Merge, AnOlderJournalIsTheSameRowsBeforeAndAfterItsUpdate) {
    const auto old = directory.Path() / "copies" / "journal.sqlite";
    ASSERT_TRUE(Exec(old, BookletJournal));
    MergeCount count;
    std::string why;
    ASSERT_TRUE(marko.Merge({old.string()}, count, why)) << why;
    EXPECT_EQ(Counted(count), "2/0/0 notes 1/0");
    EXPECT_EQ(Query(old, "PRAGMA user_version"), std::vector<std::string>{"3"}); // only read
    {
        Journal updated(old.string());
        updated.Read();
    }
    ASSERT_TRUE(marko.Merge({old.string()}, count, why)) << why;
    EXPECT_EQ(Counted(count), "0/0/2 notes 0/1");
    EXPECT_EQ(marko.Read()[0].Laptop, ""); // not known where it was written
    EXPECT_EQ(marko.TypedSerial("АГ001234"), "SN-1");
}

// A file that cannot be merged is named, and nothing of any file is taken, even of those before
// it.
TEST_F(Merge, AFileThatIsNoJournalOrIsNewerOrThisOneMergesNothing) {
    Completed(ana, ana.Begin(Row("Ana", "Fiskalizacija", "2026-03-01 10:00:00")));
    Completed(marko, marko.Begin(Row("Marko", "Servisni pregled", "2026-03-02 09:00:00")));
    const std::filesystem::path good = Copy(ana, "ana.sqlite");
    const auto copies = directory.Path() / "copies";
    std::ofstream(copies / "text.sqlite") << "only text, no database\n";
    ASSERT_TRUE(Exec(copies / "empty.sqlite", "CREATE TABLE other (x)"));
    std::filesystem::copy_file(good, copies / "newer.sqlite",
                               std::filesystem::copy_options::overwrite_existing);
    ASSERT_TRUE(Exec(copies / "newer.sqlite", "PRAGMA user_version = 9"));
    std::filesystem::create_symlink(marko.Path(), copies / "link.sqlite");
    const std::pair<std::filesystem::path, const char*> cases[] = {
        {copies / "text.sqlite", "not a service record"},
        {copies / "empty.sqlite", "not a service record"},
        {copies / "newer.sqlite", "made by a newer program (schema 9)"},
        {marko.Path(), "this is the service record itself"},
        {copies / "link.sqlite", "this is the service record itself"},
        {copies / "missing.sqlite", "No such file or directory"},
        {copies, "not a regular file"},
    };
    const std::vector<std::string> before = Rows(marko);
    for (const auto& [file, expected] : cases) {
        MergeCount count;
        std::string why;
        EXPECT_FALSE(marko.Merge({good.string(), file.string()}, count, why)) << file;
        EXPECT_NE(why.find(file.string() + ": " + expected), std::string::npos) << why;
        EXPECT_EQ(Counted(count), "0/0/0 notes 0/0");
        EXPECT_EQ(Rows(marko), before) << file;
    }
}

// danovik-cmd journal --merge: what it did in one line, a file that cannot be merged with its
// reason and 65, and the options that do not go with it.
TEST_F(Merge, TheCommandLineSaysWhatItMerged) {
    Completed(ana, ana.Begin(Row("Ana", "Fiskalizacija", "2026-03-01 10:00:00")));
    const std::string handed = Copy(ana, "ana.sqlite").string();
    const auto run = [this](std::vector<const char*> argv, std::string& out, std::string& err) {
        argv.insert(argv.begin(), "danovik-cmd");
        std::ostringstream output, errors;
        const auto args = danovik_cmd::ParseArguments(static_cast<int>(argv.size()), argv.data(), errors);
        const int status =
            args ? danovik_cmd::RunJournal(*args, output, errors, marko.Path()) : danovik_cmd::UsageExit;
        out = output.str();
        err = errors.str();
        return status;
    };
    std::string out, err;
    EXPECT_EQ(run({"journal", "--merge", handed.c_str()}, out, err), 0) << err;
    EXPECT_EQ(out, "merged into " + marko.Path() +
                       ": 1 added, 0 replaced, 0 skipped; notes: 0 added, 0 skipped\n");
    EXPECT_EQ(run({"journal", "--merge", handed.c_str(), handed.c_str()}, out, err), 0) << err;
    EXPECT_EQ(out, "merged into " + marko.Path() +
                       ": 0 added, 0 replaced, 2 skipped; notes: 0 added, 0 skipped\n");
    // Whose row it is, in the listing and at the end of each CSV row.
    const Laptop& laptop = ana.ThisLaptop();
    EXPECT_EQ(run({"journal"}, out, err), 0) << err;
    EXPECT_NE(
        out.find("\n    technician Ana, licence -\n    laptop " + LaptopText(laptop.Id, laptop.Host) + "\n"),
        std::string::npos)
        << out;
    EXPECT_EQ(run({"journal", "--csv"}, out, err), 0) << err;
    const std::string uuid = ana.Read()[0].Uuid;
    EXPECT_NE(out.find("," + uuid + "," + laptop.Id + "," + laptop.Host + "\r\n"), std::string::npos) << out;

    EXPECT_EQ(run({"journal", "--merge", marko.Path().c_str()}, out, err), danovik_cmd::RefusedExit);
    EXPECT_EQ(err, "danovik-cmd: nothing merged into " + marko.Path() + ": " + marko.Path() +
                       ": this is the service record itself\n");
    EXPECT_TRUE(out.empty());

    // Into a record of a newer program: its notice, then why nothing was merged.
    {
        InTemporaryDirectory newer;
        const std::string path = (newer.Path() / "journal.sqlite").string();
        ASSERT_TRUE(
            Exec(path, "CREATE TABLE interventions (id INTEGER PRIMARY KEY); PRAGMA user_version = 9"));
        std::vector<const char*> argv{"danovik-cmd", "journal", "--merge", handed.c_str()};
        std::ostringstream output, errors;
        const auto args = danovik_cmd::ParseArguments(static_cast<int>(argv.size()), argv.data(), errors);
        ASSERT_TRUE(args);
        EXPECT_EQ(danovik_cmd::RunJournal(*args, output, errors, path), danovik_cmd::RefusedExit);
        EXPECT_EQ(errors.str(),
                  "danovik-cmd: the service record was made by a newer program (schema 9): it is read,"
                  " not written\ndanovik-cmd: nothing merged into " +
                      path + ": it cannot be written\n");
    }

    const std::pair<std::vector<const char*>, const char*> refused[] = {
        {{"journal", "--merge"}, "journal --merge needs the FILE of at least one journal"},
        {{"journal", "--merge", "a.sqlite", "--csv"}, "--merge takes only FILE..."},
        {{"journal", "--merge", "a.sqlite", "--printer", "001234"}, "--merge takes only FILE..."},
        {{"journal", "--merge", ""}, "FILE must not be empty"},
        {{"dump", "--merge", "a.sqlite"}, "--merge goes with journal"},
        {{"journal", "a.sqlite"}, "journal takes no arguments"},
    };
    for (const auto& [argv, message] : refused) {
        EXPECT_EQ(run(argv, out, err), danovik_cmd::UsageExit) << message;
        EXPECT_NE(err.find(message), std::string::npos) << err;
    }
}
