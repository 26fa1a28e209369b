// Rows that travel: the ids every row, note and typed serial number carries, and the laptop it
// was written on; a journal of the booklet's schema gains them, and copies of one old file agree
// on them.
#include "commands/InTemporaryDirectory.h"
#include "journal/Journal.h"
#include "journal/Laptop.h"
#include "journal/Uuid.h"

#include <fstream>
#include <gtest/gtest.h>
#include <set>
#include <sqlite3.h>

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
