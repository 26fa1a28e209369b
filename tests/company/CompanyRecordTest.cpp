// The company's record against a real PostgreSQL server (the cluster of the ctest fixture, on a
// unix socket): the setup and its rights, technicians' rows sent in the background while the
// line goes on, a server that is down or holds the insert on a lock, the problems told once,
// and the company's view of one printer and of the printers due.
#include "commands/InTemporaryDirectory.h"
#include "journal/Actions.h"
#include "journal/CompanySender.h"
#include "journal/CompanyView.h"
#include "journal/ServiceRecord.h"
#include "journal/Visit.h"
#include "link/LinkSession.h"
#include "link/TComPort.h"
#include "protocol/Commands.h"
#include "sim/PtyPrinter.h"
#include "tools/danovik_cmd_lib.h"

#include <chrono>
#include <cstdlib>
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <mutex>
#include <sqlite3.h>
#include <sstream>
#include <thread>

namespace {

const std::string Cluster = DANOVIK_PG_CLUSTER;

void Cluster_(const char* what) {
    const std::string command = std::string("sh ") + DANOVIK_PG_SCRIPT + " " + what + " " + Cluster;
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

// A blocking connection of the test's own, to look at the server and act on it as a role.
class Session {
public:
    Session(const std::string& user, const std::string& database) {
        const std::string info = "host=" + Cluster + " user=" + user + " dbname=" + database;
        conn_ = PQconnectdb(info.c_str());
        EXPECT_EQ(PQstatus(conn_), CONNECTION_OK) << PQerrorMessage(conn_);
        PQsetNoticeProcessor(
            conn_, [](void*, const char*) {}, nullptr);
    }
    ~Session() { PQfinish(conn_); }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // The first value of the answer; the error's SQLSTATE, prefixed with "error ", when it fails.
    std::string Value(const std::string& sql) {
        PGresult* result = PQexec(conn_, sql.c_str());
        std::string value;
        const ExecStatusType status = PQresultStatus(result);
        if (status == PGRES_FATAL_ERROR)
            value = std::string("error ") + PQresultErrorField(result, PG_DIAG_SQLSTATE);
        else if (status == PGRES_TUPLES_OK && PQntuples(result) > 0)
            value = PQgetvalue(result, 0, 0);
        PQclear(result);
        return value;
    }
    void Do(const std::string& sql) {
        const std::string value = Value(sql);
        ASSERT_EQ(value.rfind("error", 0), std::string::npos) << sql << ": " << value;
    }

private:
    PGconn* conn_;
};

// Each test has a database of its own, made by the cluster's superuser for the company's owner,
// and set up as an administrator sets it up: through danovik-cmd.
class Company : public ::testing::Test {
protected:
    void SetUp() override {
        ::setenv("PGPASSFILE", (Cluster + "/pgpass").c_str(), 1);
        ::unsetenv("DANOVIK_COMPANY_RECORD");
        database = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        for (char& c : database)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        Session admin("pgadmin", "postgres");
        admin.Do("DROP DATABASE IF EXISTS " + database + " WITH (FORCE)");
        admin.Do("CREATE DATABASE " + database + " OWNER company_owner");
    }

    std::string Url(const std::string& user) const {
        return "postgresql://" + user + "@/" + database + "?host=" + Cluster;
    }

    // danovik-cmd's journal with these words, as a technician runs it.
    int Command(std::vector<std::string> words, const std::string& journalPath = {}) {
        words.insert(words.begin(), "danovik-cmd");
        std::vector<const char*> argv;
        for (const std::string& word : words)
            argv.push_back(word.c_str());
        out.str("");
        err.str("");
        const auto args = danovik_cmd::ParseArguments(static_cast<int>(argv.size()), argv.data(), err);
        if (!args)
            return danovik_cmd::UsageExit;
        return danovik_cmd::RunJournal(*args, out, err, journalPath);
    }

    void SetUpSchema() {
        ASSERT_EQ(Command({"journal", "--company-setup", "--company-record", Url("company_owner")}), 0)
            << err.str();
        Session admin("pgadmin", database);
        for (const char* technician : {"tech1", "tech2", "tech_wrong"})
            admin.Do(std::string("GRANT danovik_technicians TO ") + technician);
    }

    std::string database;
    std::ostringstream out, err;
};

// A technician's laptop: a data folder of its own with its record, and a line to a printer.
struct TechnicianLaptop {
    explicit TechnicianLaptop(const std::filesystem::path& folder)
        : path((folder / "journal.sqlite").string()), journal(path), record(journal, session) {
        port.Port = printer.DevicePath();
        port.Timeouts = {20, 20, 20, 20, 200};
        printer.WithModel([](sim::PrinterModel& m) {
            m.State().Ibfm = std::string(sim::IbfmPrefix) + "001234";
            m.State().Pib = "100234567";
        });
    }

    // One intervention on the printer: the display's text. True when the printer heard the
    // command and answered it; the longest one's time is kept.
    bool Intervene(const std::string& text) {
        const auto start = std::chrono::steady_clock::now();
        {
            JournalEntry entry(&record, JournalAction::Display);
            session.Record().SendCommand(Cmd::DisplayUpperLine, text);
            entry.OutcomeOf(session.Record());
        }
        longest = std::max(longest, std::chrono::steady_clock::now() - start);
        bool heard = false;
        for (const auto& request : printer.Requests())
            heard |= request.Command == Cmd::DisplayUpperLine && request.Data == text;
        printer.ClearRequests();
        return heard && session.Record().ResultCode() == 0;
    }

    std::vector<std::string> Uuids() {
        std::vector<std::string> uuids;
        for (const Intervention& row : Journal(path).Read())
            uuids.push_back(row.Uuid);
        return uuids;
    }

    sim::PtyPrinter printer;
    TComPort port;
    LinkSession session{&port};
    std::string path;
    Journal journal;
    ServiceRecord record;
    std::chrono::steady_clock::duration longest{};
};

// How many rows a query on the company's record counts.
int Count(Session& session, const std::string& sql) {
    return std::stoi(session.Value(sql));
}

// Waits for the server to show a state (a backend waiting on a lock); no time is asserted.
bool Eventually(const std::function<bool()>& seen) {
    for (int i = 0; i < 400; ++i) {
        if (seen())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    return false;
}

} // namespace

// The setup makes the schema once (a second setup finds it current), and a technician's role
// may insert and read, never change, delete, or say when and by whom a row arrived; a role
// outside the group reads nothing; a schema newer than the program is refused.
TEST_F(Company, SetupGrantsTechniciansOnlyInsertAndRead) {
    SetUpSchema();
    EXPECT_NE(out.str().find("schema 0 -> 1"), std::string::npos) << out.str();
    ASSERT_EQ(Command({"journal", "--company-setup", "--company-record", Url("company_owner")}), 0)
        << err.str();
    EXPECT_EQ(out.str().find("->"), std::string::npos) << out.str();

    Session tech("tech1", database);
    EXPECT_EQ(tech.Value("SELECT count(*) FROM danovik.latest"), "0");
    const std::string row =
        "(uuid, completed, laptop, run, time_utc, time_local, user_name, program_version, port,"
        " printer_key, action) VALUES ('u', true, 'l', 'r', 't', 't', 'u', 'v', 'p', 'k', 'a')";
    tech.Do("INSERT INTO danovik.interventions " + row);
    EXPECT_EQ(tech.Value("UPDATE danovik.interventions SET action = 'x'"), "error 42501");
    EXPECT_EQ(tech.Value("DELETE FROM danovik.interventions"), "error 42501");
    EXPECT_EQ(
        tech.Value("INSERT INTO danovik.interventions (uuid, completed, laptop, run, time_utc, time_local,"
                   " user_name, program_version, port, printer_key, action, received_from) VALUES"
                   " ('w', true, 'l', 'r', 't', 't', 'u', 'v', 'p', 'k', 'a', 'somebody else')"),
        "error 42501");
    EXPECT_EQ(tech.Value("SELECT received_from FROM danovik.interventions"), "tech1");
    Session reader("reader", database);
    EXPECT_EQ(reader.Value("SELECT count(*) FROM danovik.interventions"), "error 42501");

    Session owner("company_owner", database);
    owner.Do("INSERT INTO danovik.schema_version VALUES (7)");
    EXPECT_EQ(Command({"journal", "--company-setup", "--company-record", Url("company_owner")}),
              danovik_cmd::RefusedExit);
    EXPECT_NE(err.str().find("newer program (schema 7)"), std::string::npos) << err.str();
}

// Two technicians send to one server; the second works while the server is stopped, and his
// rows go with the first send after it is up again. Every row is on the server once in its
// latest version, none lost, and the line went on while the server was down.
TEST_F(Company, TwoTechniciansEveryRowOnceNoneLost) {
    SetUpSchema();
    InTemporaryDirectory directory;
    TechnicianLaptop first(directory.Outer() / "first");
    TechnicianLaptop second(directory.Outer() / "second");
    first.record.SetTechnician("Prvi Serviser", "11");
    second.record.SetTechnician("Drugi Serviser", "22");
    int notices = 0;
    first.journal.SetCompanyRecord(
        Url("tech1"), [&](const CompanyProblem&) { ++notices; });
    second.journal.SetCompanyRecord(Url("tech2"), [&](const CompanyProblem&) { ++notices; });

    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(first.Intervene("PRVI " + std::to_string(i)));
    ASSERT_TRUE(first.journal.SendWaiting(10000));
    EXPECT_EQ(first.journal.UnsentCount(), 0u);

    Cluster_("stop");
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(second.Intervene("DRUGI " + std::to_string(i)));
    ASSERT_TRUE(second.journal.SendWaiting(10000));
    EXPECT_EQ(second.journal.UnsentCount(), 4u) << "a stopped server took rows";
    std::cout << "longest intervention while the server was down: "
              << std::chrono::duration_cast<std::chrono::milliseconds>(second.longest).count() << " ms\n";
    Cluster_("restart");

    ASSERT_TRUE(second.Intervene("DRUGI posle"));
    ASSERT_TRUE(second.journal.SendWaiting(10000));
    EXPECT_EQ(second.journal.UnsentCount(), 0u);
    // A send again adds nothing: the server keeps one copy of a row version.
    EXPECT_EQ(Command({"journal", "--push", "--company-record", Url("tech2")}, second.path), 0) << err.str();
    EXPECT_NE(out.str().find("sent 0 rows"), std::string::npos) << out.str();
    EXPECT_EQ(notices, 0) << "a server out of reach is no notice";

    Session look("company_owner", database);
    std::vector<std::string> uuids = first.Uuids();
    const std::vector<std::string> more = second.Uuids();
    uuids.insert(uuids.end(), more.begin(), more.end());
    ASSERT_EQ(uuids.size(), 8u);
    EXPECT_EQ(Count(look, "SELECT count(*) FROM danovik.latest"), 8);
    EXPECT_EQ(Count(look, "SELECT count(*) FROM danovik.latest WHERE completed AND outcome = '0'"), 8);
    for (const std::string& uuid : uuids)
        EXPECT_EQ(
            Count(look, "SELECT count(*) FROM danovik.latest WHERE completed AND uuid = '" + uuid + "'"), 1)
            << uuid;
    // No row the laptops do not hold.
    EXPECT_EQ(Count(look, "SELECT count(DISTINCT uuid) FROM danovik.interventions"), 8);
    EXPECT_EQ(Count(look, "SELECT count(*) FROM danovik.latest WHERE technician = 'Drugi Serviser'"
                          " AND received_from = 'tech2'"),
              5);
}

// While the server holds the insert on a lock (another session's LOCK TABLE), the sender's
// insert waits there and the line does not: interventions reach the printer and are kept in
// the local record all the while; the rows go once the lock is let go. danovik-cmd's run ends
// after its bounded try and leaves the row unsent.
TEST_F(Company, LockOnTheServerNeverHoldsTheLine) {
    SetUpSchema();
    InTemporaryDirectory directory;
    TechnicianLaptop laptop(directory.Outer() / "laptop");
    laptop.journal.SetCompanyRecord(Url("tech1"));
    Session locker("company_owner", database);
    Session look("pgadmin", database);
    locker.Do("BEGIN");
    locker.Do("LOCK TABLE danovik.interventions IN ACCESS EXCLUSIVE MODE");
    const auto insertWaits = [&] {
        return look.Value("SELECT count(*) FROM pg_stat_activity WHERE application_name = 'danovik'"
                          " AND wait_event_type = 'Lock'") == "1";
    };

    ASSERT_TRUE(laptop.Intervene("PRVI"));
    ASSERT_TRUE(Eventually(insertWaits)) << "the sender never reached the lock";
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(laptop.Intervene("ZA VREME BRAVE " + std::to_string(i)));
    EXPECT_TRUE(insertWaits()) << "the insert was no longer held: the proof is void";
    EXPECT_EQ(Journal(laptop.path).Read().size(), 4u);
    EXPECT_EQ(laptop.journal.UnsentCount(), 4u);
    std::cout << "longest intervention while the insert was held: "
              << std::chrono::duration_cast<std::chrono::milliseconds>(laptop.longest).count() << " ms\n";

    locker.Do("COMMIT");
    ASSERT_TRUE(laptop.journal.SendWaiting(15000));
    EXPECT_EQ(laptop.journal.UnsentCount(), 0u);
    EXPECT_EQ(Count(look, "SELECT count(*) FROM danovik.latest"), 4);
}

// A server that lets the laptop in but will not take its rows, or will not let it in: one
// notice for the run, the rows kept unsent, and the work on the printer goes on.
TEST_F(Company, ProblemsAreToldOnceAndRowsWait) {
    SetUpSchema();
    struct Case {
        const char* Name;
        const char* User;
        CompanyProblem::Kind Kind;
        const char* Before; // what the owner does to the server first, and undoes after
        const char* After;
    } const cases[] = {
        {"wrong password", "tech_wrong", CompanyProblem::Refused, "", ""},
        {"insert refused", "tech1", CompanyProblem::Rejected,
         "ALTER TABLE danovik.interventions ADD CONSTRAINT closed CHECK (false) NOT VALID",
         "ALTER TABLE danovik.interventions DROP CONSTRAINT closed"},
        {"newer schema", "tech1", CompanyProblem::Newer, "INSERT INTO danovik.schema_version VALUES (2)", ""},
    };
    InTemporaryDirectory directory;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Session owner("company_owner", database);
        if (c.Before[0] != '\0')
            owner.Do(c.Before);
        TechnicianLaptop laptop(directory.Outer() / c.Name);
        std::vector<CompanyProblem> notices;
        std::mutex mutex;
        laptop.journal.SetCompanyRecord(Url(c.User), [&](const CompanyProblem& problem) {
            std::lock_guard lock(mutex);
            notices.push_back(problem);
        });
        for (int i = 0; i < 3; ++i) {
            ASSERT_TRUE(laptop.Intervene("RAD " + std::to_string(i)));
            ASSERT_TRUE(laptop.journal.SendWaiting(10000));
        }
        std::lock_guard lock(mutex);
        ASSERT_EQ(notices.size(), 1u);
        EXPECT_EQ(notices[0].What, c.Kind) << CompanyProblemTextEnglish(notices[0]);
        EXPECT_FALSE(CompanyProblemText(notices[0]).empty());
        EXPECT_EQ(laptop.journal.UnsentCount(), 3u);
        EXPECT_EQ(Count(owner, "SELECT count(*) FROM danovik.interventions"), 0);
        if (c.After[0] != '\0')
            owner.Do(c.After);
    }
}

// A row sent begun and later completed is two versions on the server, and the latest is the
// one shown; a note added after it was sent goes too.
TEST_F(Company, LatestVersionIsShownAndNotesFollow) {
    SetUpSchema();
    InTemporaryDirectory directory;
    const std::string path = (directory.Outer() / "journal.sqlite").string();
    Journal journal(path);
    Intervention row;
    row.Run = "run";
    row.User = "serviser";
    row.Version = "1";
    row.Port = "/dev/ttyS0";
    row.Ibfm = "АГ005555";
    row.Action = JournalAction::Clock;
    const long long handle = journal.Begin(row);
    ASSERT_EQ(Command({"journal", "--push", "--company-record", Url("tech1")}, path), 0) << err.str();
    EXPECT_NE(out.str().find("sent 1 row "), std::string::npos) << out.str();
    Intervention outcome;
    outcome.Outcome = "0";
    journal.Complete(handle, outcome);
    EXPECT_EQ(journal.UnsentCount(), 1u);
    ASSERT_EQ(Command({"journal", "--push", "--company-record", Url("tech1")}, path), 0) << err.str();
    InterventionNote note;
    note.Intervention = journal.Read()[0].Id;
    note.Text = "plomba zamenjena";
    note.SealsPlaced = "S-77";
    ASSERT_TRUE(journal.AddNote(note));
    EXPECT_EQ(journal.UnsentCount(), 1u);
    ASSERT_EQ(Command({"journal", "--push", "--company-record", Url("tech1")}, path), 0) << err.str();

    // A run killed after the server took the rows and before they were marked sent sends them
    // again: the server keeps one copy.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "UPDATE interventions SET unsent = 7", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
    ASSERT_EQ(Command({"journal", "--push", "--company-record", Url("tech1")}, path), 0) << err.str();
    EXPECT_NE(out.str().find("sent 1 row "), std::string::npos) << out.str();

    Session look("tech2", database);
    EXPECT_EQ(Count(look, "SELECT count(*) FROM danovik.interventions"), 2);
    EXPECT_EQ(Count(look, "SELECT count(*) FROM danovik.notes"), 1);
    EXPECT_EQ(look.Value("SELECT outcome FROM danovik.latest"), "0");
    EXPECT_EQ(look.Value("SELECT seals_placed FROM danovik.notes"), "S-77");
}

// The company's view: one printer's history from every technician, and the printers whose last
// intervention is older than asked.
TEST_F(Company, PrinterHistoryAndDueList) {
    SetUpSchema();
    InTemporaryDirectory directory;
    const auto write = [](const std::string& path, const std::string& ibfm, const std::string& technician,
                          const std::string& time) {
        Journal journal(path);
        Intervention row;
        row.Run = "run";
        row.User = "serviser";
        row.Version = "1";
        row.Port = "/dev/ttyS0";
        row.Ibfm = ibfm;
        row.Action = JournalAction::Fiscalization;
        row.Technician = technician;
        row.TimeUtc = time;
        row.TimeLocal = time + " +0100";
        Intervention outcome;
        outcome.Outcome = "0";
        journal.Complete(journal.Begin(row), outcome);
    };
    const std::string first = (directory.Outer() / "first.sqlite").string();
    const std::string second = (directory.Outer() / "second.sqlite").string();
    write(first, "АГ001111", "Prvi Serviser", "2020-03-01 10:00:00");
    write(second, "АГ001111", "Drugi Serviser", "2021-05-02 11:00:00");
    write(second, "АГ002222", "Drugi Serviser", "2020-01-10 09:00:00");
    write(first, "АГ003333", "Prvi Serviser", JournalTimeUtc());
    {
        Journal journal(second);
        InterventionNote note;
        note.Intervention = journal.Read({"001111", "", ""}).at(0).Id;
        note.Text = "zamenjen displej";
        note.SealsPlaced = "P-1";
        note.Technician = "Drugi Serviser";
        ASSERT_TRUE(journal.AddNote(note));
    }
    ASSERT_EQ(Command({"journal", "--push", "--company-record", Url("tech1")}, first), 0) << err.str();
    ASSERT_EQ(Command({"journal", "--push", "--company-record", Url("tech2")}, second), 0) << err.str();

    ASSERT_EQ(Command({"journal", "--company", "--printer", "AG001111", "--company-record", Url("tech1")}), 0)
        << err.str();
    const std::string history = out.str();
    const size_t firstAt = history.find("Prvi Serviser"), secondAt = history.find("Drugi Serviser");
    ASSERT_NE(firstAt, std::string::npos) << history;
    ASSERT_NE(secondAt, std::string::npos) << history;
    EXPECT_LT(firstAt, secondAt) << "oldest first";
    EXPECT_EQ(history.find("002222"), std::string::npos) << history;
    // Its digits alone name it too.
    ASSERT_EQ(Command({"journal", "--company", "--printer", "001111", "--company-record", Url("tech2")}), 0);
    EXPECT_EQ(out.str(), history);

    ASSERT_EQ(Command({"journal", "--company", "--due", "365", "--company-record", Url("tech1")}), 0)
        << err.str();
    const std::string due = out.str();
    const size_t oldest = due.find("АГ002222"), older = due.find("АГ001111");
    ASSERT_NE(oldest, std::string::npos) << due;
    ASSERT_NE(older, std::string::npos) << due;
    EXPECT_LT(oldest, older) << "the longest waiting first";
    EXPECT_NE(due.find("2021-05-02"), std::string::npos) << "a printer's last intervention is the one shown";
    EXPECT_EQ(due.find("003333"), std::string::npos) << due;
}

// danovik-cmd's whole run with the company's record: the row goes at its end; with the server
// down the run ends after its bounded try and says the row waits.
TEST_F(Company, CommandRunSendsAtItsEnd) {
    SetUpSchema();
    InTemporaryDirectory directory;
    sim::PtyPrinter printer;
    TComPort port;
    port.Port = printer.DevicePath();
    port.Timeouts = {20, 20, 20, 20, 200};
    const std::string home = std::getenv("XDG_DATA_HOME") != nullptr ? std::getenv("XDG_DATA_HOME") : "";
    ::setenv("XDG_DATA_HOME", (directory.Outer() / "data").c_str(), 1);
    const auto run = [&] {
        const std::string url = Url("tech1");
        const char* argv[] = {"danovik-cmd", "--port", port.Port.c_str(), "--company-record",
                              url.c_str(),   "47",     "SERVIS"};
        const auto args = danovik_cmd::ParseArguments(7, argv, err);
        EXPECT_TRUE(args.has_value()) << err.str();
        out.str("");
        err.str("");
        return danovik_cmd::Run(*args, port, out, err);
    };
    ASSERT_EQ(run(), 0) << err.str();
    EXPECT_EQ(err.str(), "");
    Session look("tech1", database);
    EXPECT_EQ(Count(look, "SELECT count(*) FROM danovik.latest"), 1);

    Cluster_("stop");
    ASSERT_EQ(run(), 0);
    Cluster_("restart");
    EXPECT_NE(err.str().find("1 row waits on this computer"), std::string::npos) << err.str();
    EXPECT_EQ(Journal(Journal::DefaultPath()).UnsentCount(), 1u);
    ::setenv("XDG_DATA_HOME", home.c_str(), 1);
}
