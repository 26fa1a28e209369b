#pragma once

#include "journal/Journal.h"

#include <atomic>
#include <chrono>
#include <string>
#include <vector>

struct pg_conn;

// What went wrong with the company's record. A server that cannot be reached is the normal state
// of a laptop in a shop without a network: the rows wait, and nobody is told. Every other kind
// means the rows will not go until someone sets something right, and is told once.
struct CompanyProblem {
    enum Kind {
        None,
        BadUrl,      // not a postgresql:// URL, or one that carries a password
        Unreachable, // no connection: no network, the server down, a time-out
        Refused,     // the server answered and would not let us in: password, role, database, TLS
        NotSetUp,    // no schema, or one older than this program's: the administrator sets it up
        Newer,       // a schema made by a newer program
        Rejected     // the server refused the rows or the query
    } What = None;
    std::string Detail; // the server's or libpq's word
    int Version = 0;    // Newer, NotSetUp: the server's schema version
};
// The notice: in the windows' language, and in English for the command line.
std::string CompanyProblemText(const CompanyProblem& problem);
std::string CompanyProblemTextEnglish(const CompanyProblem& problem);

// One intervention as the company's record keeps it: the row with its notes.
struct CompanyRow {
    Intervention Row;
    std::vector<InterventionNote> Notes;
};

// A printer whose last intervention is older than asked: when and what, and who did it.
struct DuePrinter {
    std::string Ibfm;
    std::string TimeLocal;
    std::string Action;
    std::string Technician;
    std::string Licence;
    int Days = 0; // since its last intervention
};

// The URL as it is given to libpq: only postgresql:// or postgres://, never with a password (it
// would be kept in the settings; libpq reads it from ~/.pgpass or the service file), and with a
// connect_timeout of ConnectTimeoutS when it names none. Empty, with why, when the URL is not
// taken.
std::string CompanyConnectionUrl(const std::string& url, std::string& why);

// One connection to the company's server. Every wait on it is a wait on its socket in slices,
// bounded by the deadline given and by the stop flag (set from another thread): no call ever
// hangs on a server that stopped answering or on a lock held there. A connection left in the
// middle of a transaction is closed, and the server rolls the transaction back. No Qt.
class CompanyServer {
public:
    // The company schema this program knows: one step per version, as the journal's.
    static constexpr int SchemaVersion = 1;
    static constexpr int ConnectTimeoutS = 5;
    // How long the server may make one statement wait (a lock held by another session).
    static constexpr int StatementTimeoutMs = 20000;
    // The role the setup grants the technicians' rights to: insert and read, nothing more.
    static constexpr char TechnicianRole[] = "danovik_technicians";

    explicit CompanyServer(std::string url, const std::atomic<bool>* stop = nullptr);
    ~CompanyServer();
    CompanyServer(const CompanyServer&) = delete;
    CompanyServer& operator=(const CompanyServer&) = delete;

    using Clock = std::chrono::steady_clock;
    // Connects and checks the schema's version (unless setting it up); false with the problem.
    bool Connect(Clock::time_point deadline, bool settingUp = false);
    // Sends the rows in one transaction; a row or note the server already holds adds nothing.
    bool Send(const std::vector<CompanyRow>& rows, Clock::time_point deadline);
    // Creates or brings up to date the company schema and grants TechnicianRole its rights
    // (creating the role when missing); what it did, one line a step, in report.
    bool SetUp(std::string& report, Clock::time_point deadline);
    // One printer's whole history, every technician's rows in their latest version, oldest first
    // (ids numbered from 1, the notes bound to them); the printer typed as the journal's filter
    // takes it.
    std::vector<CompanyRow> PrinterHistory(const std::string& printer, Clock::time_point deadline);
    // The printers whose last intervention is older than days, the longest waiting first.
    std::vector<DuePrinter> Due(int days, Clock::time_point deadline);

    const CompanyProblem& Problem() const { return problem_; }

private:
    struct Result;
    bool Exec(const std::string& sql, const std::vector<std::string>& values, Clock::time_point deadline,
              Result* result = nullptr, const std::vector<bool>& nulls = {});
    bool Wait(bool forWrite, Clock::time_point deadline);
    bool Fail(CompanyProblem::Kind kind, const std::string& detail);
    bool CheckVersion(Clock::time_point deadline, int& version);

    std::string url_;
    const std::atomic<bool>* stop_;
    pg_conn* conn_ = nullptr;
    CompanyProblem problem_;
};
