#pragma once

#include "journal/Laptop.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

struct sqlite3;
class CompanySender;
struct CompanyProblem;

// One intervention on a printer, as the service record keeps it. An empty identity field is
// not known; an outcome that is not Completed means the intervention began and nothing more
// was heard of it (the program ended in its middle).
struct Intervention {
    long long Id = 0;
    std::string Run; // the run of the program that wrote it
    std::string TimeUtc;
    std::string TimeLocal;
    std::string User;
    std::string Version;
    std::string Port;
    std::string Ibfm; // the fiscal-memory number, UTF-8
    std::string Pib;
    std::string Firmware;
    std::string Action;
    std::string Before;
    std::string After;
    bool Completed = false;
    std::string Outcome; // "0", or the failure text
    std::string FilePath;
    long long FileSize = -1;
    std::string FileSha256;
    // Who did it, as set in the program when the row was written; empty when nobody was set.
    std::string Technician;
    std::string Licence;
    // The printer's serial number: as its diagnostic reply gave it, or else as a technician typed
    // it for this printer (TypedSerial).
    std::string Serial;
    // The row wherever it travels (another technician's record, the company's): its id, made
    // when it was first written (Uuid.h), and the laptop it was written on (Laptop.h), with that
    // laptop's host name as this record knows it. Id above is this file's alone.
    std::string Uuid;
    std::string Laptop;
    std::string LaptopHost;
};

// A word on an intervention after the fact: it never changes the row, and is dated itself.
struct InterventionNote {
    long long Id = 0;
    long long Intervention = 0; // the row's id
    std::string TimeUtc;
    std::string TimeLocal;
    std::string Text;
    std::string SealsRemoved;
    std::string SealsPlaced; // the seals put back
    std::string Technician;
    std::string Licence;
    // As a row's: the note's own id and laptop, and the id of its intervention, by which it
    // travels with that row.
    std::string Uuid;
    std::string Laptop;
    std::string InterventionUuid;
};

// Which rows to read: of one printer (its fiscal-memory number, in either script or by the
// characters after its letters), between two local dates (YYYY-MM-DD, both included) and those
// a search finds; an empty field does not filter. The search finds a row by its printer's number
// (typed in either script, or its digits alone), its tax number, serial number, technician or
// the text and seals of its notes.
struct JournalFilter {
    std::string Printer;
    std::string From;
    std::string To;
    std::string Search = {};
};

// The order of a list of rows: by one of the record's columns, each tie by the row's id.
struct JournalOrder {
    enum Column {
        Time,
        Ibfm,
        Pib,
        Action,
        Before,
        After,
        Outcome,
        File,
        User,
        Port,
        Technician,
        Serial,
        Laptop
    } By = Time;
    bool Descending = false;
};

// Why the record is not being kept, or what happened to it.
struct JournalProblem {
    enum Kind { None, CannotOpen, CannotWrite, Newer, Corrupt, Unwritten } What = None;
    std::string Detail;    // the system's or the database's word
    std::string KeptAside; // Corrupt: where the damaged file now is
    int Version = 0;       // Newer: the journal's schema version
    int Rows = 0;          // Unwritten: the rows of the run the file never took
};
// The notice for the technician: in the windows' language, and in English for the command line.
std::string ProblemText(const JournalProblem& problem);
std::string ProblemTextEnglish(const JournalProblem& problem);

// What a merge of other journals did with their rows: added, replaced (a row only begun here by
// its completed copy) or skipped (here already, or here completed and there only begun); the
// same of their notes, which are never replaced.
struct MergeCount {
    int Added = 0;
    int Replaced = 0;
    int Skipped = 0;
    int NotesAdded = 0;
    int NotesSkipped = 0;
};

// The service record: an SQLite file of interventions, one row each. It is opened on first use
// and created then if missing; no failure of it ever stops the caller, nor holds the line: a row
// the file does not take within a moment (another process holds it, the disk is full, the folder
// cannot be written) is kept in memory and written with the next row, or at the end of the run
// (Finish). The notice (set with SetNotice) is given once for the life of the object: when the
// file fails for another reason than a lock, or at the end of the run when rows are still held.
// A journal made by a newer program (a schema version above SchemaVersion) is read, never
// written; a damaged one is set aside under a name of its own and a new one begun.
class Journal {
public:
    static constexpr int SchemaVersion = 5;
    // How long a row waits for another writer while the printer waits for its command, and at
    // the end of the run, when nothing else waits.
    static constexpr int LineWaitMs = 100;
    static constexpr int EndOfRunWaitMs = 15000;
    // How long a note or a serial number typed in the window waits for another writer: no line
    // waits on it, and the technician is told when it could not be kept.
    static constexpr int HandWaitMs = 2000;

    explicit Journal(std::string path);
    // Writes what is held, waiting no longer than LineWaitMs, and tells nobody: the owner that
    // wants the end of run's wait and notice calls Finish.
    ~Journal();
    Journal(const Journal&) = delete;
    Journal& operator=(const Journal&) = delete;

    // $XDG_DATA_HOME/danovik/journal.sqlite, or ~/.local/share/danovik/journal.sqlite.
    static std::string DefaultPath();
    // The record of the demonstration printer, beside the real one: demo-journal.sqlite.
    static std::string DemoPath();
    const std::string& Path() const { return path_; }
    // The laptop this record's rows are written on: that of the journal's folder (LaptopOf), read
    // or made when the journal is first opened for writing. Empty Id while not known.
    const ::Laptop& ThisLaptop() const { return laptop_; }

    void SetNotice(std::function<void(const JournalProblem&)> notice) { notice_ = std::move(notice); }
    const JournalProblem& Problem() const { return problem_; }
    // False once the journal is known never to take a row (made by a newer program).
    bool Kept() const { return !newer_; }

    // Takes the row (all but Id and the outcome) and writes it in a transaction, or holds it;
    // a handle for Complete, or -1 when the record is not kept.
    long long Begin(const Intervention& row);
    // Sets the outcome, the values after, the file, and the identity fields not empty in outcome
    // (what the intervention itself read or wrote), of a row begun.
    void Complete(long long handle, const Intervention& outcome);
    // The end of the run: writes the rows held, waiting for another writer up to EndOfRunWaitMs;
    // rows that still cannot be written are told by the notice. True when all are on the disk.
    bool Finish(int waitMs = EndOfRunWaitMs);
    // Rows taken whose latest values are not yet on the disk.
    size_t Held() const;

    // Adds a note to a row (its time set here when empty); false when it is not kept, and why
    // says why. A note that fails leaves the record kept for the rows that follow.
    bool AddNote(InterventionNote note, std::string* why = nullptr);
    // The notes of some rows, by row and then in the order written.
    std::vector<InterventionNote> Notes(const std::vector<long long>& ids);
    // The serial number a technician typed for a printer (its number in either script), for a
    // printer whose replies do not carry one; false when it is not kept.
    bool SetTypedSerial(const std::string& printer, const std::string& serial, std::string* why = nullptr);
    std::string TypedSerial(const std::string& printer);

    // Takes the rows of other journals (other technicians' records, of any schema up to this
    // one) into this one with their notes, typed serial numbers and laptops, all in one
    // transaction, waiting for another writer up to EndOfRunWaitMs: a row is known by its id, so a
    // second merge adds nothing. False, with nothing taken and why in English, when a file is no
    // journal, was made by a newer program, is this journal itself or cannot be read, or when this
    // journal cannot be written.
    bool Merge(const std::vector<std::string>& files, MergeCount& count, std::string& why);

    // The rows that pass the filter, oldest first; none when there is no journal. Every text is
    // UTF-8: one kept in the printer's code page is read as Windows-1251.
    std::vector<Intervention> Read(const JournalFilter& filter = {});

    // For a list of any length: the ids of the rows that pass the filter, in the order asked,
    // and the rows of some of those ids, in the order given (an id no longer there is left out).
    std::vector<long long> Ids(const JournalFilter& filter, JournalOrder order = {});
    std::vector<Intervention> Rows(const std::vector<long long>& ids);
    // The printers the record names (their numbers as kept), and the local date (YYYY-MM-DD)
    // of its first row, empty when it has none.
    std::vector<std::string> Printers();
    std::string FirstDate();
    // How SQLite reads the ids of Ids (its query plan, a line a step), for the test that the
    // indexes serve them and for the benchmark.
    std::string Plan(const JournalFilter& filter, JournalOrder order = {});

    // The company's record: from here on the rows go to the server at url (a postgresql:// URL)
    // from a thread of the record's own (CompanySender), each completed row as soon as the file
    // holds it, and with it what earlier runs left unsent; no caller ever waits on the server.
    // The demonstration printer's record never sends. The notice, called from that thread, tells
    // once a problem that keeps the rows from going (not a server out of reach).
    void SetCompanyRecord(const std::string& url,
                          std::function<void(const CompanyProblem&)> notice = nullptr);
    CompanySender* Company() const { return company_.get(); }
    // Has the rows waiting now sent, waiting no longer than waitMs; false with no company's
    // record, or when the send did not end in time (the rows wait for the next run).
    bool SendWaiting(int waitMs);
    // The rows the company's record lacks (their latest values): ids, oldest first, each with its
    // mark, which every change of the row or a note on it moves on; and the mark taken off the
    // rows sent, unless the row changed since (it goes again). The rows the marks came off.
    struct UnsentMark {
        long long Id = 0;
        long long Mark = 0;
    };
    // completedOnly leaves out rows not completed (one may be under way).
    std::vector<UnsentMark> Unsent(size_t limit, bool completedOnly = false);
    int MarkSent(const std::vector<UnsentMark>& marks);
    size_t UnsentCount();

    // The check of the whole file, which an open does not make (it reads only the pages a write
    // goes through): true when the file is sound or missing; otherwise why tells what is wrong,
    // and a damaged file is set aside as an open that finds it damaged does.
    bool Check(std::string& why);

private:
    struct HeldRow {
        long long Handle = 0;
        long long Id = -1; // in the file; -1 while not written
        bool Dirty = true; // the file lacks the row or its latest values
        Intervention Row;
    };
    bool OpenForWriting(int waitMs);
    bool OpenForReading();
    // Whether the open file is damaged: the pages a write touches, or every page when whole;
    // why says what is wrong, also when the check could not be made.
    bool Damaged(bool whole, std::string& why);
    bool RegularFile();
    void ReadFailed(int code);
    JournalFilter Needed(JournalFilter filter);
    void Fail(JournalProblem::Kind kind, const std::string& detail, bool quiet = false);
    void TellPending();
    // Writes the rows held in one transaction; false, keeping them, when the file does not take them.
    bool WriteHeld(int waitMs);
    bool WriteRow(HeldRow& held, long long& id);
    // A failed step of the write: a lock only waits for the next try; anything else is told.
    void WriteFailed(int code, const std::string& detail);
    // The journal's mode and schema: an SQLite result code, or NewerSchema.
    int SetUp();
    int Migrate();
    static constexpr int NewerSchema = -1;
    void SetAside();
    void Close();
    // The wait of a row while the line waits: none more once a lock has held one back, until a
    // write goes through again.
    int LineWait() const { return lockedOut_ ? 0 : LineWaitMs; }
    // The schema a file read where it could not be brought up to date has: its columns.
    int Schema();
    bool WriteSmall(const char* sql, const std::vector<std::string>& values, std::string* why);

    std::string path_;
    sqlite3* db_ = nullptr;
    bool ready_ = false; // db_ is open for writing, its schema current
    bool newer_ = false;
    bool lockedOut_ = false;
    bool told_ = false;
    bool pending_ = false;
    bool wholeCheck_ = false;
    JournalProblem problem_;
    std::string lastFailure_;
    std::vector<HeldRow> held_;
    long long nextHandle_ = 1;
    std::function<void(const JournalProblem&)> notice_;
    ::Laptop laptop_;
    bool laptopRead_ = false;
    // Last: stopped before the connection it reads through is closed.
    std::unique_ptr<CompanySender> company_;
};

// The time now as the record writes it: UTC, and local with its offset.
std::string JournalTimeUtc();
std::string JournalTimeLocal();
// The user the program runs as.
std::string JournalUser();
