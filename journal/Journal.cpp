#include "journal/Journal.h"

#include "journal/CompanySender.h"
#include "journal/IbfmKey.h"
#include "journal/JournalSql.h"
#include "journal/JournalText.h"
#include "journal/Uuid.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <pwd.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A new file being made by another writer (the program and danovik-cmd at one moment) is
// tried again in pauses this long, within the wait the caller allows.
constexpr int BusyPauseUs = 10'000;

bool IsBusy(int code) {
    code &= 0xFF;
    return code == SQLITE_BUSY || code == SQLITE_LOCKED;
}

// The schema, one step per version: step k takes a journal of version k to version k + 1.
// A step once released is never changed; a new column or table is a new step.
const char* const Migrations[] = {
    "CREATE TABLE interventions ("
    " id INTEGER PRIMARY KEY,"
    " run TEXT NOT NULL,"
    " time_utc TEXT NOT NULL,"
    " time_local TEXT NOT NULL,"
    " user TEXT NOT NULL,"
    " version TEXT NOT NULL,"
    " port TEXT NOT NULL,"
    " ibfm TEXT,"
    " pib TEXT,"
    " firmware TEXT,"
    " action TEXT NOT NULL,"
    " value_before TEXT,"
    " value_after TEXT,"
    " outcome TEXT,"
    " file_path TEXT,"
    " file_size INTEGER,"
    " file_sha256 TEXT);"
    "CREATE INDEX interventions_by_printer ON interventions (ibfm, time_utc);",
    // A year of a technician's work is some 100,000 rows: the list in time order and one
    // printer's rows, between two dates, are read from an index alone (it holds the local time
    // the dates are of), never by reading the whole file.
    "CREATE INDEX interventions_by_time ON interventions (time_utc, time_local);"
    "CREATE INDEX interventions_by_key ON interventions (" PRINTER_KEY("ibfm") ", time_utc, time_local);",
    // The booklet: who did it, the device's serial number, notes after the fact, and the serial
    // numbers typed for printers that do not say theirs (by the printer's key).
    "ALTER TABLE interventions ADD COLUMN technician TEXT;"
    "ALTER TABLE interventions ADD COLUMN licence TEXT;"
    "ALTER TABLE interventions ADD COLUMN serial TEXT;"
    "CREATE TABLE notes ("
    " id INTEGER PRIMARY KEY,"
    " intervention INTEGER NOT NULL,"
    " time_utc TEXT NOT NULL,"
    " time_local TEXT NOT NULL,"
    " text TEXT NOT NULL,"
    " seals_removed TEXT,"
    " seals_placed TEXT,"
    " technician TEXT,"
    " licence TEXT);"
    "CREATE INDEX notes_by_intervention ON notes (intervention, id);"
    "CREATE TABLE serials (printer TEXT PRIMARY KEY, serial TEXT NOT NULL, time_local TEXT NOT NULL);",
    // Rows that travel: each row, note and typed serial number gets an id of its own and the
    // laptop it was written on, and a note names its row by that row's id. The rows already
    // written get ids made of their own values, so that copies of one file agree on them; they
    // were written here, as far as anyone knows. The laptops a record's rows name, with their
    // host names.
    "ALTER TABLE interventions ADD COLUMN uuid TEXT;"
    "ALTER TABLE interventions ADD COLUMN laptop TEXT;"
    "UPDATE interventions SET uuid = " INTERVENTION_UUID ", laptop = this_laptop();"
    "CREATE UNIQUE INDEX interventions_by_uuid ON interventions (uuid);"
    "ALTER TABLE notes ADD COLUMN uuid TEXT;"
    "ALTER TABLE notes ADD COLUMN laptop TEXT;"
    "ALTER TABLE notes ADD COLUMN intervention_uuid TEXT;"
    "UPDATE notes SET uuid = " NOTE_UUID ", laptop = this_laptop(),"
    " intervention_uuid = (SELECT uuid FROM interventions WHERE interventions.id = notes.intervention);"
    "CREATE UNIQUE INDEX notes_by_uuid ON notes (uuid);"
    "ALTER TABLE serials ADD COLUMN uuid TEXT;"
    "ALTER TABLE serials ADD COLUMN laptop TEXT;"
    "UPDATE serials SET uuid = " SERIAL_UUID ", laptop = this_laptop();"
    "CREATE UNIQUE INDEX serials_by_uuid ON serials (uuid);"
    "CREATE TABLE laptops (id TEXT PRIMARY KEY, host TEXT NOT NULL);"
    "INSERT INTO laptops SELECT this_laptop(), this_host() WHERE this_laptop() IS NOT NULL;",
    // The company's record: a row waits for it while its mark is set, from its first write and
    // again at each change of it or note on it; the mark is a count, so that a row changed while
    // it was being sent is not taken for sent. The rows written before go too.
    "ALTER TABLE interventions ADD COLUMN unsent INTEGER DEFAULT 1;"
    "CREATE INDEX interventions_unsent ON interventions (id) WHERE unsent IS NOT NULL;"
    "CREATE TRIGGER interventions_changed AFTER UPDATE ON interventions WHEN NEW.unsent IS OLD.unsent"
    " BEGIN UPDATE interventions SET unsent = coalesce(OLD.unsent, 0) + 1 WHERE id = NEW.id; END;"
    "CREATE TRIGGER notes_added AFTER INSERT ON notes"
    " BEGIN UPDATE interventions SET unsent = coalesce(unsent, 0) + 1 WHERE id = NEW.intervention; END;",
};
static_assert(std::size(Migrations) == Journal::SchemaVersion);

std::string Formatted(const char* pattern, bool utc) {
    const std::time_t now = std::time(nullptr);
    std::tm parts{};
    if (utc)
        gmtime_r(&now, &parts);
    else
        localtime_r(&now, &parts);
    char text[64];
    return std::string(text, std::strftime(text, sizeof text, pattern, &parts));
}

// What a completion sets, bound from first on: the outcome (NULL while the row is not completed),
// the values after and the file. The row's first write and its later updates bind it alike.
void BindCompletion(Statement& statement, int first, const Intervention& row) {
    if (row.Completed)
        statement.Text(first, row.Outcome);
    statement.TextOrNull(first + 1, row.After);
    statement.TextOrNull(first + 2, row.FilePath);
    if (row.FileSize >= 0)
        statement.Integer(first + 3, row.FileSize);
    statement.TextOrNull(first + 4, row.FileSha256);
}

bool IsDamage(int code) {
    code &= 0xFF;
    return code == SQLITE_NOTADB || code == SQLITE_CORRUPT;
}

// A name beside the file that nothing has yet; link() never replaces a file that is there.
bool MoveAside(const std::string& from, const std::string& to) {
    if (::link(from.c_str(), to.c_str()) != 0)
        return false;
    ::unlink(from.c_str());
    return true;
}

} // namespace

std::string JournalTimeUtc() {
    return Formatted("%Y-%m-%d %H:%M:%S", true);
}

std::string JournalTimeLocal() {
    return Formatted("%Y-%m-%d %H:%M:%S %z", false);
}

std::string JournalUser() {
    if (const passwd* entry = ::getpwuid(::getuid()); entry != nullptr && entry->pw_name != nullptr)
        return entry->pw_name;
    const char* user = std::getenv("USER");
    return user != nullptr ? user : std::to_string(::getuid());
}

std::string ProblemText(const JournalProblem& problem) {
    switch (problem.What) {
    case JournalProblem::None:
        break;
    case JournalProblem::CannotOpen:
        return "Servisni zapisnik se ne vodi: ne moze da se otvori.\n" + problem.Detail;
    case JournalProblem::CannotWrite:
        return "Servisni zapisnik se ne vodi: upis nije uspeo.\n" + problem.Detail;
    case JournalProblem::Newer:
        return "Servisni zapisnik je napravila novija verzija programa (sema " +
               std::to_string(problem.Version) + ").\nMoze da se cita, ali se u njega ne upisuje.";
    case JournalProblem::Corrupt:
        return "Servisni zapisnik je bio ostecen i sklonjen je kao\n" + problem.KeptAside +
               "\nZapocet je nov zapisnik.";
    case JournalProblem::Unwritten:
        return "Servisni zapisnik nije primio " + std::to_string(problem.Rows) +
               (problem.Rows == 1 ? " red" : " redova") + " ovog rada; ti redovi nisu sacuvani.\n" +
               problem.Detail;
    }
    return {};
}

std::string ProblemTextEnglish(const JournalProblem& problem) {
    switch (problem.What) {
    case JournalProblem::None:
        break;
    case JournalProblem::CannotOpen:
        return "the service record is not being kept: cannot open it: " + problem.Detail;
    case JournalProblem::CannotWrite:
        return "the service record is not being kept: cannot write it: " + problem.Detail;
    case JournalProblem::Newer:
        return "the service record was made by a newer program (schema " + std::to_string(problem.Version) +
               "): it is read, not written";
    case JournalProblem::Corrupt:
        return "the service record was damaged; it is kept as " + problem.KeptAside + " and a new one begun";
    case JournalProblem::Unwritten:
        return "the service record did not take " + std::to_string(problem.Rows) +
               (problem.Rows == 1 ? " row" : " rows") + " of this run; they are lost: " + problem.Detail;
    }
    return {};
}

Journal::Journal(std::string path) : path_(std::move(path)) {}

Journal::~Journal() {
    WriteHeld(LineWaitMs);
    company_.reset();
    Close();
}

void Journal::SetCompanyRecord(const std::string& url, std::function<void(const CompanyProblem&)> notice) {
    company_.reset();
    if (url.empty() || path_ == DemoPath())
        return;
    company_ = std::make_unique<CompanySender>(path_, url, std::move(notice));
}

bool Journal::SendWaiting(int waitMs) {
    return company_ != nullptr && company_->Drain(waitMs);
}

std::vector<Journal::UnsentMark> Journal::Unsent(size_t limit, bool completedOnly) {
    std::vector<UnsentMark> marks;
    if (!OpenForReading())
        return marks;
    // A record read where it cannot be written, or older than the mark, has nothing to send.
    Statement select(db_, "SELECT id, unsent FROM interventions WHERE unsent IS NOT NULL"
                          " AND (?1 = 0 OR outcome IS NOT NULL) ORDER BY id LIMIT ?2");
    if (!select.Ok() || !ready_)
        return marks;
    select.Integer(1, completedOnly ? 1 : 0);
    select.Integer(2, static_cast<long long>(limit));
    while (select.Step() == SQLITE_ROW)
        marks.push_back({select.ColumnInteger(0), select.ColumnInteger(1)});
    return marks;
}

int Journal::MarkSent(const std::vector<UnsentMark>& marks) {
    if (marks.empty() || !OpenForWriting(HandWaitMs))
        return 0;
    sqlite3_busy_timeout(db_, HandWaitMs);
    if (sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK)
        return 0;
    Statement update(db_, "UPDATE interventions SET unsent = NULL WHERE id = ? AND unsent = ?");
    int marked = 0;
    for (const UnsentMark& mark : marks) {
        if (!update.Ok())
            break;
        update.Reset();
        update.Integer(1, mark.Id);
        update.Integer(2, mark.Mark);
        if (update.Step() == SQLITE_DONE)
            marked += sqlite3_changes(db_);
    }
    if (sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        return 0;
    }
    return marked;
}

size_t Journal::UnsentCount() {
    if (!OpenForReading())
        return 0;
    Statement count(db_, "SELECT count(*) FROM interventions WHERE unsent IS NOT NULL");
    return count.Ok() && count.Step() == SQLITE_ROW ? static_cast<size_t>(count.ColumnInteger(0)) : 0;
}

void Journal::Close() {
    sqlite3_close(db_);
    db_ = nullptr;
    ready_ = false;
}

std::string Journal::DefaultPath() {
    const char* data = std::getenv("XDG_DATA_HOME");
    std::string folder;
    if (data != nullptr && data[0] == '/') {
        folder = data;
    } else {
        const char* home = std::getenv("HOME");
        if (home == nullptr || home[0] == '\0')
            if (const passwd* entry = ::getpwuid(::getuid()); entry != nullptr)
                home = entry->pw_dir;
        folder = std::string(home != nullptr ? home : ".") + "/.local/share";
    }
    return folder + "/danovik/journal.sqlite";
}

std::string Journal::DemoPath() {
    const std::string path = DefaultPath();
    return path.substr(0, path.rfind('/') + 1) + "demo-journal.sqlite";
}

void Journal::Fail(JournalProblem::Kind kind, const std::string& detail, bool quiet) {
    lastFailure_ = detail;
    if (problem_.What != JournalProblem::None && (told_ || pending_))
        return;
    problem_.What = kind;
    problem_.Detail = detail;
    pending_ = true;
    if (!quiet)
        TellPending();
}

void Journal::TellPending() {
    if (!pending_ || told_)
        return;
    pending_ = false;
    told_ = true;
    if (notice_)
        notice_(problem_);
}

void Journal::SetAside() {
    sqlite3_close(db_);
    db_ = nullptr;
    const std::string stem = path_ + ".corrupt-" + Formatted("%Y%m%d-%H%M%S", false);
    std::string aside = stem;
    for (int n = 2; !MoveAside(path_, aside); ++n) {
        if (errno != EEXIST || n > 99) {
            aside.clear();
            break;
        }
        aside = stem + "-" + std::to_string(n);
    }
    problem_ = {};
    if (aside.empty()) {
        Fail(JournalProblem::CannotOpen,
             "ostecen zapisnik ne moze da se skloni: " + std::string(std::strerror(errno)));
        return;
    }
    // The log of the damaged file goes with it: left here it would be replayed into the new one.
    MoveAside(path_ + "-wal", aside + "-wal");
    ::unlink((path_ + "-shm").c_str());
    problem_.What = JournalProblem::Corrupt;
    problem_.KeptAside = aside;
    pending_ = true;
}

int Journal::Migrate() {
    // A journal already current needs no write lock to open: another writer holding it costs
    // the opening nothing.
    {
        Statement read(db_, "PRAGMA user_version");
        if (read.Ok() && read.Step() == SQLITE_ROW && read.ColumnInteger(0) == SchemaVersion)
            return SQLITE_OK;
    }
    // Each step in a transaction of its own that reads the version inside it: of two writers
    // that found the same new file, the second finds the first one's steps done.
    for (;;) {
        int code = sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        if (code != SQLITE_OK)
            return code;
        int version = -1;
        {
            Statement read(db_, "PRAGMA user_version");
            if (read.Ok() && read.Step() == SQLITE_ROW)
                version = static_cast<int>(read.ColumnInteger(0));
        }
        if (version < 0 || version >= SchemaVersion) {
            code = version < 0 ? sqlite3_errcode(db_) : SQLITE_OK;
            sqlite3_exec(db_, version == SchemaVersion ? "COMMIT" : "ROLLBACK", nullptr, nullptr, nullptr);
            if (version > SchemaVersion) {
                problem_ = {};
                problem_.What = JournalProblem::Newer;
                problem_.Version = version;
                pending_ = true;
                return NewerSchema;
            }
            return code == SQLITE_OK && version < 0 ? SQLITE_ERROR : code;
        }
        const std::string bump = "PRAGMA user_version = " + std::to_string(version + 1);
        code = sqlite3_exec(db_, Migrations[version], nullptr, nullptr, nullptr);
        if (code == SQLITE_OK)
            code = sqlite3_exec(db_, bump.c_str(), nullptr, nullptr, nullptr);
        if (code == SQLITE_OK)
            code = sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr);
        if (code != SQLITE_OK) {
            sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
            return code;
        }
    }
}

int Journal::SetUp() {
    // What a run pays is syncs: a commit is not synced, so that the row written before the first
    // command never waits for the disk, and the completion of an intervention is (Complete), one
    // sync of the log; from then on the intervention survives a power cut, and before it anything
    // that ends the program. The log stays when the program ends: a checkpoint at every close
    // would cost two syncs more, and a new log two more at the next run. It is written into the
    // file every 200 pages (some 60 interventions), so a run that opens it reads little of it.
    sqlite3_db_config(db_, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    for (const char* pragma :
         {"PRAGMA journal_mode = WAL", "PRAGMA synchronous = NORMAL", "PRAGMA wal_autocheckpoint = 200"})
        if (const int code = sqlite3_exec(db_, pragma, nullptr, nullptr, nullptr); code != SQLITE_OK)
            return code;
    return Migrate();
}

bool Journal::OpenForWriting(int waitMs) {
    if (ready_)
        return true;
    if (newer_)
        return false;
    Close(); // a connection opened only for reading
    if (!RegularFile())
        return false;
    std::error_code error;
    std::filesystem::create_directories(std::filesystem::path(path_).parent_path(), error);
    if (error) {
        Fail(JournalProblem::CannotOpen,
             std::filesystem::path(path_).parent_path().string() + ": " + error.message());
        return false;
    }
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (sqlite3_open_v2(path_.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
            SQLITE_OK) {
            Fail(JournalProblem::CannotOpen, path_ + ": " + sqlite3_errmsg(db_));
            Close();
            return false;
        }
        sqlite3_busy_timeout(db_, waitMs);
        // A file that is no database, or one damaged inside, is set aside once.
        std::string why;
        if (!Damaged(wholeCheck_, why))
            break;
        if (attempt == 1) {
            Fail(JournalProblem::CannotOpen, path_ + ": " + why);
            Close();
            return false;
        }
        SetAside();
        if (problem_.What == JournalProblem::Corrupt)
            problem_.Detail = why;
        if (db_ == nullptr && problem_.What != JournalProblem::Corrupt)
            return false;
    }
    // The laptop is read (or made) once, before the schema's step that names it on the rows.
    if (!laptopRead_) {
        laptopRead_ = true;
        laptop_ = LaptopOf(std::filesystem::path(path_).parent_path().string());
    }
    AddRowFunctions(db_, &laptop_);
    // Changing a new file's mode to WAL does not wait for another writer making it: the set-up
    // is tried again within the wait. A lock that outlasts it leaves the rows held.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    int code = SetUp();
    while (IsBusy(code) && std::chrono::steady_clock::now() < deadline) {
        ::usleep(BusyPauseUs);
        code = SetUp();
    }
    if (code == NewerSchema) {
        newer_ = true;
        Close();
        TellPending();
        return false;
    }
    if (code != SQLITE_OK) {
        lockedOut_ = IsBusy(code);
        if (lockedOut_)
            lastFailure_ = sqlite3_errstr(code);
        else
            Fail(IsDamage(code) ? JournalProblem::CannotOpen : JournalProblem::CannotWrite,
                 sqlite3_errstr(code));
        Close();
        return false;
    }
    ready_ = true;
    TellPending();
    return true;
}

bool Journal::OpenForReading() {
    if (db_ != nullptr)
        return true;
    if (!newer_ && ::access(path_.c_str(), W_OK) == 0 && OpenForWriting(LineWaitMs))
        return true;
    if (::access(path_.c_str(), R_OK) != 0 || !RegularFile())
        return false;
    // A journal in a folder that cannot be written is read as it stands.
    const std::string uri = "file:" + path_ + "?immutable=1";
    for (const auto& [name, flags] :
         {std::pair{path_, SQLITE_OPEN_READONLY}, std::pair{uri, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI}}) {
        if (sqlite3_open_v2(name.c_str(), &db_, flags, nullptr) == SQLITE_OK) {
            Statement probe(db_, "SELECT count(*) FROM interventions");
            if (probe.Ok() && probe.Step() == SQLITE_ROW)
                return true;
        }
        sqlite3_close(db_);
        db_ = nullptr;
    }
    return false;
}

long long Journal::Begin(const Intervention& row) {
    if (newer_) {
        TellPending();
        return -1;
    }
    HeldRow held;
    held.Handle = nextHandle_++;
    held.Row = row;
    if (held.Row.TimeUtc.empty())
        held.Row.TimeUtc = JournalTimeUtc();
    if (held.Row.TimeLocal.empty())
        held.Row.TimeLocal = JournalTimeLocal();
    if (held.Row.Uuid.empty())
        held.Row.Uuid = NewUuid();
    held_.push_back(std::move(held));
    const long long handle = held_.back().Handle;
    WriteHeld(LineWait());
    TellPending();
    if (newer_) {
        held_.clear();
        return -1;
    }
    return handle;
}

void Journal::Complete(long long handle, const Intervention& outcome) {
    for (HeldRow& held : held_) {
        if (held.Handle != handle)
            continue;
        Intervention& row = held.Row;
        row.Completed = true;
        row.Outcome = outcome.Outcome;
        if (!outcome.After.empty())
            row.After = outcome.After;
        row.FilePath = outcome.FilePath;
        row.FileSize = outcome.FileSize;
        row.FileSha256 = outcome.FileSha256;
        for (auto field :
             {&Intervention::Ibfm, &Intervention::Pib, &Intervention::Firmware, &Intervention::Serial})
            if (!(outcome.*field).empty())
                row.*field = outcome.*field;
        held.Dirty = true;
        break;
    }
    WriteHeld(LineWait());
    TellPending();
}

size_t Journal::Held() const {
    return static_cast<size_t>(std::count_if(
        held_.begin(), held_.end(), [](const HeldRow& held) { return held.Dirty; }));
}

bool Journal::Finish(int waitMs) {
    if (!WriteHeld(waitMs) && !told_) {
        problem_ = {};
        problem_.What = JournalProblem::Unwritten;
        problem_.Rows = static_cast<int>(Held());
        problem_.Detail = lastFailure_;
        pending_ = true;
    }
    TellPending();
    return Held() == 0;
}

void Journal::WriteFailed(int code, const std::string& detail) {
    lockedOut_ = IsBusy(code);
    if (lockedOut_)
        lastFailure_ = detail;
    else
        Fail(IsDamage(code) ? JournalProblem::CannotOpen : JournalProblem::CannotWrite, detail);
}

bool Journal::WriteHeld(int waitMs) {
    bool dirty = false;
    for (const HeldRow& held : held_)
        dirty |= held.Dirty;
    if (!dirty)
        return true;
    if (!OpenForWriting(waitMs))
        return false;
    sqlite3_busy_timeout(db_, waitMs);
    // A completed intervention is on the disk when its transaction ends; a row only begun is
    // committed without waiting for the disk (the file's mode is synchronous NORMAL).
    const bool completes = std::any_of(held_.begin(), held_.end(),
                                       [](const HeldRow& held) { return held.Dirty && held.Row.Completed; });
    Durable durable(db_, completes);
    if (const int code = sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr); code != SQLITE_OK) {
        WriteFailed(code, sqlite3_errmsg(db_));
        return false;
    }
    // The laptop the rows name, with its host name, for whoever reads them elsewhere.
    if (!laptop_.Id.empty()) {
        Statement laptop(db_, "INSERT OR IGNORE INTO laptops (id, host) VALUES (?, ?)");
        laptop.Text(1, laptop_.Id);
        laptop.Text(2, laptop_.Host);
        if (!laptop.Ok() || laptop.Step() != SQLITE_DONE) {
            const int code = sqlite3_extended_errcode(db_);
            const std::string detail = sqlite3_errmsg(db_);
            sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
            WriteFailed(code, detail);
            return false;
        }
    }
    // The ids become the rows' only once the transaction is on the disk.
    std::vector<long long> ids(held_.size(), -1);
    for (size_t i = 0; i < held_.size(); ++i) {
        if (!held_[i].Dirty)
            continue;
        if (!WriteRow(held_[i], ids[i])) {
            const int code = sqlite3_extended_errcode(db_);
            const std::string detail = sqlite3_errmsg(db_);
            sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
            WriteFailed(code, detail);
            return false;
        }
    }
    if (const int code = sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr); code != SQLITE_OK) {
        const std::string detail = sqlite3_errmsg(db_);
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        WriteFailed(code, detail);
        return false;
    }
    for (size_t i = 0; i < held_.size(); ++i) {
        if (ids[i] >= 0)
            held_[i].Id = ids[i];
        held_[i].Dirty = false;
    }
    lockedOut_ = false;
    // A row completed and written is the file's alone, and the company's next.
    std::erase_if(held_, [](const HeldRow& held) { return held.Row.Completed; });
    if (completes && company_ != nullptr)
        company_->Wake();
    return true;
}

bool Journal::WriteRow(HeldRow& held, long long& id) {
    const Intervention& row = held.Row;
    if (held.Id >= 0) {
        Statement update(db_, "UPDATE interventions SET outcome = ?, value_after = ?, file_path = ?,"
                              " file_size = ?, file_sha256 = ?, ibfm = ?, pib = ?, firmware = ?, serial = ?"
                              " WHERE id = ?");
        if (!update.Ok())
            return false;
        BindCompletion(update, 1, row);
        update.TextOrNull(6, row.Ibfm);
        update.TextOrNull(7, row.Pib);
        update.TextOrNull(8, row.Firmware);
        update.TextOrNull(9, row.Serial);
        update.Integer(10, held.Id);
        return update.Step() == SQLITE_DONE;
    }
    Statement insert(db_,
                     "INSERT INTO interventions (run, time_utc, time_local, user, version, port, ibfm, pib,"
                     " firmware, action, value_before, outcome, value_after, file_path, file_size,"
                     " file_sha256, technician, licence, serial, uuid, laptop)"
                     " VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)");
    if (!insert.Ok())
        return false;
    insert.Text(1, row.Run);
    insert.Text(2, row.TimeUtc);
    insert.Text(3, row.TimeLocal);
    insert.Text(4, row.User);
    insert.Text(5, row.Version);
    insert.Text(6, row.Port);
    insert.TextOrNull(7, row.Ibfm);
    insert.TextOrNull(8, row.Pib);
    insert.TextOrNull(9, row.Firmware);
    insert.Text(10, row.Action);
    insert.TextOrNull(11, row.Before);
    BindCompletion(insert, 12, row);
    insert.TextOrNull(17, row.Technician);
    insert.TextOrNull(18, row.Licence);
    insert.TextOrNull(19, row.Serial);
    insert.TextOrNull(20, row.Uuid);
    insert.TextOrNull(21, row.Laptop.empty() ? laptop_.Id : row.Laptop);
    if (insert.Step() != SQLITE_DONE)
        return false;
    id = sqlite3_last_insert_rowid(db_);
    return true;
}

namespace {

// The columns of a row; a journal of an older schema, read where it cannot be brought up to
// date, has no booklet's columns, and they are read as not known.
std::string RowColumns(int schema) {
    return std::string("SELECT id, run, time_utc, time_local, user, version, port, ibfm, pib, firmware,"
                       " action, value_before, value_after, outcome, file_path, file_size, file_sha256, ") +
           (schema >= 3 ? "technician, licence, coalesce(serial, (SELECT serial FROM serials WHERE printer "
                          "= " PRINTER_KEY("ibfm") ")), "
                        : "NULL, NULL, NULL, ") +
           (schema >= 4 ? "uuid, laptop, (SELECT host FROM laptops WHERE laptops.id = laptop)"
                        : "NULL, NULL, NULL") +
           " FROM interventions";
}

Intervention RowOf(Statement& select) {
    Intervention row;
    row.Id = select.ColumnInteger(0);
    row.Run = AsUtf8(select.Column(1));
    row.TimeUtc = select.Column(2);
    row.TimeLocal = select.Column(3);
    row.User = AsUtf8(select.Column(4));
    row.Version = AsUtf8(select.Column(5));
    row.Port = AsUtf8(select.Column(6));
    row.Ibfm = AsUtf8(select.Column(7));
    row.Pib = AsUtf8(select.Column(8));
    row.Firmware = AsUtf8(select.Column(9));
    row.Action = AsUtf8(select.Column(10));
    row.Before = AsUtf8(select.Column(11));
    row.After = AsUtf8(select.Column(12));
    row.Completed = !select.IsNull(13);
    row.Outcome = AsUtf8(select.Column(13));
    row.FilePath = AsUtf8(select.Column(14));
    row.FileSize = select.IsNull(15) ? -1 : select.ColumnInteger(15);
    row.FileSha256 = select.Column(16);
    row.Technician = AsUtf8(select.Column(17));
    row.Licence = AsUtf8(select.Column(18));
    row.Serial = AsUtf8(select.Column(19));
    row.Uuid = select.Column(20);
    row.Laptop = select.Column(21);
    row.LaptopHost = AsUtf8(select.Column(22));
    return row;
}

// The filter as SQL with the values it binds, each condition only when it filters, so that the
// plan can take the printer's index or the time's. A local date is within a day and a half of
// the UTC one: those bounds on time_utc narrow the reading to the dates asked.
struct Where {
    std::string Sql;
    std::vector<std::string> Values;
};

// The digits of a printer's number as typed: after its letters (of either script), spaces and
// dashes; empty when the text is not a printer's number.
std::string PrinterDigits(const std::string& text) {
    size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (std::isalpha(c) || c == ' ' || c == '-')
            ++i;
        else if ((c == 0xD0 || c == 0xD1) && i + 1 < text.size()) // a Cyrillic letter
            i += 2;
        else
            break;
    }
    const std::string digits = text.substr(i);
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos)
        return {};
    return digits;
}

// A text searched for anywhere in a column, its own % and _ taken as they are.
std::string Anywhere(const std::string& text) {
    std::string pattern = "%";
    for (char c : text) {
        if (c == '%' || c == '_' || c == '\\')
            pattern += '\\';
        pattern += c;
    }
    return pattern + "%";
}

Where WhereOf(const JournalFilter& filter) {
    Where where;
    const auto add = [&where](const char* condition, const std::string& value, int times = 1) {
        where.Sql += where.Sql.empty() ? " WHERE " : " AND ";
        where.Sql += condition;
        for (int i = 0; i < times; ++i)
            where.Values.push_back(value);
    };
    if (!filter.Printer.empty())
        add(PRINTER_KEY("ibfm") " = " PRINTER_KEY("?"), filter.Printer);
    if (!filter.From.empty()) {
        add("time_utc >= coalesce(date(?, '-1 day'), '')", filter.From);
        add("substr(time_local, 1, 10) >= ?", filter.From);
    }
    if (!filter.To.empty()) {
        add("time_utc < coalesce(date(?, '+2 day'), '~')", filter.To);
        add("substr(time_local, 1, 10) <= ?", filter.To);
    }
    if (!filter.Search.empty()) {
        // One value bound by its number, used by each column searched; Latin letters' case is
        // ignored (LIKE's rule). A search is a pass over every row: what each row costs is kept
        // small, so the printer's key of a row is made only when a typed serial number matches
        // at all (an uncorrelated EXISTS is evaluated once), and its digits are sought in the
        // number as kept (its letters are no digits).
        const std::string p = "?" + std::to_string(where.Values.size() + 1) + " ESCAPE '\\'";
        where.Sql += where.Sql.empty() ? " WHERE (" : " AND (";
        where.Sql += "pib LIKE " + p + " OR serial LIKE " + p + " OR technician LIKE " + p +
                     " OR licence LIKE " + p + " OR (EXISTS (SELECT 1 FROM serials WHERE serial LIKE " + p +
                     ") AND " PRINTER_KEY("ibfm") " IN (SELECT printer FROM serials WHERE serial LIKE " + p +
                     ")) OR id IN (SELECT intervention FROM notes WHERE text LIKE " + p +
                     " OR seals_removed LIKE " + p + " OR seals_placed LIKE " + p + ")";
        where.Values.push_back(Anywhere(filter.Search));
        if (const std::string digits = PrinterDigits(filter.Search); !digits.empty()) {
            where.Sql += " OR ibfm LIKE ?" + std::to_string(where.Values.size() + 1);
            where.Values.push_back("%" + digits + "%");
        }
        where.Sql += ")";
    }
    return where;
}

void Bind(Statement& statement, const Where& where) {
    for (size_t i = 0; i < where.Values.size(); ++i)
        statement.Text(static_cast<int>(i) + 1, where.Values[i]);
}

const char* OrderColumn(JournalOrder::Column column) {
    switch (column) {
    case JournalOrder::Time:
        break;
    case JournalOrder::Ibfm:
        return "ibfm";
    case JournalOrder::Pib:
        return "pib";
    case JournalOrder::Action:
        return "action";
    case JournalOrder::Before:
        return "value_before";
    case JournalOrder::After:
        return "value_after";
    case JournalOrder::Outcome:
        return "outcome";
    case JournalOrder::File:
        return "file_path";
    case JournalOrder::User:
        return "user";
    case JournalOrder::Port:
        return "port";
    case JournalOrder::Technician:
        return "technician";
    case JournalOrder::Serial: // as shown: the one typed where the printer gave none
        return "coalesce(serial, (SELECT serial FROM serials WHERE printer = " PRINTER_KEY("ibfm") "))";
    case JournalOrder::Laptop: // as shown: by its host name
        return "coalesce((SELECT host FROM laptops WHERE laptops.id = laptop), '') || ' ' || "
               "coalesce(laptop, '')";
    }
    return "time_utc";
}

// The time's order is that of its index, UTC then local, so that no row is sorted.
std::string IdsSql(const Where& where, JournalOrder order) {
    const std::string direction = order.Descending ? " DESC" : "";
    const std::string by = order.By == JournalOrder::Time ? "time_utc" + direction + ", time_local"
                                                          : std::string(OrderColumn(order.By));
    return "SELECT id FROM interventions" + where.Sql + " ORDER BY " + by + direction + ", id" + direction;
}

} // namespace

// A statement that fails in the middle of the rows (a page damaged inside the file) says so once.
void Journal::ReadFailed(int code) {
    if (code != SQLITE_DONE)
        Fail(JournalProblem::CannotOpen, sqlite3_errmsg(db_));
}

std::vector<Intervention> Journal::Read(const JournalFilter& filter) {
    std::vector<Intervention> rows;
    if (!OpenForReading())
        return rows;
    const Where where = WhereOf(filter);
    Statement select(db_, (RowColumns(Schema()) + where.Sql + " ORDER BY time_utc, time_local, id").c_str());
    if (!select.Ok())
        return rows;
    Bind(select, where);
    int code;
    while ((code = select.Step()) == SQLITE_ROW)
        rows.push_back(RowOf(select));
    ReadFailed(code);
    return rows;
}

// The dates of a filter that leave out no row are no filter: the list of the whole record,
// F3's first, is then read without a test of each row's date.
JournalFilter Journal::Needed(JournalFilter filter) {
    if (!filter.From.empty() && filter.From <= FirstDate())
        filter.From.clear();
    if (!filter.To.empty()) {
        Statement last(db_, "SELECT substr(max(time_local), 1, 10) FROM interventions WHERE time_utc >"
                            " (SELECT datetime(max(time_utc), '-2 day') FROM interventions)");
        if (last.Ok() && last.Step() == SQLITE_ROW && !last.IsNull(0) && filter.To >= last.Column(0))
            filter.To.clear();
    }
    return filter;
}

std::vector<long long> Journal::Ids(const JournalFilter& filter, JournalOrder order) {
    std::vector<long long> ids;
    if (!OpenForReading())
        return ids;
    const Where where = WhereOf(Needed(filter));
    Statement select(db_, IdsSql(where, order).c_str());
    if (!select.Ok())
        return ids;
    Bind(select, where);
    int code;
    while ((code = select.Step()) == SQLITE_ROW)
        ids.push_back(select.ColumnInteger(0));
    ReadFailed(code);
    return ids;
}

std::string Journal::Plan(const JournalFilter& filter, JournalOrder order) {
    std::string plan;
    if (!OpenForReading())
        return plan;
    const Where where = WhereOf(filter);
    Statement explain(db_, ("EXPLAIN QUERY PLAN " + IdsSql(where, order)).c_str());
    Bind(explain, where);
    while (explain.Ok() && explain.Step() == SQLITE_ROW)
        plan += explain.Column(3) + "\n";
    return plan;
}

std::vector<Intervention> Journal::Rows(const std::vector<long long>& ids) {
    std::vector<Intervention> rows;
    if (ids.empty() || !OpenForReading())
        return rows;
    Statement select(db_, (RowColumns(Schema()) + " WHERE id = ?").c_str());
    if (!select.Ok())
        return rows;
    rows.reserve(ids.size());
    for (const long long id : ids) {
        select.Reset();
        select.Integer(1, id);
        const int code = select.Step();
        if (code == SQLITE_ROW)
            rows.push_back(RowOf(select));
        else
            ReadFailed(code);
    }
    return rows;
}

bool Journal::WriteSmall(const char* sql, const std::vector<std::string>& values, std::string* why) {
    std::string failure;
    if (!OpenForWriting(HandWaitMs)) {
        TellPending();
        failure = problem_.What != JournalProblem::None ? ProblemText(problem_) : path_;
    } else {
        sqlite3_busy_timeout(db_, HandWaitMs);
        Statement write(db_, sql);
        bool ok = write.Ok();
        for (size_t i = 0; ok && i < values.size(); ++i)
            write.TextOrNull(static_cast<int>(i) + 1, values[i]);
        ok = ok && write.Step() == SQLITE_DONE;
        if (!ok)
            failure = sqlite3_errmsg(db_);
        else if (sqlite3_changes(db_) == 0)
            failure = "nema tog reda u zapisniku";
    }
    if (why != nullptr)
        *why = failure;
    return failure.empty();
}

bool Journal::AddNote(InterventionNote note, std::string* why) {
    // Through the row, so that a note is never kept for a row that is not there.
    return WriteSmall(
        "INSERT INTO notes (intervention, time_utc, time_local, text, seals_removed, seals_placed,"
        " technician, licence, uuid, laptop, intervention_uuid) SELECT id, ?2, ?3, coalesce(?4, ''), ?5, ?6,"
        " ?7, ?8, ?9, this_laptop(), uuid FROM interventions WHERE id = ?1",
        {std::to_string(note.Intervention), note.TimeUtc.empty() ? JournalTimeUtc() : note.TimeUtc,
         note.TimeLocal.empty() ? JournalTimeLocal() : note.TimeLocal, note.Text, note.SealsRemoved,
         note.SealsPlaced, note.Technician, note.Licence, note.Uuid.empty() ? NewUuid() : note.Uuid},
        why);
}

std::vector<InterventionNote> Journal::Notes(const std::vector<long long>& ids) {
    std::vector<InterventionNote> notes;
    if (ids.empty() || !OpenForReading())
        return notes;
    Statement select(db_, Schema() >= 4
                              ? "SELECT id, intervention, time_utc, time_local, text, seals_removed,"
                                " seals_placed, technician, licence, uuid, laptop, intervention_uuid"
                                " FROM notes WHERE intervention = ? ORDER BY id"
                              : "SELECT id, intervention, time_utc, time_local, text, seals_removed,"
                                " seals_placed, technician, licence, NULL, NULL, NULL"
                                " FROM notes WHERE intervention = ? ORDER BY id");
    for (const long long id : ids) {
        // A journal older than the notes has none: the statement is not made.
        if (!select.Ok())
            break;
        select.Reset();
        select.Integer(1, id);
        while (select.Step() == SQLITE_ROW) {
            InterventionNote note;
            note.Id = select.ColumnInteger(0);
            note.Intervention = select.ColumnInteger(1);
            note.TimeUtc = select.Column(2);
            note.TimeLocal = select.Column(3);
            note.Text = AsUtf8(select.Column(4));
            note.SealsRemoved = AsUtf8(select.Column(5));
            note.SealsPlaced = AsUtf8(select.Column(6));
            note.Technician = AsUtf8(select.Column(7));
            note.Licence = AsUtf8(select.Column(8));
            note.Uuid = select.Column(9);
            note.Laptop = select.Column(10);
            note.InterventionUuid = select.Column(11);
            notes.push_back(std::move(note));
        }
    }
    return notes;
}

bool Journal::SetTypedSerial(const std::string& printer, const std::string& serial, std::string* why) {
    return WriteSmall("INSERT OR REPLACE INTO serials (printer, serial, time_local, uuid, laptop)"
                      " VALUES (" PRINTER_KEY("?1") ", ?2, ?3, ?4, this_laptop())",
                      {printer, serial, JournalTimeLocal(), NewUuid()}, why);
}

std::string Journal::TypedSerial(const std::string& printer) {
    if (!OpenForReading())
        return {};
    Statement select(db_, "SELECT serial FROM serials WHERE printer = " PRINTER_KEY("?"));
    if (!select.Ok())
        return {};
    select.Text(1, printer);
    return select.Step() == SQLITE_ROW ? AsUtf8(select.Column(0)) : std::string();
}

int Journal::Schema() {
    Statement travels(db_, "SELECT uuid FROM interventions LIMIT 0");
    if (travels.Ok())
        return 4;
    Statement booklet(db_, "SELECT 1 FROM serials LIMIT 0");
    return booklet.Ok() ? 3 : 2;
}

std::vector<std::string> Journal::Printers() {
    std::vector<std::string> printers;
    if (!OpenForReading())
        return printers;
    // From one number to the next in the index of the numbers: a step for each printer, not for
    // each row.
    Statement next(db_, "SELECT min(ibfm) FROM interventions WHERE ibfm > ?");
    std::string last;
    while (next.Ok()) {
        next.Reset();
        next.Text(1, last);
        if (next.Step() != SQLITE_ROW || next.IsNull(0))
            break;
        last = next.Column(0);
        printers.push_back(AsUtf8(last));
    }
    return printers;
}

std::string Journal::FirstDate() {
    if (!OpenForReading())
        return {};
    // The first row by UTC, and those of the next two days, whose local date may be earlier
    // (the machine's zone changed): a few rows of the time's index.
    Statement select(db_, "SELECT substr(min(time_local), 1, 10) FROM interventions WHERE time_utc <"
                          " (SELECT datetime(min(time_utc), '+2 day') FROM interventions)");
    return select.Ok() && select.Step() == SQLITE_ROW ? select.Column(0) : std::string();
}

// A name that leads to a device, a pipe or a folder is no journal: SQLite follows a link to its
// end and would write its pages there, and a log beside it (/dev/null-journal).
bool Journal::RegularFile() {
    struct stat info {};
    if (::stat(path_.c_str(), &info) != 0 || S_ISREG(info.st_mode))
        return true;
    Fail(JournalProblem::CannotOpen, path_ + ": not a regular file");
    return false;
}

bool Journal::Damaged(bool whole, std::string& why) {
    // The open reads the schema and the path to the last row, the pages every write goes
    // through: the whole file is read only when asked (Check), since it takes a time that grows
    // with the record. The statement is finalized before the connection may be closed: one left
    // open keeps it open.
    Statement check(db_, whole ? "PRAGMA quick_check" : "SELECT max(id) FROM interventions");
    int code = check.Ok() ? check.Step() : sqlite3_errcode(db_);
    why.clear();
    if (whole) {
        for (; code == SQLITE_ROW; code = check.Step())
            if (const std::string line = check.Column(0); line != "ok")
                why += (why.empty() ? "" : "; ") + line;
        if (!why.empty())
            return true;
    }
    if (code == SQLITE_ROW || code == SQLITE_DONE)
        return false;
    why = sqlite3_errmsg(db_);
    return IsDamage(code);
}

bool Journal::Check(std::string& why) {
    why.clear();
    if (db_ == nullptr) {
        if (::access(path_.c_str(), F_OK) != 0)
            return true;
        // The open of a journal that is written checks it whole, and sets it aside if damaged.
        wholeCheck_ = true;
        const bool open = OpenForReading();
        wholeCheck_ = false;
        if (problem_.What == JournalProblem::Corrupt) {
            why = problem_.Detail;
            return false;
        }
        if (!open) {
            why = problem_.What != JournalProblem::None ? problem_.Detail : path_ + ": cannot be read";
            return false;
        }
        if (ready_)
            return true;
    }
    // A check that could not read the file says why, and leaves it where it is.
    if (!Damaged(true, why))
        return why.empty();
    SetAside();
    if (problem_.What == JournalProblem::Corrupt)
        problem_.Detail = why;
    TellPending();
    return false;
}
