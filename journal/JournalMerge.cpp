// The merge of other technicians' journals into this one: rows known by their ids, so that a
// row that arrives twice is one row, and a row only begun here is replaced by its completed
// copy, never the other way.
#include "journal/Journal.h"
#include "journal/JournalSql.h"

#include <cerrno>
#include <cstring>
#include <memory>
#include <sys/stat.h>

namespace {

// Another journal, open for reading only, with its schema version.
class Source {
public:
    Source() = default;
    ~Source() { sqlite3_close(db_); }
    Source(const Source&) = delete;
    Source& operator=(const Source&) = delete;
    // False with why when the file cannot be taken.
    bool Open(const std::string& path, const struct stat& self, std::string& why);
    sqlite3* Db() const { return db_; }
    int Version() const { return version_; }
    const std::string& Path() const { return path_; }

private:
    sqlite3* db_ = nullptr;
    int version_ = 0;
    std::string path_;
};

bool Source::Open(const std::string& path, const struct stat& self, std::string& why) {
    path_ = path;
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        why = path + ": " + std::strerror(errno);
        return false;
    }
    if (!S_ISREG(info.st_mode)) {
        why = path + ": not a regular file";
        return false;
    }
    // By the file, not its name: a link or another way to it is this record as well.
    if (info.st_dev == self.st_dev && info.st_ino == self.st_ino) {
        why = path + ": this is the service record itself";
        return false;
    }
    // A journal in a folder that cannot be written (a read-only stick) is read as it stands.
    const std::string uri = "file:" + path + "?immutable=1";
    int version = -1;
    std::string failure;
    for (const auto& [name, flags] :
         {std::pair{path, SQLITE_OPEN_READONLY}, std::pair{uri, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI}}) {
        if (sqlite3_open_v2(name.c_str(), &db_, flags, nullptr) == SQLITE_OK) {
            Statement read(
                db_, "SELECT (SELECT user_version FROM pragma_user_version),"
                     " (SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = 'interventions')");
            if (read.Ok() && read.Step() == SQLITE_ROW) {
                version = read.ColumnInteger(1) == 1 ? static_cast<int>(read.ColumnInteger(0)) : 0;
                break;
            }
        }
        failure = sqlite3_errmsg(db_);
        sqlite3_close(db_);
        db_ = nullptr;
    }
    if (db_ == nullptr) {
        why = path + ": not a service record (" + failure + ")";
        return false;
    }
    if (version < 1) {
        why = path + ": not a service record";
        return false;
    }
    if (version > Journal::SchemaVersion) {
        why = path + ": made by a newer program (schema " + std::to_string(version) +
              "); this one reads up to schema " + std::to_string(Journal::SchemaVersion);
        return false;
    }
    version_ = version;
    AddRowFunctions(db_, nullptr);
    return true;
}

// The columns of a source's rows, in the order this journal's insert takes them; a journal of
// an older schema has no booklet's columns, and its rows' ids are made as the schema's step
// makes them, so that the same file merged before and after it was brought up to date is one.
std::string SourceRows(int version) {
    return std::string("SELECT run, time_utc, time_local, user, version, port, ibfm, pib, firmware, action,"
                       " value_before, outcome, value_after, file_path, file_size, file_sha256, ") +
           (version >= 3 ? "technician, licence, serial, " : "NULL, NULL, NULL, ") +
           (version >= 4 ? "coalesce(uuid, " INTERVENTION_UUID "), laptop" : INTERVENTION_UUID ", NULL") +
           " FROM interventions ORDER BY id";
}

std::string SourceNotes(int version) {
    return std::string(
               "SELECT time_utc, time_local, text, seals_removed, seals_placed, technician, licence, ") +
           (version >= 4 ? "coalesce(uuid, " NOTE_UUID
                           "), laptop, coalesce(intervention_uuid, (SELECT coalesce(uuid, " INTERVENTION_UUID
                           ") FROM interventions WHERE interventions.id = notes.intervention))"
                         : NOTE_UUID ", NULL, (SELECT " INTERVENTION_UUID
                                     " FROM interventions WHERE interventions.id = notes.intervention)") +
           " FROM notes ORDER BY id";
}

std::string SourceSerials(int version) {
    return std::string("SELECT printer, serial, time_local, ") +
           (version >= 4 ? "coalesce(uuid, " SERIAL_UUID "), laptop" : SERIAL_UUID ", NULL") +
           " FROM serials";
}

constexpr int RowColumnCount = 21;
constexpr int OutcomeColumn = 11;
constexpr int UuidColumn = 19;

// One source's rows, notes, serials and laptops into the open transaction of db; false with why
// on the first failure.
bool MergeSource(sqlite3* db, Source& source, MergeCount& count, std::string& why) {
    const auto failed = [&why, &source](sqlite3* at) {
        why = (at == source.Db() ? source.Path() : std::string("the service record")) + ": " +
              sqlite3_errmsg(at);
        return false;
    };
    Statement rows(source.Db(), SourceRows(source.Version()).c_str());
    Statement find(db, "SELECT id, outcome IS NULL FROM interventions WHERE uuid = ?");
    Statement insert(db,
                     "INSERT INTO interventions (run, time_utc, time_local, user, version, port, ibfm, pib,"
                     " firmware, action, value_before, outcome, value_after, file_path, file_size,"
                     " file_sha256, technician, licence, serial, uuid, laptop)"
                     " VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)");
    // What a completion sets, as the program's own completion of a row sets it.
    Statement complete(db, "UPDATE interventions SET outcome = ?12, value_after = coalesce(?13, value_after),"
                           " file_path = ?14, file_size = ?15, file_sha256 = ?16, ibfm = coalesce(?7, ibfm),"
                           " pib = coalesce(?8, pib), firmware = coalesce(?9, firmware),"
                           " serial = coalesce(?19, serial) WHERE id = ?22");
    if (!rows.Ok())
        return failed(source.Db());
    if (!find.Ok() || !insert.Ok() || !complete.Ok())
        return failed(db);
    int code;
    while ((code = rows.Step()) == SQLITE_ROW) {
        find.Reset();
        find.Value(1, rows, UuidColumn);
        const int found = find.Step();
        if (found == SQLITE_DONE) {
            insert.Reset();
            for (int i = 0; i < RowColumnCount; ++i)
                insert.Value(i + 1, rows, i);
            if (insert.Step() != SQLITE_DONE)
                return failed(db);
            ++count.Added;
        } else if (found != SQLITE_ROW) {
            return failed(db);
        } else if (find.ColumnInteger(1) != 0 && !rows.IsNull(OutcomeColumn)) {
            complete.Reset();
            for (int i = 0; i < RowColumnCount; ++i)
                complete.Value(i + 1, rows, i);
            complete.Integer(22, find.ColumnInteger(0));
            if (complete.Step() != SQLITE_DONE)
                return failed(db);
            ++count.Replaced;
        } else {
            ++count.Skipped;
        }
    }
    if (code != SQLITE_DONE)
        return failed(source.Db());
    if (source.Version() < 3)
        return true;

    // A note comes with its row, once: a note whose row is not here stays behind.
    Statement notes(source.Db(), SourceNotes(source.Version()).c_str());
    Statement note(db,
                   "INSERT OR IGNORE INTO notes (intervention, time_utc, time_local, text, seals_removed,"
                   " seals_placed, technician, licence, uuid, laptop, intervention_uuid)"
                   " SELECT id, ?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10 FROM interventions WHERE uuid = ?10");
    if (!notes.Ok())
        return failed(source.Db());
    if (!note.Ok())
        return failed(db);
    while ((code = notes.Step()) == SQLITE_ROW) {
        note.Reset();
        for (int i = 0; i < 10; ++i)
            note.Value(i + 1, notes, i);
        if (note.Step() != SQLITE_DONE)
            return failed(db);
        ++(sqlite3_changes(db) > 0 ? count.NotesAdded : count.NotesSkipped);
    }
    if (code != SQLITE_DONE)
        return failed(source.Db());

    // A serial number typed elsewhere for a printer that has none typed here.
    Statement serials(source.Db(), SourceSerials(source.Version()).c_str());
    Statement serial(db, "INSERT OR IGNORE INTO serials (printer, serial, time_local, uuid, laptop)"
                         " VALUES (?, ?, ?, ?, ?)");
    if (!serials.Ok())
        return failed(source.Db());
    if (!serial.Ok())
        return failed(db);
    while ((code = serials.Step()) == SQLITE_ROW) {
        serial.Reset();
        for (int i = 0; i < 5; ++i)
            serial.Value(i + 1, serials, i);
        if (serial.Step() != SQLITE_DONE)
            return failed(db);
    }
    if (code != SQLITE_DONE)
        return failed(source.Db());
    if (source.Version() < 4)
        return true;

    Statement laptops(source.Db(), "SELECT id, host FROM laptops");
    Statement laptop(db, "INSERT OR IGNORE INTO laptops (id, host) VALUES (?, ?)");
    if (!laptops.Ok())
        return failed(source.Db());
    if (!laptop.Ok())
        return failed(db);
    while ((code = laptops.Step()) == SQLITE_ROW) {
        laptop.Reset();
        laptop.Value(1, laptops, 0);
        laptop.Value(2, laptops, 1);
        if (laptop.Step() != SQLITE_DONE)
            return failed(db);
    }
    return code == SQLITE_DONE || failed(source.Db());
}

} // namespace

bool Journal::Merge(const std::vector<std::string>& files, MergeCount& count, std::string& why) {
    count = {};
    why.clear();
    if (!OpenForWriting(EndOfRunWaitMs)) {
        // The notice, when there is one, has told why already.
        why = told_                                   ? "it cannot be written"
              : problem_.What != JournalProblem::None ? ProblemTextEnglish(problem_)
                                                      : "it cannot be written: " + lastFailure_;
        return false;
    }
    struct stat self {};
    ::stat(path_.c_str(), &self);
    // Every file is looked at before a row is taken: one that cannot be merged stops them all.
    std::vector<std::unique_ptr<Source>> sources;
    for (const std::string& file : files) {
        sources.push_back(std::make_unique<Source>());
        if (!sources.back()->Open(file, self, why))
            return false;
    }
    sqlite3_busy_timeout(db_, EndOfRunWaitMs);
    Durable durable(db_, true);
    if (const int code = sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr); code != SQLITE_OK) {
        why = path_ + ": " + sqlite3_errmsg(db_) +
              ((code & 0xFF) == SQLITE_BUSY ? " (another program is writing it; try again when it is done)"
                                            : "");
        return false;
    }
    MergeCount merged;
    for (auto& source : sources)
        if (!MergeSource(db_, *source, merged, why)) {
            sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
            return false;
        }
    if (sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
        why = path_ + ": " + sqlite3_errmsg(db_);
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        return false;
    }
    count = merged;
    return true;
}
