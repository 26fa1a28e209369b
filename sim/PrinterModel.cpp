/*
 * Turns one command number and its data into reply data and status flags. Execute looks the number
 * up in a static table of member-function handlers and decides whether the handler may run at all:
 * an unknown number, a refusal forced by Conditions, or a writing command while paper is out all
 * skip it. The status is then rebuilt from the state, so it reflects whatever the handler changed.
 * A refusal adds its own bit, sets the general error bit and drops the data. The printer's clock
 * is the injected host clock plus an offset kept in the state.
 */
#include "sim/PrinterModel.h"

#include <algorithm>

namespace sim {

namespace {

std::time_t SystemTime() {
    return std::time(nullptr);
}

} // namespace

// An empty HostClock falls back to the system's time, so the clock call in PrinterTime always has
// a target.
PrinterModel::PrinterModel(HostClock hostClock)
    : hostClock_(hostClock ? std::move(hostClock) : HostClock(SystemTime)) {}

// Linear search over the fixed table; the pointer returned points into static storage and stays
// valid. Numbers not listed give nullptr, which Execute reports as an unknown command.
const PrinterModel::Command* PrinterModel::Find(int command) {
    static const Command commands[] = {
        {35, &PrinterModel::DisplayLower},     {39, &PrinterModel::CloseNonFiscal},
        {43, &PrinterModel::WriteHeaderLine},  {44, &PrinterModel::FeedPaper},
        {45, &PrinterModel::CutPaper},         {47, &PrinterModel::DisplayUpper},
        {48, &PrinterModel::OpenReceipt},      {52, &PrinterModel::Sell},
        {53, &PrinterModel::TotalAndPay},      {56, &PrinterModel::CloseReceipt},
        {61, &PrinterModel::SetClock},         {62, &PrinterModel::ReadClock},
        {64, &PrinterModel::DailyReportsMade}, {68, &PrinterModel::DailyReportsLeft},
        {69, &PrinterModel::DayReport},        {71, &PrinterModel::PrintDiagnostics},
        {72, &PrinterModel::Fiscalize},        {74, &PrinterModel::ReadStatus},
        {76, &PrinterModel::ReceiptStatus},    {79, &PrinterModel::PeriodicReport},
        {83, &PrinterModel::TaxGroups},        {90, &PrinterModel::Diagnostics},
        {91, &PrinterModel::WriteIbfm},        {92, &PrinterModel::ConfirmIbfm},
        {97, &PrinterModel::ReadRates},        {98, &PrinterModel::WritePib},
        {99, &PrinterModel::ReadPib},          {103, &PrinterModel::ReceiptInfo},
        {106, &PrinterModel::OpenDrawer},      {107, &PrinterModel::Articles},
        {111, &PrinterModel::ArticlesSold},    {116, &PrinterModel::ReadFiscalMemory},
    };
    const auto found = std::find_if(std::begin(commands), std::end(commands),
                                    [command](const Command& c) { return c.Number == command; });
    return found == std::end(commands) ? nullptr : found;
}

// Without paper only reading commands run. The host repeats a command answered with
// "no paper" once the paper is back, so nothing else may have run the first time.
bool PrinterModel::OnlyReads(int command, std::string_view data) {
    // Some commands count as reads only for certain data. For example, 43 with data "I..." reads,
    // 83 reads only with empty data, and 107 reads for exactly "I", "F" or "N", or for any data
    // starting with 'R'.
    switch (command) {
    case 62:
    case 64:
    case 68:
    case 74:
    case 76:
    case 90:
    case 97:
    case 99:
    case 103:
    case 116:
        return true;
    case 43:
        return !data.empty() && data[0] == 'I';
    case 83:
        return data.empty();
    case 107:
        return data == "I" || data == "F" || data == "N" || (!data.empty() && data[0] == 'R');
    default:
        return false;
    }
}

bool PrinterModel::Knows(int command) {
    return Find(command) != nullptr;
}

Reply PrinterModel::Execute(int command, std::string_view data, const Conditions& conditions) {
    // Taken before the handler runs, so the paper sensors for this one command decide whether a
    // writing command may run.
    const StatusFlags before = CurrentStatus(conditions);
    const Command* entry = Find(command);
    // The outcome starts with no data and no refusal. When paper is out and the command writes, it
    // stays that way: the reply carries only the status, whose NoPaper bit tells the host to
    // repeat the command later.
    Outcome outcome;
    if (!entry)
        outcome.Refused = Refusal::UnknownCommand;
    else if (conditions.Refused)
        outcome = NotAllowed();
    else if (OnlyReads(command, data) || !before.Test(status::NoPaper))
        outcome = (this->*entry->Run)(data);

    // Built after the handler, so a receipt it opened or closed already shows in the flags.
    Reply reply{std::move(outcome.Data), CurrentStatus(conditions)};
    switch (outcome.Refused) {
    case Refusal::None:
        return reply;
    case Refusal::Syntax:
        reply.Status.Set(status::SyntaxError);
        break;
    case Refusal::NotAllowed:
        reply.Status.Set(status::NotAllowed);
        break;
    case Refusal::UnknownCommand:
        reply.Status.Set(status::InvalidCommand);
        break;
    }
    // Every refusal also sets the general error bit and clears the data, so partial data from a
    // refusing handler is never sent.
    reply.Status.Set(status::GeneralError);
    reply.Data.clear();
    return reply;
}

StatusFlags PrinterModel::CurrentStatus(const Conditions& conditions) const {
    StatusFlags flags;
    // A roll is out when either the one-command sensor or the stored state says so.
    const bool receiptOut = conditions.ReceiptPaperOut || !state_.ReceiptPaper;
    const bool journalOut = conditions.JournalPaperOut || !state_.JournalPaper;
    if (!state_.ClockSet)
        flags.Set(status::ClockNotSet);
    if (!state_.DisplayConnected)
        flags.Set(status::DisplayNotConnected);
    // "No paper" stands for either roll; the journal flag says which one it is.
    if (receiptOut || journalOut)
        flags.Set(status::NoPaper);
    if (journalOut)
        flags.Set(status::NoJournalPaper);
    if (state_.Receipt.Open)
        flags.Set(status::FiscalReceiptOpen);
    if (state_.NonFiscalOpen)
        flags.Set(status::NonFiscalReceiptOpen);
    // Example: 49 free records set only MemoryNearlyFull; 0 free records set both bits.
    const std::size_t left = state_.Memory.FreeRecords();
    if (left < 50)
        flags.Set(status::MemoryNearlyFull);
    if (left == 0)
        flags.Set(status::MemoryFull);
    if (state_.Fiscalized)
        flags.Set(status::Fiscalized);
    // Any '1' in the mask counts; the default "111000000" sets this flag.
    if (state_.GroupMask.find('1') != std::string::npos)
        flags.Set(status::TaxesProgrammed);
    // A number written by 91 does not count until 92 confirms it.
    if (!state_.Ibfm.empty() && !state_.IbfmPending)
        flags.Set(status::IbfmProgrammed);
    return flags;
}

std::tm PrinterModel::PrinterTime() const {
    // Example: an offset of 3600 puts the printer's local time one hour ahead of the host's.
    const std::time_t now = hostClock_() + state_.ClockOffset;
    std::tm when{};
    localtime_r(&now, &when);
    return when;
}

bool PrinterModel::GroupLetterEnabled(std::uint8_t letter) const {
    // The letter's position in TaxGroupLetters indexes GroupMask. A byte not in the table, or a
    // mask too short for that position, gives false.
    const auto found = std::find(TaxGroupLetters.begin(), TaxGroupLetters.end(), letter);
    if (found == TaxGroupLetters.end())
        return false;
    const auto group = static_cast<std::size_t>(found - TaxGroupLetters.begin());
    return group < state_.GroupMask.size() && state_.GroupMask[group] == '1';
}

} // namespace sim
