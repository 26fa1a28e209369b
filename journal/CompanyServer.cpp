/*
 * Talks to the company's PostgreSQL record through libpq in non-blocking mode, so that every wait
 * is bounded by a deadline and can be cut short by a stop flag. Connect checks the URL, connects,
 * sets a statement time-out and compares the server's schema version. Exec sends one statement and
 * sorts any failure into a CompanyProblem kind. Fail records that problem and closes the
 * connection, and later calls report it again. Send inserts rows and notes in one transaction,
 * SetUp creates the role and applies the schema steps, and PrinterHistory and Due read the latest
 * rows back.
 */
#include "journal/CompanyServer.h"

#include "journal/IbfmKey.h"

#include <algorithm>
#include <cstring>
#include <libpq-fe.h>
#include <map>
#include <optional>
#include <poll.h>

namespace {

// The company schema, one step per version: step k takes a schema of version k to k + 1. A step
// once released is never changed. Every version of a row is kept (insert-only): a row begun and
// the same row completed are two, and the latest is the one shown; a row or note that arrives a
// second time adds nothing (its key is there).
const char* const Steps[] = {
    "CREATE TABLE danovik.interventions ("
    " uuid text NOT NULL,"
    " completed boolean NOT NULL,"
    " laptop text NOT NULL,"
    " laptop_host text,"
    " run text NOT NULL,"
    " time_utc text NOT NULL,"
    " time_local text NOT NULL,"
    " user_name text NOT NULL,"
    " program_version text NOT NULL,"
    " port text NOT NULL,"
    " ibfm text,"
    " printer_key text NOT NULL,"
    " pib text,"
    " firmware text,"
    " action text NOT NULL,"
    " value_before text,"
    " value_after text,"
    " outcome text,"
    " file_path text,"
    " file_size bigint,"
    " file_sha256 text,"
    " technician text,"
    " licence text,"
    " serial text,"
    " received_at timestamptz NOT NULL DEFAULT now(),"
    " received_from text NOT NULL DEFAULT current_user,"
    " PRIMARY KEY (uuid, completed));"
    "CREATE INDEX interventions_by_printer ON danovik.interventions (printer_key, time_utc);"
    "CREATE TABLE danovik.notes ("
    " key text PRIMARY KEY,"
    " intervention text NOT NULL,"
    " laptop text,"
    " time_utc text NOT NULL,"
    " time_local text NOT NULL,"
    " text text NOT NULL,"
    " seals_removed text,"
    " seals_placed text,"
    " technician text,"
    " licence text,"
    " received_at timestamptz NOT NULL DEFAULT now(),"
    " received_from text NOT NULL DEFAULT current_user);"
    "CREATE INDEX notes_by_intervention ON danovik.notes (intervention);"
    "CREATE VIEW danovik.latest AS SELECT DISTINCT ON (uuid) * FROM danovik.interventions"
    " ORDER BY uuid, completed DESC;",
};
// SetUp applies Steps from the server's version onward, so a step's index is the version it starts
// from; adding a step needs SchemaVersion raised with it.
static_assert(std::size(Steps) == CompanyServer::SchemaVersion);

// The columns a technician's program writes; the time and the role it arrived with are the
// server's, and a technician's role cannot set them.
constexpr char InterventionColumns[] =
    "uuid, completed, laptop, run, time_utc, time_local, user_name, program_version, port, ibfm, printer_key,"
    " pib, firmware, action, value_before, value_after, outcome, file_path, file_size, file_sha256,"
    " technician, licence, serial, laptop_host";
// The order matches noteValues in Send, bound as $1 to $10, as InterventionColumns matches the
// values of Send and the positions PrinterHistory reads.
constexpr char NoteColumns[] =
    "key, intervention, time_utc, time_local, text, seals_removed, seals_placed, technician, licence, laptop";

// Messages of a connection that never reached a server able to answer; anything else the
// server said is a refusal someone must set right.
bool Unreachable(const std::string& message) {
    // In these server states no connection is accepted. A match keeps the rows waiting as out of
    // reach instead of reporting a refusal.
    for (const char* word :
         {"shutting down", "starting up", "not yet accepting", "in recovery", "too many clients"})
        if (message.find(word) != std::string::npos)
            return true;
    return false;
}

std::string Trimmed(std::string text) {
    // libpq messages end in a newline; trimming keeps trailing newlines and spaces out of the
    // detail shown.
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    return text;
}

// The printer's number as the server's key compares it, and its digits.
std::string DigitsOf(const std::string& key) {
    // Example: 'AB12345' gives '12345'. The text is kept from the first digit to the end, so
    // 'AB12C' gives '12C'; a key with no digit gives an empty string.
    const size_t first = key.find_first_of("0123456789");
    return first == std::string::npos ? std::string() : key.substr(first);
}

} // namespace

// Gives the message shown to the user for each kind; None gives an empty string.
std::string CompanyProblemText(const CompanyProblem& problem) {
    switch (problem.What) {
    case CompanyProblem::None:
        break;
    case CompanyProblem::BadUrl:
        return "Adresa zapisnika firme nije dobra: " + problem.Detail;
    case CompanyProblem::Unreachable:
        return "Server zapisnika firme nije dostupan; redovi cekaju na ovom racunaru.\n" + problem.Detail;
    case CompanyProblem::Refused:
        return "Server zapisnika firme ne prima ovaj racunar; redovi cekaju na ovom racunaru.\n" +
               problem.Detail;
    case CompanyProblem::NotSetUp:
        return "Zapisnik firme na serveru nije pripremljen (sema " + std::to_string(problem.Version) +
               "); redovi cekaju na ovom racunaru.";
    case CompanyProblem::Newer:
        return "Zapisnik firme na serveru je napravila novija verzija programa (sema " +
               std::to_string(problem.Version) + "); redovi cekaju na ovom racunaru.";
    case CompanyProblem::Rejected:
        return "Server zapisnika firme nije primio redove; oni cekaju na ovom racunaru.\n" + problem.Detail;
    }
    return {};
}

// The same kinds worded for the command line; NotSetUp also names the command that creates the
// schema.
std::string CompanyProblemTextEnglish(const CompanyProblem& problem) {
    switch (problem.What) {
    case CompanyProblem::None:
        break;
    case CompanyProblem::BadUrl:
        return "the company's record: " + problem.Detail;
    case CompanyProblem::Unreachable:
        return "the company's record cannot be reached; the rows wait on this computer: " + problem.Detail;
    case CompanyProblem::Refused:
        return "the company's record refuses this computer; the rows wait on this computer: " +
               problem.Detail;
    case CompanyProblem::NotSetUp:
        return "the company's record is not set up on the server (schema " + std::to_string(problem.Version) +
               "; run danovik-cmd journal --company-setup as its owner); the rows wait on this computer";
    case CompanyProblem::Newer:
        return "the company's record was made by a newer program (schema " + std::to_string(problem.Version) +
               "); the rows wait on this computer";
    case CompanyProblem::Rejected:
        return "the company's record did not take the rows; they wait on this computer: " + problem.Detail;
    }
    return {};
}

std::string CompanyConnectionUrl(const std::string& url, std::string& why) {
    why.clear();
    // Only the URL form is accepted, so the parse below never reads a key=value string.
    if (url.rfind("postgresql://", 0) != 0 && url.rfind("postgres://", 0) != 0) {
        why = "not a postgresql:// URL: " + url;
        return {};
    }
    char* error = nullptr;
    PQconninfoOption* options = PQconninfoParse(url.c_str(), &error);
    if (options == nullptr) {
        why = error != nullptr ? Trimmed(error) : "the URL cannot be read";
        PQfreemem(error);
        return {};
    }
    bool password = false, timeout = false;
    // Only options given in the URL carry a value; the rest are skipped.
    for (const PQconninfoOption* option = options; option->keyword != nullptr; ++option) {
        if (option->val == nullptr)
            continue;
        password |= std::strcmp(option->keyword, "password") == 0;
        timeout |= std::strcmp(option->keyword, "connect_timeout") == 0;
    }
    PQconninfoFree(options);
    if (password) {
        why = "the URL carries a password; it belongs in ~/.pgpass or the service file, never in the URL";
        return {};
    }
    if (timeout)
        return url;
    return url + (url.find('?') == std::string::npos ? "?" : "&") +
           "connect_timeout=" + std::to_string(CompanyServer::ConnectTimeoutS);
}

struct CompanyServer::Result {
    // One entry per row and column, with nullopt for SQL NULL; Text reads NULL as an empty string
    // and needs the row and column to exist.
    std::vector<std::vector<std::optional<std::string>>> Rows;
    std::string Text(size_t row, size_t column) const { return Rows[row][column].value_or(""); }
};

CompanyServer::CompanyServer(std::string url, const std::atomic<bool>* stop)
    : url_(std::move(url)), stop_(stop) {}

CompanyServer::~CompanyServer() {
    PQfinish(conn_);
}

// Closing the connection makes the next Connect start afresh and the next Exec fail with this same
// problem.
bool CompanyServer::Fail(CompanyProblem::Kind kind, const std::string& detail) {
    problem_.What = kind;
    problem_.Detail = Trimmed(detail);
    PQfinish(conn_);
    conn_ = nullptr;
    return false;
}

bool CompanyServer::Wait(bool forWrite, Clock::time_point deadline) {
    for (;;) {
        // Waits for the socket to be ready for writing or reading. A stop or a passed deadline
        // fails as out of reach.
        if (stop_ != nullptr && stop_->load())
            return Fail(CompanyProblem::Unreachable, "stopped");
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0)
            return Fail(CompanyProblem::Unreachable, "no answer in time");
        pollfd fd{PQsocket(conn_), static_cast<short>(forWrite ? POLLOUT : POLLIN), 0};
        // A missing socket means libpq has already lost the connection.
        if (fd.fd < 0)
            return Fail(CompanyProblem::Unreachable, PQerrorMessage(conn_));
        // Slices, so that a stop is seen soon.
        const int ready = ::poll(&fd, 1, static_cast<int>(std::min<long long>(left, 50)));
        // A poll error other than an interrupt also returns true, so the next libpq call meets the
        // failure itself.
        if (ready > 0 || (ready < 0 && errno != EINTR))
            return true;
    }
}

bool CompanyServer::Connect(Clock::time_point deadline, bool settingUp) {
    // An open connection is reused; Fail clears conn_ after any problem, so a broken one never is.
    if (conn_ != nullptr)
        return true;
    problem_ = {};
    std::string why;
    const std::string url = CompanyConnectionUrl(url_, why);
    if (url.empty())
        return Fail(CompanyProblem::BadUrl, why);
    // A name that needs DNS may be resolved here, before the wait can be bounded.
    const char* keys[] = {"dbname", "fallback_application_name", nullptr};
    const char* values[] = {url.c_str(), "danovik", nullptr};
    // The last argument has libpq read the dbname value as a connection string, so the whole URL
    // goes in as one value.
    conn_ = PQconnectStartParams(keys, values, 1);
    if (conn_ == nullptr)
        return Fail(CompanyProblem::Unreachable, "out of memory");
    // Whether a server answered at all: a failure after that is a refusal, not a missing network.
    bool answered = false;
    // Starting in the writing state follows libpq's rule that the first wait before PQconnectPoll
    // is for writing.
    for (PostgresPollingStatusType state = PGRES_POLLING_WRITING;;) {
        if (PQstatus(conn_) == CONNECTION_BAD)
            break;
        if (state == PGRES_POLLING_OK)
            break;
        if (state == PGRES_POLLING_FAILED)
            break;
        if (!Wait(state == PGRES_POLLING_WRITING, deadline))
            return false;
        state = PQconnectPoll(conn_);
        const ConnStatusType status = PQstatus(conn_);
        // Any state past making the socket connection, such as authentication, means a server
        // spoke.
        answered |= status != CONNECTION_STARTED && status != CONNECTION_BAD && status != CONNECTION_MADE &&
                    status != CONNECTION_NEEDED;
    }
    if (PQstatus(conn_) != CONNECTION_OK) {
        const std::string message = PQerrorMessage(conn_);
        return Fail(answered && !Unreachable(message) ? CompanyProblem::Refused : CompanyProblem::Unreachable,
                    message);
    }
    // The server's notices (a step that finds its object there) are nobody's business here, and
    // this may be a thread of its own: libpq would print them on standard error.
    PQsetNoticeProcessor(
        conn_, [](void*, const char*) {}, nullptr);
    // Non-blocking mode lets Exec flush and read in steps bounded by the deadline.
    if (PQsetnonblocking(conn_, 1) != 0)
        return Fail(CompanyProblem::Unreachable, PQerrorMessage(conn_));
    // statement_timeout lets the server cancel a slow statement itself; Exec sorts that
    // cancellation as out of reach.
    if (!Exec("SET statement_timeout = " + std::to_string(StatementTimeoutMs), {}, deadline))
        return false;
    // SetUp builds the schema itself, so it skips the version check.
    if (settingUp)
        return true;
    int version = 0;
    if (!CheckVersion(deadline, version))
        return false;
    // Example: a server at a version above SchemaVersion gives Newer; a server with no version
    // table reads as 0 and gives NotSetUp.
    if (version > SchemaVersion) {
        problem_.Version = version;
        return Fail(CompanyProblem::Newer, "");
    }
    if (version < SchemaVersion) {
        problem_.Version = version;
        return Fail(CompanyProblem::NotSetUp, "");
    }
    return true;
}

bool CompanyServer::CheckVersion(Clock::time_point deadline, int& version) {
    Result result;
    // to_regclass yields NULL when the table is absent, so a schema never set up reads as version
    // 0 without an error.
    if (!Exec("SELECT to_regclass('danovik.schema_version') IS NOT NULL", {}, deadline, &result))
        return false;
    version = 0;
    // The server writes a true boolean as 't'.
    if (result.Text(0, 0) != "t")
        return true;
    if (!Exec("SELECT coalesce(max(version), 0) FROM danovik.schema_version", {}, deadline, &result))
        return false;
    version = std::stoi(result.Text(0, 0));
    return true;
}

bool CompanyServer::Exec(const std::string& sql, const std::vector<std::string>& values,
                         Clock::time_point deadline, Result* result, const std::vector<bool>& nulls) {
    // After a Fail, the stored problem is repeated, so a chain of calls reports the first cause.
    if (conn_ == nullptr)
        return Fail(problem_.What == CompanyProblem::None ? CompanyProblem::Unreachable : problem_.What,
                    problem_.Detail);
    std::vector<const char*> params;
    // A true nulls entry sends SQL NULL instead of the value; values past the end of nulls are
    // never NULL.
    for (size_t i = 0; i < values.size(); ++i)
        params.push_back(i < nulls.size() && nulls[i] ? nullptr : values[i].c_str());
    // A statement without values goes as it is, so that a step of the schema may hold several.
    const int sent = params.empty() ? PQsendQuery(conn_, sql.c_str())
                                    : PQsendQueryParams(conn_, sql.c_str(), static_cast<int>(params.size()),
                                                        nullptr, params.data(), nullptr, nullptr, 0);
    if (sent != 1)
        return Fail(CompanyProblem::Unreachable, PQerrorMessage(conn_));
    for (;;) {
        // PQflush returns 1 while data stay queued, so the loop waits until the socket takes more.
        const int flushed = PQflush(conn_);
        if (flushed < 0)
            return Fail(CompanyProblem::Unreachable, PQerrorMessage(conn_));
        if (flushed == 0)
            break;
        if (!Wait(true, deadline))
            return false;
    }
    std::string error;
    std::string state;
    bool lost = false;
    // Results are read until libpq has none left, so the connection is ready for the next
    // statement; only the first fatal error is kept.
    for (;;) {
        while (PQisBusy(conn_)) {
            if (!Wait(false, deadline))
                return false;
            if (PQconsumeInput(conn_) != 1) {
                lost = true;
                break;
            }
        }
        if (lost)
            break;
        PGresult* answer = PQgetResult(conn_);
        if (answer == nullptr)
            break;
        const ExecStatusType status = PQresultStatus(answer);
        if (status == PGRES_FATAL_ERROR && error.empty()) {
            error = PQresultErrorMessage(answer);
            const char* code = PQresultErrorField(answer, PG_DIAG_SQLSTATE);
            state = code != nullptr ? code : "";
        } else if (status == PGRES_TUPLES_OK && result != nullptr) {
            // Each tuple result replaces the rows, so a query with several statements leaves the
            // last one's rows.
            result->Rows.clear();
            for (int row = 0; row < PQntuples(answer); ++row) {
                auto& line = result->Rows.emplace_back();
                for (int column = 0; column < PQnfields(answer); ++column)
                    line.push_back(PQgetisnull(answer, row, column)
                                       ? std::nullopt
                                       : std::optional<std::string>(PQgetvalue(answer, row, column)));
            }
        }
        PQclear(answer);
    }
    if (lost || PQstatus(conn_) == CONNECTION_BAD)
        return Fail(CompanyProblem::Unreachable, PQerrorMessage(conn_));
    if (error.empty())
        return true;
    // A statement the server cancelled (its time-out, a lock held) or a server going down is no
    // refusal of the rows: they go another time.
    const bool passing = state == "57014" || state.rfind("57P", 0) == 0 || state.rfind("08", 0) == 0 ||
                         state == "40001" || state == "40P01" || state == "55P03";
    return Fail(passing ? CompanyProblem::Unreachable : CompanyProblem::Rejected, error);
}

bool CompanyServer::Send(const std::vector<CompanyRow>& rows, Clock::time_point deadline) {
    if (!Connect(deadline))
        return false;
    // Any failure closes the connection through Fail, so the server rolls back the open
    // transaction and no part of the batch stays.
    if (!Exec("BEGIN", {}, deadline))
        return false;
    const std::string insertRow =
        std::string("INSERT INTO danovik.interventions (") + InterventionColumns +
        ") VALUES ($1,$2,$3,$4,$5,$6,$7,$8,$9,$10,$11,$12,$13,$14,$15,$16,$17,$18,$19,"
        "$20,$21,$22,$23,$24) ON CONFLICT DO NOTHING";
    const std::string insertNote = std::string("INSERT INTO danovik.notes (") + NoteColumns +
                                   ") VALUES ($1,$2,$3,$4,$5,$6,$7,$8,$9,$10) ON CONFLICT DO NOTHING";
    for (const CompanyRow& sent : rows) {
        const Intervention& row = sent.Row;
        const std::vector<std::string> values = {row.Uuid,
                                                 row.Completed ? "true" : "false",
                                                 row.Laptop,
                                                 row.Run,
                                                 row.TimeUtc,
                                                 row.TimeLocal,
                                                 row.User,
                                                 row.Version,
                                                 row.Port,
                                                 row.Ibfm,
                                                 IbfmKey(row.Ibfm),
                                                 row.Pib,
                                                 row.Firmware,
                                                 row.Action,
                                                 row.Before,
                                                 row.After,
                                                 row.Outcome,
                                                 row.FilePath,
                                                 std::to_string(row.FileSize),
                                                 row.FileSha256,
                                                 row.Technician,
                                                 row.Licence,
                                                 row.Serial,
                                                 row.LaptopHost};
        // An empty text is not known, as in the journal; the outcome is empty only while not completed.
        std::vector<bool> nulls(values.size());
        // Example: an unknown firmware leaves values[12] empty, and it is sent as NULL.
        // printer_key at index 10 is not in this list and is sent as text even when empty.
        for (size_t i : {9, 11, 12, 14, 15, 17, 19, 20, 21, 22, 23})
            nulls[i] = values[i].empty();
        // outcome goes as NULL for a row not completed; file_size goes as NULL when the journal
        // holds a negative size.
        nulls[16] = !row.Completed;
        nulls[18] = row.FileSize < 0;
        if (!Exec(insertRow, values, deadline, nullptr, nulls))
            return false;
        for (const InterventionNote& note : sent.Notes) {
            // A note never changes: its id is its key, wherever it was copied to.
            const std::vector<std::string> noteValues = {
                note.Uuid,         row.Uuid,         note.TimeUtc,    note.TimeLocal, note.Text,
                note.SealsRemoved, note.SealsPlaced, note.Technician, note.Licence,   note.Laptop};
            std::vector<bool> noteNulls(noteValues.size());
            // Key, intervention, times and text go as given; only seals, technician, licence and
            // laptop may go as NULL.
            for (size_t i : {5, 6, 7, 8, 9})
                noteNulls[i] = noteValues[i].empty();
            if (!Exec(insertNote, noteValues, deadline, nullptr, noteNulls))
                return false;
        }
    }
    return Exec("COMMIT", {}, deadline);
}

bool CompanyServer::SetUp(std::string& report, Clock::time_point deadline) {
    report.clear();
    if (!Connect(deadline, true))
        return false;
    // The group role first, outside the transaction: an owner that may not create roles is told
    // so, and one made by the administrator beforehand is used as it is.
    const std::string role = TechnicianRole;
    Result result;
    if (!Exec("SELECT 1 FROM pg_roles WHERE rolname = $1", {role}, deadline, &result))
        return false;
    if (result.Rows.empty()) {
        if (!Exec("CREATE ROLE " + role + " NOLOGIN", {}, deadline))
            return false;
        report += "created the role " + role + "\n";
    }
    if (!Exec("BEGIN", {}, deadline) || !Exec("CREATE SCHEMA IF NOT EXISTS danovik", {}, deadline) ||
        !Exec("CREATE TABLE IF NOT EXISTS danovik.schema_version (version integer NOT NULL)", {}, deadline) ||
        // One setup at a time: a second waits here and then finds the steps done.
        !Exec("LOCK TABLE danovik.schema_version IN EXCLUSIVE MODE", {}, deadline))
        return false;
    int version = 0;
    if (!CheckVersion(deadline, version))
        return false;
    if (version > SchemaVersion) {
        problem_.Version = version;
        return Fail(CompanyProblem::Newer, "");
    }
    // Each step is followed by its version row in the same transaction. Example: a server at
    // version 0 with SchemaVersion 1 runs Steps[0], records 1 and reports 'schema 0 -> 1'.
    for (int step = version; step < SchemaVersion; ++step) {
        if (!Exec(Steps[step], {}, deadline) ||
            !Exec("INSERT INTO danovik.schema_version VALUES ($1)", {std::to_string(step + 1)}, deadline))
            return false;
        report += "schema " + std::to_string(step) + " -> " + std::to_string(step + 1) + "\n";
    }
    // Granted again at every setup, so that a table a step added is covered.
    const std::string grants[] = {
        "GRANT USAGE ON SCHEMA danovik TO " + role,
        "GRANT SELECT ON ALL TABLES IN SCHEMA danovik TO " + role,
        "GRANT INSERT (" + std::string(InterventionColumns) + ") ON danovik.interventions TO " + role,
        "GRANT INSERT (" + std::string(NoteColumns) + ") ON danovik.notes TO " + role,
    };
    // The role may insert only the listed columns, so received_at and received_from always take
    // their defaults.
    for (const std::string& grant : grants)
        if (!Exec(grant, {}, deadline))
            return false;
    if (!Exec("COMMIT", {}, deadline))
        return false;
    report += "schema " + std::to_string(SchemaVersion) + " is current; " + role +
              " may insert and read, nothing more\n";
    return true;
}

std::vector<CompanyRow> CompanyServer::PrinterHistory(const std::string& printer,
                                                      Clock::time_point deadline) {
    std::vector<CompanyRow> rows;
    // A failed connection returns no rows, and the reason stays for Problem().
    if (!Connect(deadline))
        return rows;
    // Rows match on printer_key. When the key runs from its first digit to its end, rows whose key
    // from its first digit equals it match as well: key '12345' also finds 'AB12345'. Any other
    // key sends an empty second value, which turns that match off.
    const std::string key = IbfmKey(printer);
    Result result;
    if (!Exec(std::string("SELECT ") + InterventionColumns +
                  " FROM danovik.latest WHERE printer_key = $1 OR ($2 <> '' AND"
                  " substring(printer_key from '[0-9].*$') = $2) ORDER BY time_utc, time_local, uuid",
              {key, key == DigitsOf(key) ? key : std::string()}, deadline, &result))
        return rows;
    // Rows come from danovik.latest, one per uuid. Each gets an Id from its position, 1 upwards,
    // and byUuid lets its notes find it.
    std::map<std::string, size_t> byUuid;
    for (size_t i = 0; i < result.Rows.size(); ++i) {
        Intervention row;
        row.Id = static_cast<long long>(i) + 1;
        row.Uuid = result.Text(i, 0);
        row.Completed = result.Text(i, 1) == "t";
        row.Laptop = result.Text(i, 2);
        row.Run = result.Text(i, 3);
        row.TimeUtc = result.Text(i, 4);
        row.TimeLocal = result.Text(i, 5);
        row.User = result.Text(i, 6);
        row.Version = result.Text(i, 7);
        row.Port = result.Text(i, 8);
        row.Ibfm = result.Text(i, 9);
        // Column 10, printer_key, is not read back.
        row.Pib = result.Text(i, 11);
        row.Firmware = result.Text(i, 12);
        row.Action = result.Text(i, 13);
        row.Before = result.Text(i, 14);
        row.After = result.Text(i, 15);
        row.Outcome = result.Text(i, 16);
        row.FilePath = result.Text(i, 17);
        // A NULL file_size becomes -1, as the journal keeps it.
        row.FileSize = result.Rows[i][18] ? std::stoll(*result.Rows[i][18]) : -1;
        row.FileSha256 = result.Text(i, 19);
        row.Technician = result.Text(i, 20);
        row.Licence = result.Text(i, 21);
        row.Serial = result.Text(i, 22);
        row.LaptopHost = result.Text(i, 23);
        byUuid[row.Uuid] = i;
        rows.push_back({std::move(row), {}});
    }
    if (rows.empty())
        return rows;
    Result notes;
    if (!Exec("SELECT n.intervention, n.key, n.intervention, n.time_utc, n.time_local, n.text,"
              " n.seals_removed, n.seals_placed, n.technician, n.licence, n.laptop FROM danovik.notes n JOIN "
              "danovik.latest i ON i.uuid = n.intervention"
              " WHERE i.printer_key = $1 OR ($2 <> '' AND substring(i.printer_key from '[0-9].*$') = $2)"
              " ORDER BY n.time_utc, n.key",
              {key, key == DigitsOf(key) ? key : std::string()}, deadline, &notes))
        return {};
    for (size_t i = 0; i < notes.Rows.size(); ++i) {
        const auto found = byUuid.find(notes.Text(i, 0));
        if (found == byUuid.end())
            continue;
        InterventionNote note;
        // Ids follow the notes' time order. Intervention points at the local Id given above, while
        // InterventionUuid keeps the server's uuid.
        note.Id = static_cast<long long>(i) + 1;
        note.Intervention = rows[found->second].Row.Id;
        note.TimeUtc = notes.Text(i, 3);
        note.TimeLocal = notes.Text(i, 4);
        note.Text = notes.Text(i, 5);
        note.SealsRemoved = notes.Text(i, 6);
        note.SealsPlaced = notes.Text(i, 7);
        note.Technician = notes.Text(i, 8);
        note.Licence = notes.Text(i, 9);
        note.Uuid = notes.Text(i, 1);
        note.Laptop = notes.Text(i, 10);
        note.InterventionUuid = notes.Text(i, 0);
        rows[found->second].Notes.push_back(std::move(note));
    }
    return rows;
}

std::vector<DuePrinter> CompanyServer::Due(int days, Clock::time_point deadline) {
    std::vector<DuePrinter> due;
    if (!Connect(deadline))
        return due;
    Result result;
    // Takes each printer's latest row by time_utc and keeps those older than days; the last column
    // is the whole days since that row. Rows with an empty printer_key are left out. Example: with
    // days = 30, a printer last seen 45 days ago is listed with 45.
    if (!Exec("SELECT ibfm, time_local, action, technician, licence,"
              " extract(day from (now() AT TIME ZONE 'UTC') - time_utc::timestamp)::int FROM"
              " (SELECT DISTINCT ON (printer_key) * FROM danovik.latest WHERE printer_key <> ''"
              " ORDER BY printer_key, time_utc DESC) last"
              " WHERE time_utc::timestamp < (now() AT TIME ZONE 'UTC') - make_interval(days => $1::int)"
              " ORDER BY time_utc, printer_key",
              {std::to_string(days)}, deadline, &result))
        return due;
    // A failed query returns an empty list, and the reason stays for Problem().
    for (size_t i = 0; i < result.Rows.size(); ++i)
        due.push_back({result.Text(i, 0), result.Text(i, 1), result.Text(i, 2), result.Text(i, 3),
                       result.Text(i, 4), std::stoi(result.Text(i, 5))});
    return due;
}
