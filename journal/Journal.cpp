#include "journal/Journal.h"

#include "journal/IbfmKey.h"

#include <algorithm>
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
};
static_assert(std::size(Migrations) == Journal::SchemaVersion);

// A statement that finalizes itself.
class Statement {
public:
    Statement(sqlite3* db, const char* sql) {
        ok_ = sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr) == SQLITE_OK;
    }
    ~Statement() { sqlite3_finalize(stmt_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    bool Ok() const { return ok_; }
    void Text(int index, const std::string& text) {
        sqlite3_bind_text(stmt_, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
    }
    // An empty text is stored as NULL: not known.
    void TextOrNull(int index, const std::string& text) {
        if (text.empty())
            sqlite3_bind_null(stmt_, index);
        else
            Text(index, text);
    }
    void Integer(int index, long long value) { sqlite3_bind_int64(stmt_, index, value); }
    int Step() { return sqlite3_step(stmt_); }
    std::string Column(int index) {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, index));
        return text == nullptr ? std::string() : std::string(text, sqlite3_column_bytes(stmt_, index));
    }
    bool IsNull(int index) { return sqlite3_column_type(stmt_, index) == SQLITE_NULL; }
    long long ColumnInteger(int index) { return sqlite3_column_int64(stmt_, index); }

private:
    sqlite3_stmt* stmt_ = nullptr;
    bool ok_ = false;
};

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
    Close();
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
    // Each row on the disk when its transaction ends, power cut included: a fraction of a
    // millisecond per row (bench/journal_cost), nothing beside an exchange with the printer.
    for (const char* pragma : {"PRAGMA journal_mode = WAL", "PRAGMA synchronous = FULL"})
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
        // A file that is no database, or one damaged inside, is set aside once. The check is
        // finalized before the connection is closed: a statement left open keeps it open.
        bool damaged = false;
        std::string why;
        {
            Statement check(db_, "PRAGMA quick_check");
            const int code = check.Ok() ? check.Step() : sqlite3_errcode(db_);
            damaged = IsDamage(code) || (code == SQLITE_ROW && check.Column(0) != "ok");
            why = sqlite3_errmsg(db_);
        }
        if (!damaged)
            break;
        if (attempt == 1) {
            Fail(JournalProblem::CannotOpen, path_ + ": " + why);
            Close();
            return false;
        }
        SetAside();
        if (db_ == nullptr && problem_.What != JournalProblem::Corrupt)
            return false;
    }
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
    if (::access(path_.c_str(), R_OK) != 0)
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
        for (auto field : {&Intervention::Ibfm, &Intervention::Pib, &Intervention::Firmware})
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
    if (const int code = sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr); code != SQLITE_OK) {
        WriteFailed(code, sqlite3_errmsg(db_));
        return false;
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
    // A row completed and written is the file's alone.
    std::erase_if(held_, [](const HeldRow& held) { return held.Row.Completed; });
    return true;
}

bool Journal::WriteRow(HeldRow& held, long long& id) {
    const Intervention& row = held.Row;
    if (held.Id >= 0) {
        Statement update(db_,
                         "UPDATE interventions SET outcome = ?, value_after = ?, file_path = ?,"
                         " file_size = ?, file_sha256 = ?, ibfm = ?, pib = ?, firmware = ? WHERE id = ?");
        if (!update.Ok())
            return false;
        update.TextOrNull(1, row.Completed ? row.Outcome : std::string());
        update.TextOrNull(2, row.After);
        update.TextOrNull(3, row.FilePath);
        if (row.FileSize >= 0)
            update.Integer(4, row.FileSize);
        update.TextOrNull(5, row.FileSha256);
        update.TextOrNull(6, row.Ibfm);
        update.TextOrNull(7, row.Pib);
        update.TextOrNull(8, row.Firmware);
        update.Integer(9, held.Id);
        return update.Step() == SQLITE_DONE;
    }
    Statement insert(db_,
                     "INSERT INTO interventions (run, time_utc, time_local, user, version, port, ibfm, pib,"
                     " firmware, action, value_before, value_after, outcome, file_path, file_size,"
                     " file_sha256) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)");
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
    insert.TextOrNull(12, row.After);
    if (row.Completed)
        insert.Text(13, row.Outcome);
    insert.TextOrNull(14, row.FilePath);
    if (row.FileSize >= 0)
        insert.Integer(15, row.FileSize);
    insert.TextOrNull(16, row.FileSha256);
    if (insert.Step() != SQLITE_DONE)
        return false;
    id = sqlite3_last_insert_rowid(db_);
    return true;
}

std::vector<Intervention> Journal::Read(const JournalFilter& filter) {
    std::vector<Intervention> rows;
    if (!OpenForReading())
        return rows;
    Statement select(db_,
                     "SELECT id, run, time_utc, time_local, user, version, port, ibfm, pib, firmware, action,"
                     " value_before, value_after, outcome, file_path, file_size, file_sha256"
                     " FROM interventions WHERE (?1 = '' OR substr(time_local, 1, 10) >= ?1)"
                     " AND (?2 = '' OR substr(time_local, 1, 10) <= ?2) ORDER BY time_utc, id");
    if (!select.Ok())
        return rows;
    select.Text(1, filter.From);
    select.Text(2, filter.To);

    while (select.Step() == SQLITE_ROW) {
        Intervention row;
        row.Id = select.ColumnInteger(0);
        row.Run = select.Column(1);
        row.TimeUtc = select.Column(2);
        row.TimeLocal = select.Column(3);
        row.User = select.Column(4);
        row.Version = select.Column(5);
        row.Port = select.Column(6);
        row.Ibfm = select.Column(7);
        row.Pib = select.Column(8);
        row.Firmware = select.Column(9);
        row.Action = select.Column(10);
        row.Before = select.Column(11);
        row.After = select.Column(12);
        row.Completed = !select.IsNull(13);
        row.Outcome = select.Column(13);
        row.FilePath = select.Column(14);
        row.FileSize = select.IsNull(15) ? -1 : select.ColumnInteger(15);
        row.FileSha256 = select.Column(16);
        if (!filter.Printer.empty() && !IbfmNames(filter.Printer, row.Ibfm))
            continue;
        rows.push_back(std::move(row));
    }
    return rows;
}
