// What the service booklet's page is made of: the technician and the serial number on every
// new row, notes after the fact with the seals, the search by printer (either script or its
// digits), tax number, serial, technician and notes, and danovik-cmd's options for them.
#include "commands/InTemporaryDirectory.h"
#include "journal/JournalText.h"
#include "journal/ServiceRecord.h"
#include "journal/Visit.h"
#include "link/CommandTable.h"
#include "link/LinkSession.h"
#include "link/TComPort.h"
#include "sim/PtyPrinter.h"
#include "tools/danovik_cmd_lib.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sstream>
#include <stdlib.h>

namespace {

Intervention Row(const std::string& ibfm, const std::string& pib, const std::string& local) {
    Intervention row;
    row.Run = "run 1";
    row.User = "serviser";
    row.Version = "1.4.0";
    row.Port = "/dev/ttyUSB0";
    row.Ibfm = ibfm;
    row.Pib = pib;
    row.Action = "Upis PIB";
    row.TimeUtc = local.substr(0, 19);
    row.TimeLocal = local;
    return row;
}

std::vector<long long> IdsOf(const std::vector<Intervention>& rows) {
    std::vector<long long> ids;
    for (const Intervention& row : rows)
        ids.push_back(row.Id);
    return ids;
}

// An environment variable for the test's length, back as it was after.
class Environment {
public:
    Environment(const char* name, const char* value) : name_(name) {
        const char* old = std::getenv(name);
        had_ = old != nullptr;
        old_ = had_ ? old : "";
        if (value != nullptr)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    ~Environment() {
        if (had_)
            ::setenv(name_, old_.c_str(), 1);
        else
            ::unsetenv(name_);
    }

private:
    const char* name_;
    bool had_;
    std::string old_;
};

class Booklet : public ::testing::Test {
protected:
    InTemporaryDirectory directory;
    std::filesystem::path path = directory.Path() / "journal.sqlite";
};

} // namespace

// A note is kept beside its row, dated and signed; the row's values stay as the intervention
// left them; a row that is not there takes none.
TEST_F(Booklet, ANoteIsDatedAndNeverChangesItsRow) {
    Journal journal(path.string());
    Intervention row = Row("АГ001234", "100234567", "2026-03-02 09:15:00 +0100");
    row.Before = "111111111";
    row.After = "100234567";
    const long long id = journal.Begin(row);
    ASSERT_GT(id, 0);
    Intervention done;
    done.Outcome = "0";
    journal.Complete(id, done);
    const std::vector<Intervention> before = journal.Read();

    InterventionNote note;
    note.Intervention = id;
    note.Text = "Kupac: Prodavnica Lipa, nalog 17";
    note.SealsRemoved = "P-0041";
    note.SealsPlaced = "P-0042, P-0043";
    note.Technician = "Petar Petrovic";
    note.Licence = "L-77";
    std::string why;
    ASSERT_TRUE(journal.AddNote(note, &why)) << why;
    note.Text = "Drugi dolazak";
    note.SealsRemoved = note.SealsPlaced = "";
    ASSERT_TRUE(journal.AddNote(note, &why)) << why;
    note.Intervention = id + 100;
    EXPECT_FALSE(journal.AddNote(note, &why));
    EXPECT_FALSE(why.empty());

    const std::vector<Intervention> after = journal.Read();
    ASSERT_EQ(after.size(), 1u);
    EXPECT_EQ(after[0].Before, before[0].Before);
    EXPECT_EQ(after[0].After, before[0].After);
    EXPECT_EQ(after[0].TimeLocal, before[0].TimeLocal);
    EXPECT_EQ(after[0].Outcome, "0");
    const std::vector<InterventionNote> notes = journal.Notes({id, id + 100});
    ASSERT_EQ(notes.size(), 2u);
    EXPECT_EQ(notes[0].Text, "Kupac: Prodavnica Lipa, nalog 17");
    EXPECT_EQ(notes[0].SealsRemoved, "P-0041");
    EXPECT_EQ(notes[0].SealsPlaced, "P-0042, P-0043");
    EXPECT_EQ(notes[0].Technician, "Petar Petrovic");
    EXPECT_EQ(notes[0].Licence, "L-77");
    EXPECT_EQ(notes[0].TimeLocal.size(), 25u) << "dated when written: " << notes[0].TimeLocal;
    EXPECT_EQ(notes[1].Text, "Drugi dolazak");
    EXPECT_TRUE(notes[1].SealsRemoved.empty());
    EXPECT_EQ(NoteText(notes[0]),
              notes[0].TimeLocal.substr(0, 16) +
                  ": Kupac: Prodavnica Lipa, nalog 17; skinute plombe: P-0041; postavljene "
                  "plombe: P-0042, P-0043 [Petar Petrovic (licenca L-77)]");
}

// The search finds a printer by its number in either script or by its digits alone, and a row
// by its tax number, serial number (given by the printer or typed), technician, note or seal;
// a text that is none of these finds nothing, and LIKE's wildcards are taken as they are.
TEST_F(Booklet, TheSearchFindsARowByAnyOfItsMarks) {
    Journal journal(path.string());
    Intervention first = Row("АГ007342", "100234567", "2026-03-02 09:15:00 +0100");
    first.Serial = "00060123";
    first.Technician = "Petar Petrovic";
    first.Licence = "L-77";
    const long long a = journal.Begin(first);
    const long long b = journal.Begin(Row("АГ123456", "200987654", "2026-03-03 10:00:00 +0100"));
    const long long c = journal.Begin(Row("АГ555555", "300111222", "2026-03-04 11:00:00 +0100"));
    ASSERT_GT(c, 0);
    InterventionNote note;
    note.Intervention = b;
    note.Text = "Kupac Lipa, nalog 17";
    note.SealsPlaced = "P-0042";
    ASSERT_TRUE(journal.AddNote(note));
    ASSERT_TRUE(journal.SetTypedSerial("AG555555", "SN-998"));

    const std::pair<const char*, std::vector<long long>> cases[] = {
        {"AG007342", {a}},  {"АГ007342", {a}},  {"ag007342", {a}}, {"007342", {a}},   {"7342", {a}},
        {"AG 123456", {b}}, {"200987654", {b}}, {"0234", {a}},     {"00060123", {a}}, {"petrovic", {a}},
        {"L-77", {a}},      {"lipa", {b}},      {"P-0042", {b}},   {"SN-998", {c}},   {"998", {c}},
        {"55", {c}},        {"nema toga", {}},  {"%", {}},         {"_", {}},         {"АГ", {}},
    };
    for (const auto& [search, expected] : cases) {
        JournalFilter filter;
        filter.Search = search;
        EXPECT_EQ(IdsOf(journal.Read(filter)), expected) << search;
        EXPECT_EQ(journal.Ids(filter), expected) << search;
    }
    // With a printer and dates as well: all must hold.
    JournalFilter filter{"AG123456", "2026-03-01", "2026-03-31", "lipa"};
    EXPECT_EQ(journal.Ids(filter), std::vector<long long>{b});
    filter.To = "2026-03-02";
    EXPECT_TRUE(journal.Ids(filter).empty());
    // The typed serial is the printer's where its replies gave none, and only there.
    const std::vector<Intervention> rows = journal.Rows({a, b, c});
    EXPECT_EQ(rows[0].Serial, "00060123");
    EXPECT_EQ(rows[1].Serial, "");
    EXPECT_EQ(rows[2].Serial, "SN-998");
    EXPECT_EQ(journal.TypedSerial("АГ555555"), "SN-998");
}

// A journal of the last schema gains the booklet's columns and tables; its rows are there with
// nobody named, and take notes.
TEST_F(Booklet, AJournalOfTheLastSchemaGainsTheBooklet) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(
        sqlite3_exec(db,
                     "CREATE TABLE interventions (id INTEGER PRIMARY KEY, run TEXT NOT NULL,"
                     " time_utc TEXT NOT NULL, time_local TEXT NOT NULL, user TEXT NOT NULL,"
                     " version TEXT NOT NULL, port TEXT NOT NULL, ibfm TEXT, pib TEXT, firmware TEXT,"
                     " action TEXT NOT NULL, value_before TEXT, value_after TEXT, outcome TEXT,"
                     " file_path TEXT, file_size INTEGER, file_sha256 TEXT);"
                     "PRAGMA user_version = 2;"
                     "INSERT INTO interventions (run, time_utc, time_local, user, version, port, ibfm,"
                     " action, outcome) VALUES ('r', '2025-03-01 10:00:00', '2025-03-01 11:00:00 +0100',"
                     " 'serviser', '1.3.0', '/dev/ttyS0', 'АГ001234', 'Fiskalizacija', '0');",
                     nullptr, nullptr, nullptr),
        SQLITE_OK);
    sqlite3_close(db);
    Journal journal(path.string());
    std::vector<Intervention> rows = journal.Read();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_TRUE(rows[0].Technician.empty() && rows[0].Serial.empty());
    InterventionNote note;
    note.Intervention = rows[0].Id;
    note.Text = "Plomba proverena";
    EXPECT_TRUE(journal.AddNote(note));
    Intervention next = Row("АГ001234", "", "2025-03-02 11:00:00 +0100");
    next.Technician = "Ana";
    next.Licence = "9";
    next.Serial = "00060123";
    ASSERT_GT(journal.Begin(next), 0);
    rows = journal.Read();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1].Technician, "Ana");
    EXPECT_EQ(rows[1].Licence, "9");
    EXPECT_EQ(rows[1].Serial, "00060123");
    EXPECT_EQ(journal.Notes({rows[0].Id}).size(), 1u);
}

// The outcome in words with its code, the technician, the serial and the notes: in the CSV
// (each in its column, the notes of a row in one cell) and in the listing.
TEST_F(Booklet, TheExportsNameTheTechnicianTheSerialAndTheNotes) {
    Intervention row = Row("АГ001234", "100234567", "2026-03-02 09:15:00 +0100");
    row.Id = 7;
    row.Completed = true;
    row.Outcome = "0";
    row.Technician = "Petar Petrovic";
    row.Licence = "L-77";
    row.Serial = "00060123";
    Intervention failed = row;
    failed.Id = 8;
    failed.Outcome = "Greska 100!";
    InterventionNote note;
    note.Intervention = 7;
    note.TimeLocal = "2026-03-02 10:00:00 +0100";
    note.Text = "=nalog 17";
    note.SealsRemoved = "P-1";
    InterventionNote second = note;
    second.Text = "drugi";
    second.SealsRemoved = "";
    EXPECT_EQ(OutcomeText(row), "OK (0)");
    EXPECT_EQ(OutcomeText(failed), "Greska 100!");

    const std::string csv = JournalCsv({row, failed}, {note, second});
    const std::string tail = ",file_sha256,technician,licence,serial,notes,uuid,laptop,laptop_host\r\n";
    EXPECT_EQ(csv.find(tail), csv.find("\r\n") + 2 - tail.size()) << csv;
    EXPECT_NE(csv.find(",1,OK (0),"), std::string::npos) << csv;
    EXPECT_NE(csv.find(",Petar Petrovic,L-77,00060123,\"2026-03-02 10:00: =nalog 17; skinute plombe: P-1\n"
                       "2026-03-02 10:00: drugi\",,,\r\n"), // a row of no laptop
              std::string::npos)
        << csv;
    EXPECT_NE(csv.find(",1,Greska 100!,"), std::string::npos);

    const std::string listing = JournalListing({row}, {note});
    EXPECT_NE(listing.find("  Upis PIB  OK (0)\n"), std::string::npos) << listing;
    EXPECT_NE(listing.find(", serial 00060123\n    technician Petar Petrovic, licence L-77\n"),
              std::string::npos)
        << listing;
    EXPECT_NE(listing.find("    note 2026-03-02 10:00: =nalog 17; skinute plombe: P-1\n"), std::string::npos)
        << listing;
}

// Over a session to the simulated printer: the technician set for the record, and the serial
// number field 2 of the diagnostic reply carries, are on the rows begun after; a printer put in
// its place that gives none does not inherit it.
TEST_F(Booklet, TheRecordPutsTheTechnicianAndTheSerialOnEveryNewRow) {
    sim::PtyPrinter printer;
    TComPort port;
    port.Port = printer.DevicePath();
    port.Timeouts = {20, 20, 20, 20, 200};
    printer.WithModel([](sim::PrinterModel& m) { m.State().SerialNumber = "00077001"; });
    Journal journal(path.string());
    LinkSession session(&port);
    ServiceRecord record(journal, session);
    {
        JournalEntry entry(&record, "Upis zaglavlja");
        entry.Succeeded();
    }
    record.SetTechnician("Petar Petrovic", "L-77");
    session.Record().SendCommand(Cmd::Diagnostic, "1");
    ASSERT_EQ(session.Record().ResultCode(), 0);
    EXPECT_EQ(record.Serial(), "00077001");
    {
        JournalEntry entry(&record, "Podesavanje vremena");
        entry.Succeeded();
    }
    const std::vector<Intervention> rows = journal.Read();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_TRUE(rows[0].Technician.empty()) << "set after it was written";
    EXPECT_EQ(rows[1].Technician, "Petar Petrovic");
    EXPECT_EQ(rows[1].Licence, "L-77");
    EXPECT_EQ(rows[1].Serial, "00077001");

    printer.WithModel([](sim::PrinterModel& m) {
        m.State().SerialNumber.clear();
        m.State().Ibfm = std::string(sim::IbfmPrefix) + "222222";
    });
    session.Record().SendCommand(Cmd::Diagnostic, "1");
    ASSERT_EQ(session.Record().ResultCode(), 0);
    EXPECT_EQ(record.Serial(), "");
    {
        JournalEntry entry(&record, "Podesavanje vremena");
        entry.Succeeded();
    }
    EXPECT_EQ(journal.Read().back().Serial, "");
}

// danovik-cmd: the technician from the options or else the environment; the journal's dates
// and search, and what it refuses.
TEST_F(Booklet, TheCommandLineTakesTheTechnicianAndTheJournalsFilters) {
    std::ostringstream err;
    {
        Environment name("DANOVIK_TECHNICIAN", "Ana Anic");
        Environment licence("DANOVIK_LICENCE", "9");
        const char* fromEnvironment[] = {"danovik-cmd", "90"};
        auto args = danovik_cmd::ParseArguments(2, fromEnvironment, err);
        ASSERT_TRUE(args) << err.str();
        EXPECT_EQ(args->Technician, "Ana Anic");
        EXPECT_EQ(args->Licence, "9");
        const char* given[] = {"danovik-cmd", "--technician", "Petar", "--licence", "", "90"};
        args = danovik_cmd::ParseArguments(6, given, err);
        ASSERT_TRUE(args) << err.str();
        EXPECT_EQ(args->Technician, "Petar");
        EXPECT_EQ(args->Licence, "") << "an option given, even empty, wins";
    }
    const char* journal[] = {"danovik-cmd", "journal",    "--from",   "2026-02-28",
                             "--to",        "2026-03-31", "--search", "AG7"};
    auto args = danovik_cmd::ParseArguments(8, journal, err);
    ASSERT_TRUE(args) << err.str();
    EXPECT_EQ(args->From, "2026-02-28");
    EXPECT_EQ(args->To, "2026-03-31");
    EXPECT_EQ(args->Search, "AG7");

    const std::pair<std::vector<const char*>, const char*> refused[] = {
        {{"journal", "--from", "2026-02-29"}, "--from needs a date as YYYY-MM-DD, not '2026-02-29'"},
        {{"journal", "--to", "1.3.2026"}, "--to needs a date as YYYY-MM-DD, not '1.3.2026'"},
        {{"journal", "--from", "2026-03-02", "--to", "2026-03-01"},
         "--from 2026-03-02 is after --to 2026-03-01"},
        {{"journal", "--search", ""}, "--search needs a text"},
        {{"90", "--search", "x"}, "--from, --to and --search go with journal"},
        {{"journal", "--check", "--from", "2026-03-01"}, "--check checks the whole record"},
    };
    for (const auto& [operands, message] : refused) {
        std::vector<const char*> argv{"danovik-cmd"};
        argv.insert(argv.end(), operands.begin(), operands.end());
        std::ostringstream why;
        EXPECT_FALSE(danovik_cmd::ParseArguments(static_cast<int>(argv.size()), argv.data(), why)) << message;
        EXPECT_NE(why.str().find(message), std::string::npos) << why.str();
    }

    Journal record(path.string());
    ASSERT_GT(record.Begin(Row("АГ007342", "100234567", "2026-03-02 09:15:00 +0100")), 0);
    ASSERT_GT(record.Begin(Row("АГ123456", "200987654", "2026-03-05 09:15:00 +0100")), 0);
    args->Search = "AG7342";
    args->From = "2026-03-01";
    args->To = "2026-03-31";
    std::ostringstream out, none;
    EXPECT_EQ(danovik_cmd::RunJournal(*args, out, none, path.string()), 0);
    EXPECT_NE(out.str().find("АГ007342"), std::string::npos) << out.str();
    EXPECT_EQ(out.str().find("АГ123456"), std::string::npos) << out.str();
    args->To = "2026-03-01";
    out.str("");
    EXPECT_EQ(danovik_cmd::RunJournal(*args, out, none, path.string()), 0);
    EXPECT_EQ(out.str(), "");
    EXPECT_NE(none.str().find("no intervention in the record " + path.string() +
                              " from 2026-03-01 to 2026-03-01 found by 'AG7342'"),
              std::string::npos)
        << none.str();
}

// One visit: the printer's rows of that day only (another day's, another printer's left out),
// the owner from the header writes up to that day (a failed one, a later one and the receipt's
// foot not), the seals of its notes each once, and the technician of its last row that names one.
TEST_F(Booklet, AVisitIsOnePrintersRowsOfOneDay) {
    Journal journal(path.string());
    const auto add = [&journal](const std::string& ibfm, const std::string& local, const std::string& action,
                                const std::string& after, const std::string& outcome,
                                const std::string& technician = {}) {
        Intervention row = Row(ibfm, "100234567", local);
        row.Action = action;
        row.After = after;
        row.Technician = technician;
        const long long id = journal.Begin(row);
        Intervention done;
        done.Outcome = outcome;
        journal.Complete(id, done);
        return id;
    };
    add("АГ001234", "2026-03-01 10:00:00 +0100", "Upis zaglavlja", "0: STARA RADNJA", "0");
    add("АГ001234", "2026-03-02 09:00:00 +0100", "Upis zaglavlja", "0: LIPA DOO | 1: Glavna 5 | 2: ", "0",
        "Ana");
    add("АГ001234", "2026-03-02 09:05:00 +0100", "Upis zaglavlja", "0: NEUSPELO", "Greska 100!");
    const long long z = add("АГ001234", "2026-03-02 18:00:00 +0100", "Dnevni izvestaj (Z)", "", "0", "Petar");
    add("АГ001234", "2026-03-02 19:00:00 +0100", "Upis PIB", "", "0");
    add("АГ009999", "2026-03-02 11:00:00 +0100", "Upis PIB", "", "0");
    add("АГ001234", "2026-03-03 08:00:00 +0100", "Upis zaglavlja", "0: KASNIJE", "0");
    InterventionNote note;
    note.Intervention = z;
    note.SealsRemoved = "P-1, P-2";
    note.SealsPlaced = "P-3";
    ASSERT_TRUE(journal.AddNote(note));
    note.SealsRemoved = "P-2; P-4";
    ASSERT_TRUE(journal.AddNote(note));

    const Visit visit = VisitOf(journal, "AG001234", "2026-03-02");
    std::vector<std::string> actions;
    for (const Intervention& row : visit.Rows)
        actions.push_back(row.Action);
    EXPECT_EQ(actions, (std::vector<std::string>{"Upis zaglavlja", "Upis zaglavlja", "Dnevni izvestaj (Z)",
                                                 "Upis PIB"}));
    EXPECT_EQ(visit.Owner, (std::vector<std::string>{"LIPA DOO", "Glavna 5"}));
    EXPECT_EQ(visit.Ibfm, "АГ001234");
    EXPECT_EQ(visit.Pib, "100234567");
    EXPECT_EQ(visit.SealsRemoved, (std::vector<std::string>{"P-1", "P-2", "P-4"}));
    EXPECT_EQ(visit.SealsPlaced, (std::vector<std::string>{"P-3"}));
    EXPECT_EQ(visit.Technician, "Petar");
    EXPECT_EQ(visit.Notes.size(), 2u);
    EXPECT_TRUE(VisitOf(journal, "AG001234", "2026-03-05").Rows.empty());
    EXPECT_EQ(HeaderLines(NumberedHeaderLines("0: A | 1:  | 10: x: y")),
              (std::vector<std::string>{"A", "x: y"}));
    EXPECT_EQ(NumberedHeaderLines("komanda 43: 2LIPA DOO"), (std::map<int, std::string>{{2, "LIPA DOO"}}));
    // A later write of one line changes that line only; an emptied line leaves the owner.
    add("АГ001234", "2026-03-02 20:00:00 +0100", "Upis zaglavlja", "komanda 43: 0LIPA NOVA", "0");
    add("АГ001234", "2026-03-02 20:01:00 +0100", "Upis zaglavlja", "1: ", "0");
    EXPECT_EQ(VisitOf(journal, "001234", "2026-03-02").Owner, (std::vector<std::string>{"LIPA NOVA"}));
}
