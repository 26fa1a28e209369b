/*
 * ServiceRecord follows a LinkSession's exchanges as an observer and keeps the printer's identity
 * from its replies and writes, while counting the articles deleted and programmed during an open
 * entry. JournalEntry brackets an intervention: its constructor calls BeginRow, which may first
 * send a diagnostic and then begins a journal row, and its completion calls EndRow before handing
 * the outcome to the journal. Identity reaches a row only two ways: BeginRow copies it when fresh_
 * is set, and EndRow copies it into the outcome when the entry's own exchanges gave it. fresh_ is
 * cleared when a row ends, when the link is lost and when the port changes, so a stale identity is
 * never written. ProgramRecord builds one journal and one record on its first call.
 */
#include "journal/ServiceRecord.h"

#include "base/Cp1251.h"
#include "base/Exception.h"
#include "journal/Actions.h"
#include "journal/Sha256.h"
#include "link/LinkSession.h"
#include "link/P00_fpcommand.h"
#include "link/TComPort.h"
#include "protocol/Commands.h"
#include "protocol/Replies.h"
#include "protocol/Requests.h"

#include <filesystem>
#include <string_view>
#include <unistd.h>

namespace {

// Assigns when different; tells whether it was.
bool Update(std::string& kept, std::string_view seen) {
    // An empty value never clears what is kept; it counts as no change.
    if (seen.empty() || kept == seen)
        return false;
    kept.assign(seen);
    return true;
}

// Reads the leading decimal digits and stops at the first other character: "12A" gives 12, and ""
// or "x" gives 0.
int Number(std::string_view digits) {
    int number = 0;
    for (char c : digits) {
        if (c < '0' || c > '9')
            break;
        number = number * 10 + (c - '0');
    }
    return number;
}

} // namespace

ServiceRecord::ServiceRecord(Journal& journal, LinkSession& session) : journal_(&journal), session_(session) {
    // A process may hold more than one record (a test, a tool); each is a run of its own.
    static int records = 0;
    // The run joins the UTC time, the process id and a per-process counter, so the second record
    // of process 4321 ends in "4321.2".
    run_ = JournalTimeUtc() + " " + std::to_string(::getpid()) + "." + std::to_string(++records);
    // Room enough that a reply seen again costs no allocation.
    for (std::string* text : {&port_, &ibfm_, &pib_, &firmware_, &serial_})
        text->reserve(64);
    // Registered here and removed in the destructor, so the session must outlive the record.
    session_.AddObserver(this);
}

ServiceRecord::~ServiceRecord() {
    session_.RemoveObserver(this);
}

std::string ServiceRecord::Port() const {
    // Only a TComPort has a name; any other kind of port gives an empty one.
    const auto* port = dynamic_cast<const TComPort*>(session_.Port());
    return port != nullptr ? port->Port : std::string();
}

std::string ServiceRecord::Ibfm() const {
    return Cp1251ToUtf8(ibfm_);
}

std::string ServiceRecord::Serial() const {
    return Cp1251ToUtf8(serial_);
}

void ServiceRecord::SetTechnician(const std::string& name, const std::string& licence) {
    technician_ = name;
    licence_ = licence;
}

// Called before identity is taken and before a row begins, so a changed port clears the old
// printer's values before anything new is kept.
void ServiceRecord::PortSeen() {
    const auto* port = dynamic_cast<const TComPort*>(session_.Port());
    const std::string_view name = port != nullptr ? std::string_view(port->Port) : std::string_view();
    if (name == port_)
        return;
    // Another port is another printer, as far as anyone knows.
    port_.assign(name);
    ibfm_.clear();
    pib_.clear();
    firmware_.clear();
    fresh_ = false;
    serial_.clear();
}

namespace {

// Silence, a broken reply or a failed port: results 3, 4, 5, 7.
bool IsLinkLost(const FPCommand00& record) {
    const int result = record.ResultCode();
    // A port failure text counts as a lost link whatever the result code.
    return result == FpResult::NoAnswer || result == FpResult::TooManyNaks || result == FpResult::NoLength ||
           result == FpResult::ReplyIncomplete || !record.PortFailure().empty();
}

} // namespace

void ServiceRecord::ExchangeEnded(const FPCommand00& record, long long) {
    // A refused command leaves identity and counts as they are; only a lost link makes them stale.
    if (record.ResultCode() != FpResult::Ok) {
        // Whatever answers after a silence may be another printer.
        if (IsLinkLost(record)) {
            fresh_ = false;
            lostSinceCount_ = true;
        }
        return;
    }
    const int command = record.Command();
    // Article exchanges outside an open entry are dropped entirely and never reach the identity
    // code below.
    if (open_ && command == Cmd::Articles) {
        const std::string_view data = record.DataView();
        if (data == Request::ArticleCount) {
            // The count of articles held: the first one asked in the entry, and the last.
            const int held = Number(DecodeArticleCount(record.ReplyDataView()));
            // -1 means not yet counted in this entry, so only the entry's first count becomes
            // heldFirst_.
            heldFirst_ = heldFirst_ < 0 ? held : heldFirst_;
            heldLast_ = held;
            changedSinceCount_ = 0;
            lostSinceCount_ = false;
        } else if (!data.empty() && data[0] == 'D') {
            // A deletion request is 'D' and the article number. The first deletion sets both ends
            // of the range, so deleting 5, 2 and 9 gives lowest 2, highest 9 and a count of 3.
            const int number = Number(data.substr(1));
            lowest_ = deleted_ == 0 || number < lowest_ ? number : lowest_;
            highest_ = deleted_ == 0 || number > highest_ ? number : highest_;
            ++deleted_;
            --changedSinceCount_;
        } else if (!data.empty() && data[0] == 'P') {
            ++programmed_;
            ++changedSinceCount_;
        }
        return;
    }
    // Only successful exchanges get here, so a refused write never changes the kept identity.
    if (command == Cmd::Diagnostic || command == Cmd::ReadTaxNumber ||
        command == Cmd::WriteFiscalMemoryNumber || command == Cmd::WriteTaxNumber)
        SeeIdentity(record);
}

int ServiceRecord::HeldAfter() const {
    // A count of 10 followed by three programmed articles and one deletion gives 12; with no
    // count, or a lost link since it, the result is -1.
    if (heldLast_ < 0 || lostSinceCount_)
        return -1;
    return heldLast_ + changedSinceCount_;
}

void ServiceRecord::SeeIdentity(const FPCommand00& record) {
    PortSeen();
    const std::string_view reply = record.ReplyDataView();
    const std::string_view data = record.DataView();
    switch (record.Command()) {
    case Cmd::Diagnostic: {
        const DiagnosticReply diagnostic = DecodeDiagnostic(reply);
        const std::string_view ibfm = diagnostic.Ibfm;
        // Another number is another printer: what was known of the last one is not its.
        if (!ibfm.empty() && !ibfm_.empty() && ibfm != ibfm_)
            pib_.clear();
        Update(ibfm_, ibfm);
        // The protocol names fields 0, 1 and 4 of this reply; field 2 carries the serial number on
        // printers that give one. Taken empty too, so that a printer swapped for one that gives
        // none never inherits its serial, and its rows show the one typed in F3.
        if (serial_ != diagnostic.Serial)
            serial_.assign(diagnostic.Serial);
        const std::string_view version = diagnostic.Firmware, check = diagnostic.Check;
        // Firmware is kept as "version,check", e.g. "1.2" and "AB" give "1.2,AB". It is compared
        // piece by piece against the kept text and rebuilt only when it differs; an empty version
        // leaves it unchanged.
        if (!version.empty() && (firmware_.size() != version.size() + 1 + check.size() ||
                                 std::string_view(firmware_).substr(0, version.size()) != version ||
                                 std::string_view(firmware_).substr(version.size() + 1) != check)) {
            firmware_.assign(version);
            firmware_ += ',';
            firmware_.append(check);
        }
        // Fresh only when a fiscal-memory number is known; a reply without one leaves the next row
        // without identity.
        fresh_ = !ibfm_.empty();
        break;
    }
    case Cmd::ReadTaxNumber:
        Update(pib_, DecodeTaxNumber(reply));
        break;
    case Cmd::WriteFiscalMemoryNumber:
        // A write takes its value from the request as sent, since the reply does not carry it.
        Update(ibfm_, Request::IbfmWritten(data));
        break;
    case Cmd::WriteTaxNumber:
        Update(pib_, data);
        break;
    default:
        break;
    }
    // Marks identity only while an entry is open; once set it stays set until the next BeginRow.
    seenInEntry_ |= open_;
}

void ServiceRecord::ReadIdentity() {
    // A port that cannot open fails the intervention's own first command as well; it says so.
    try {
        // The reply reaches SeeIdentity through ExchangeEnded like any other exchange; a failure
        // is dropped because the intervention's own command will report it.
        session_.Record().SendCommand(Cmd::Diagnostic, Request::DiagnosticPlain);
    } catch (const std::exception&) {
    }
}

long long ServiceRecord::BeginRow(const std::string& action, const std::string& before) {
    PortSeen();
    // The extra diagnostic is sent only when identity is stale, the journal is kept and the action
    // changes the printer.
    if (!fresh_ && journal_->Kept() && ChangesPrinter(action))
        ReadIdentity();
    Intervention row;
    row.Run = run_;
    row.User = JournalUser();
    row.Version = DANOVIK_VERSION;
    row.Port = port_;
    // An identity not read for this intervention may be another printer's: the row takes what
    // its own reads see, or stays without.
    if (fresh_) {
        row.Ibfm = Ibfm();
        row.Pib = pib_;
        row.Firmware = firmware_;
        row.Serial = Serial();
    }
    row.Technician = technician_;
    row.Licence = licence_;
    row.Action = action;
    row.Before = before;
    // Every per-entry counter starts over, so the texts below describe this entry alone.
    open_ = true;
    seenInEntry_ = false;
    deleted_ = programmed_ = lowest_ = highest_ = 0;
    heldFirst_ = heldLast_ = -1;
    changedSinceCount_ = 0;
    lostSinceCount_ = false;
    return journal_->Begin(row);
}

void ServiceRecord::EndRow(Intervention& outcome) {
    // Without the entry's own identity the outcome keeps what its row began with.
    if (seenInEntry_) {
        outcome.Ibfm = Ibfm();
        outcome.Pib = pib_;
        outcome.Firmware = firmware_;
        outcome.Serial = Serial();
    }
    open_ = false;
    // Cleared so that the next intervention that changes the printer reads the identity again.
    fresh_ = false;
}

JournalEntry::JournalEntry(ServiceRecord* record, const std::string& action, const std::string& before)
    : record_(record), exceptions_(std::uncaught_exceptions()) {
    if (record_ != nullptr)
        id_ = record_->BeginRow(action, before);
}

JournalEntry::~JournalEntry() {
    if (completed_)
        return;
    // Every path of an intervention says how it ended; one that did not was cut short.
    if (std::uncaught_exceptions() > exceptions_)
        outcome_.Outcome = "Prekinuto greskom";
    else
        outcome_.Outcome = "Prekinuto";
    Complete();
}

void JournalEntry::SetFile(const std::string& path) {
    std::error_code error;
    // The error_code overload does not throw; on failure the path is kept as given.
    const auto full = std::filesystem::absolute(path, error);
    outcome_.FilePath = full.empty() ? path : full.lexically_normal().string();
    long long size = -1;
    std::string sha;
    // When the file cannot be read its size and digest stay unset.
    if (HashFile(path, size, sha)) {
        outcome_.FileSize = size;
        outcome_.FileSha256 = sha;
    }
}

void JournalEntry::Succeeded() {
    // "0" is the success text that VisitOf compares against.
    outcome_.Outcome = "0";
    Complete();
}

void JournalEntry::Failed(const std::string& text) {
    outcome_.Outcome = text.empty() ? "Neuspesno" : text;
    Complete();
}

void JournalEntry::OutcomeOf(FPCommand00& record) {
    if (record.ResultCode() == FpResult::Ok)
        Succeeded();
    else
        Failed(record.PortFailure().empty() ? record.ErrorText() : record.PortFailure());
}

void JournalEntry::Complete() {
    // The first outcome wins: later Succeeded, Failed or the destructor write nothing more.
    if (completed_)
        return;
    completed_ = true;
    if (record_ == nullptr)
        return;
    // EndRow runs first so that the outcome carries the identity before the journal completes the
    // row.
    record_->EndRow(outcome_);
    record_->Entries().Complete(id_, outcome_);
}

std::string DeletedArticlesText(const ServiceRecord* record) {
    if (record == nullptr)
        return {};
    std::string text;
    // The held counts appear only when the printer was asked in the entry; "nepoznato" stands for
    // an after count that is not known.
    if (record->HeldBefore() >= 0)
        text = "bilo artikala: " + std::to_string(record->HeldBefore()) + ", ostalo: " +
               (record->HeldAfter() >= 0 ? std::to_string(record->HeldAfter()) : std::string("nepoznato")) +
               "; ";
    text += "brisanja: " + std::to_string(record->Deleted());
    if (record->Deleted() > 0)
        text += " (brojevi od " + std::to_string(record->LowestDeleted()) + " do " +
                std::to_string(record->HighestDeleted()) + ")";
    return text;
}

std::string FilledArticlesText(const ServiceRecord* record, int first, int last, int refused) {
    std::string text = "od " + std::to_string(first) + " do " + std::to_string(last);
    if (record != nullptr)
        text += ", upisano artikala: " + std::to_string(record->Programmed());
    if (refused > 0)
        text += ", odbijeno: " + std::to_string(refused);
    return text;
}

const char* CommandAction(int command, std::string_view data) {
    // Reads are never interventions, whatever the command; this is checked before the switch.
    if (ClassOf(command, data) == OperationClass::Reads)
        return nullptr;
    switch (command) {
    case Cmd::WriteFiscalMemoryNumber:
    case Cmd::ConfirmFiscalMemoryNumber:
        return JournalAction::Ibfm;
    case Cmd::WriteTaxNumber:
        return JournalAction::Pib;
    case Cmd::SetDateTime:
        return JournalAction::Clock;
    case Cmd::HeaderLine:
        return JournalAction::Headers;
    case Cmd::TaxGroups:
        return JournalAction::TaxRates;
    case Cmd::Fiscalize:
        return JournalAction::Fiscalization;
    case Cmd::DailyReport: // the interim report records nothing
        // Only the permanent daily closing is an intervention.
        return ClassOf(command, data) == OperationClass::Permanent ? JournalAction::DailyReport : nullptr;
    case Cmd::PeriodicReport:
        return JournalAction::PeriodicReport;
    case Cmd::DisplayUpperLine:
    case Cmd::DisplayLowerLine:
        return JournalAction::Display;
    default:
        return nullptr;
    }
}

namespace {
// A function-local static exists at its first use whatever the order of static initialisation.
std::string& ProgramRecordPath() {
    static std::string path;
    return path;
}
} // namespace

void SetProgramRecordPath(std::string path) {
    ProgramRecordPath() = std::move(path);
}

ServiceRecord& ProgramRecord() {
    // The path is read only at the first call; setting it later does not move this journal.
    static Journal journal(ProgramRecordPath().empty() ? Journal::DefaultPath() : ProgramRecordPath());
    static ServiceRecord record(journal, ProgramLink());
    return record;
}
