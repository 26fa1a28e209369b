#pragma once

#include "journal/Journal.h"
#include "link/LinkObserver.h"

#include <exception>
#include <string>
#include <string_view>

class LinkSession;

// The record of one session's printer: the journal, the run, and the identity of the printer
// as the replies of command 90 (fiscal-memory number, firmware), 99 (tax number) and the writes
// of 91 and 98 give it. A row names the printer the identity was read from for its own
// intervention: before the first command of one that changes the printer, the record reads 90
// unless it was read since the last intervention ended (the only frame the record adds); a row
// that only reads into a file takes what its own reads see. The identity goes stale when an
// intervention ends, when the link is lost (another printer may answer next) and with another
// port. While an entry is open it counts the articles deleted and programmed, for the rows of
// delete all and the fill.
class ServiceRecord : public LinkObserver {
public:
    ServiceRecord(Journal& journal, LinkSession& session);
    ~ServiceRecord() override;
    ServiceRecord(const ServiceRecord&) = delete;
    ServiceRecord& operator=(const ServiceRecord&) = delete;

    Journal& Entries() { return *journal_; }
    // Keeps the rows in another journal from here on (a test's).
    void SetJournal(Journal& journal) { journal_ = &journal; }
    const std::string& Run() const { return run_; }
    // The name of the session's port; empty for a port that has none (a test's).
    std::string Port() const;
    // The identity as seen so far, UTF-8; empty while not known.
    std::string Ibfm() const;
    const std::string& Pib() const { return pib_; }
    const std::string& Firmware() const { return firmware_; }
    // The serial number, where the diagnostic reply carries one (its field 2), UTF-8; empty while
    // not known.
    std::string Serial() const;

    // Who does the work: on every row begun from here on.
    void SetTechnician(const std::string& name, const std::string& licence);
    const std::string& TechnicianName() const { return technician_; }
    const std::string& TechnicianLicence() const { return licence_; }

    void ExchangeEnded(const FPCommand00& record, long long us) override;

    // Entry bookkeeping, for JournalEntry: the row begun (its journal handle), and the identity
    // the entry itself saw, for its completion.
    long long BeginRow(const std::string& action, const std::string& before);
    void EndRow(Intervention& outcome);
    int Deleted() const { return deleted_; }
    int Programmed() const { return programmed_; }
    int LowestDeleted() const { return lowest_; }
    int HighestDeleted() const { return highest_; }
    // The articles the printer said it held when first asked in the entry; -1 when it was not
    // asked. And those it holds now, as the entry's exchanges since the last count tell: -1 when
    // not known (not asked, or the link was lost after the count).
    int HeldBefore() const { return heldFirst_; }
    int HeldAfter() const;

private:
    void SeeIdentity(const FPCommand00& record);
    void PortSeen();
    void ReadIdentity();

    Journal* journal_;
    LinkSession& session_;
    std::string run_;
    std::string port_;
    std::string ibfm_; // as the printer holds it, in its code page
    std::string pib_;
    std::string firmware_;
    bool fresh_ = false;       // read since the last intervention ended, the link kept
    bool seenInEntry_ = false; // the open entry's own exchanges gave identity
    std::string serial_;       // as the printer holds it, in its code page
    std::string technician_;
    std::string licence_;
    bool open_ = false;
    int deleted_ = 0, programmed_ = 0, lowest_ = 0, highest_ = 0;
    int heldFirst_ = -1, heldLast_ = -1;
    int changedSinceCount_ = 0; // articles added less those deleted since the last count
    bool lostSinceCount_ = false;
};

// One intervention, as a scope: the row is made before the first command goes out (written at
// once, or held by the journal while the file does not take it), and completed with the outcome; a row that
// leaves without one (an exception passing through) is completed with the failure text. With no record
// (nullptr) it does nothing. A journal that fails never stops the caller.
class JournalEntry {
public:
    JournalEntry(ServiceRecord* record, const std::string& action, const std::string& before = {});
    ~JournalEntry();
    JournalEntry(const JournalEntry&) = delete;
    JournalEntry& operator=(const JournalEntry&) = delete;

    ServiceRecord* Record() const { return record_; }
    void SetAfter(const std::string& after) { outcome_.After = after; }
    // The file the intervention wrote: its full path, size and SHA-256 as they are now.
    void SetFile(const std::string& path);
    void Succeeded();
    void Failed(const std::string& text);
    // 0 when the exchange succeeded, otherwise its failure text.
    void OutcomeOf(FPCommand00& record);
    bool Completed() const { return completed_; }

    // Runs body; an exception that leaves it completes the row with its text and goes on.
    template <class Body> void Run(Body body) {
        try {
            body();
        } catch (const std::exception& e) {
            Failed(e.what());
            throw;
        }
    }

private:
    void Complete();
    ServiceRecord* record_;
    long long id_ = -1;
    int exceptions_;
    bool completed_ = false;
    Intervention outcome_;
};

// The values after delete all and the fill: the articles held before and after ("nepoznato"
// when the link was lost after the last count), and the count
// and the range of the deletions or the articles programmed while the entry was open.
std::string DeletedArticlesText(const ServiceRecord* record);
std::string FilledArticlesText(const ServiceRecord* record, int first, int last, int refused);

// The intervention a single command is (sent by hand, from danovik-cmd), or nullptr for one that
// only reads or tests: the writes of the number, the tax number, the clock, a header line and the
// tax rates, the fiscalization, the daily closing, the periodic report and the display's text.
const char* CommandAction(int command, std::string_view data);

// The record of the program's session, ProgramLink(), into Journal::DefaultPath() (or the path
// set before); made on the first call, which must come before any exchange the record is to see.
ServiceRecord& ProgramRecord();
// Where ProgramRecord keeps its rows; only before its first call (the demonstration printer's
// record is a file of its own).
void SetProgramRecordPath(std::string path);
