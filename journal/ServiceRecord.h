#pragma once

#include "journal/Journal.h"
#include "link/LinkObserver.h"

#include <exception>
#include <string>
#include <string_view>

class LinkSession;

// The record of one session's printer: the journal, the run, and the identity of the printer
// as the replies the session receives anyway give it (no exchange of its own). It watches the
// ended exchanges of command 90 (fiscal-memory number, firmware), 99 (tax number) and the
// writes of 91 and 98 (the row of the write belongs to the printer as it now is); rows begun on this port in
// this run before the identity was seen are given it as soon as it is. While an entry is open it counts the
// articles deleted and programmed, for the rows of delete all and the fill.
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

    // Entry bookkeeping, for JournalEntry.
    long long BeginRow(const std::string& action, const std::string& before);
    void EndRow() { open_ = false; }
    int Deleted() const { return deleted_; }
    int Programmed() const { return programmed_; }
    int LowestDeleted() const { return lowest_; }
    int HighestDeleted() const { return highest_; }
    // The articles the printer said it held when first asked in the entry, and when last asked;
    // -1 when it was not asked.
    int HeldBefore() const { return heldFirst_; }
    int HeldAfter() const { return heldLast_; }

private:
    void SeeIdentity(const FPCommand00& record);
    void PortSeen();

    Journal* journal_;
    LinkSession& session_;
    std::string run_;
    std::string port_;
    std::string ibfm_; // as the printer holds it, in its code page
    std::string pib_;
    std::string firmware_;
    std::string serial_; // as the printer holds it, in its code page
    std::string technician_;
    std::string licence_;
    bool unknownRows_ = false;
    bool open_ = false;
    long long row_ = -1; // the row of the entry open
    int deleted_ = 0, programmed_ = 0, lowest_ = 0, highest_ = 0;
    int heldFirst_ = -1, heldLast_ = -1;
};

// One intervention, as a scope: the row is written (in a transaction) when it is made, before
// the first command goes out, and completed with the outcome; a row that leaves without one
// (an exception passing through) is completed with the failure text. With no record (nullptr)
// it does nothing. A journal that fails never stops the caller.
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

// The values after delete all and the fill: the articles held before and after, and the count
// and the range of the deletions or the articles programmed while the entry was open.
std::string DeletedArticlesText(const ServiceRecord* record);
std::string FilledArticlesText(const ServiceRecord* record, int first, int last, int refused);

// The intervention a single command is (sent by hand, from danovik-cmd), or nullptr for one that
// only reads or tests: the writes of the number, the tax number, the clock, a header line and the
// tax rates, the fiscalization, the daily closing, the periodic report and the display's text.
const char* CommandAction(int command, std::string_view data);

// The record of the program's session, ProgramLink(), into Journal::DefaultPath(); made on the
// first call, which must come before any exchange the record is to see.
ServiceRecord& ProgramRecord();
