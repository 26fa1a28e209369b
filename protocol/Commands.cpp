/*
 * A fixed table of the printer's commands, each with its number, a name, a label for display, its
 * titles (empty for some) and the forms its data takes, each form marked with the class that data
 * gives the command. Lookups by number walk the table in order. ClassOf and PermanentRecordOf
 * judge a command together with its data. PermanentRecordOf is asked first, so any data that
 * writes a permanent record outranks the read or change class the command would otherwise have.
 */
#include "protocol/Commands.h"

#include <algorithm>

namespace {

using enum OperationClass;

// Most commands have one form of data and one title; these name them once.
constexpr CommandVariant ReadsAny[] = {{"", "", Reads}};
// Each variant pairs a description of the data, example data, and the class that data gives the
// command. An empty description and example stand for a command sent without data.
constexpr CommandVariant ChangesAny[] = {{"", "", Changes}};
constexpr CommandVariant DisplayText[] = {{"<text>", "Dobar dan", Changes}};
// The two forms split on the first character, as ClassOf does: "I3" reads a header line, "3Hvala"
// writes one.
constexpr CommandVariant HeaderLineForms[] = {{"I<k>", "I3", Reads}, {"<k><text>", "3Hvala", Changes}};
constexpr CommandVariant FeedForms[] = {{"<lines>,<1 receipt|2 journal>", "1,1", Changes}};
constexpr CommandVariant DrawerForms[] = {{"<ms>", "50", Changes}};
constexpr CommandVariant ClockForms[] = {{"dd-mm-yy hh:nn:ss", "24-03-26 10:15:00", Changes}};
// Only option "2" leaves the day open. Any other data, the empty string included, is a daily
// closing, matching PermanentRecordOf.
constexpr CommandVariant DailyReportForms[] = {
    {"2 (X report)", "2", Changes}, {"0A or any other option (Z, daily closing)", "0A", Permanent}};
constexpr CommandVariant PeriodicForms[] = {{"<from DDMMYY>,<to DDMMYY>", "010126,310126", Changes}};
// Empty data only reads the mask. Any data at all makes the command a permanent record of tax
// rates, so ClassOf and PermanentRecordOf both treat it as permanent.
constexpr CommandVariant TaxGroupForms[] = {
    {"empty (read the mask)", "", Reads},
    {"02,<mask>,<rates> (write groups and rates)", "02,111111111,20", Permanent}};
constexpr CommandVariant DiagnosticForms[] = {{"empty or 1", "1", Reads}};
constexpr CommandVariant IbfmForms[] = {{"8,<prefix><digits>", "8,AB123456", Permanent}};
constexpr CommandVariant ConfirmIbfmForms[] = {{"00000000", "00000000", Permanent}};
constexpr CommandVariant FiscalizeForms[] = {{"<fiscal-memory number>", "AB123456", Permanent}};
constexpr CommandVariant TaxNumberForms[] = {{"<9 digits>", "123456789", Changes}};
constexpr CommandVariant ReceiptStatusForms[] = {{"T", "T", Reads}};
// The read forms are the ones ReadsArticles accepts; every other form, such as "D12" or "P…",
// changes the printer.
constexpr CommandVariant ArticleForms[] = {
    {"I, F, N, R<n> (count, first, next, read)", "R12", Reads},
    {"P<group><n>,<price>,<name> or D<n> (program, delete)", "D12", Changes}};
constexpr CommandVariant SoldForms[] = {{"<option>", "1", Changes}};
constexpr CommandVariant FiscalMemoryForms[] = {{"<address hex>,<count>", "00040,64", Reads}};
constexpr CommandVariant OpenReceiptForms[] = {{"<operator>;<password>,<till>", "1;7394,1", Changes}};
constexpr CommandVariant SaleForms[] = {{"S<n> or S-<n> (sell one piece, take it back)", "S1", Changes}};

constexpr const char* DisplayLowerTitles[] = {Title::DisplayLowerLine};
constexpr const char* DisplayUpperTitles[] = {Title::DisplayUpperLine};
constexpr const char* CloseNonFiscalTitles[] = {Title::CloseNonFiscalReceipt};
constexpr const char* FeedTitles[] = {Title::FeedReceiptPaper, Title::FeedJournalPaper};
constexpr const char* CutTitles[] = {Title::CutPaper};
constexpr const char* OpenReceiptTitles[] = {Title::OpenFiscalReceipt};
constexpr const char* CloseReceiptTitles[] = {Title::CloseFiscalReceipt};
constexpr const char* ReadDateTimeTitles[] = {Title::ReadDateTime};
constexpr const char* DailyReportTitles[] = {Title::CloseDay, Title::DailyReport};
constexpr const char* PrintDiagnosticsTitles[] = {Title::PrintDiagnostics};
constexpr const char* ReceiptStatusTitles[] = {Title::ReceiptStatus};
constexpr const char* PeriodicTitles[] = {Title::PeriodicReport};
constexpr const char* TaxGroupsTitles[] = {Title::TaxGroups};
constexpr const char* DiagnosticTitles[] = {Title::Diagnostic};
constexpr const char* ReadTaxNumberTitles[] = {Title::ReadTaxNumber};
constexpr const char* ReceiptInfoTitles[] = {Title::ReceiptInfo};
constexpr const char* DrawerTitles[] = {Title::OpenDrawer};
constexpr const char* ArticleTitles[] = {Title::ChangeArticle, Title::ArticleInfo};
constexpr const char* SoldTitles[] = {Title::ArticlesSold};

// Commands without a title are sent only where their result is looked at by the caller.
const CommandInfo Commands[] = {
    {Cmd::DisplayLowerLine, "DisplayLowerLine", "Display dole", DisplayLowerTitles, DisplayText},
    {Cmd::CloseNonFiscalReceipt, "CloseNonFiscalReceipt", "Zatvaranje nefiskalnog racuna",
     CloseNonFiscalTitles, ChangesAny},
    {Cmd::HeaderLine, "HeaderLine", "Linija zaglavlja", {}, HeaderLineForms},
    {Cmd::FeedPaper, "FeedPaper", "Pomeranje papira", FeedTitles, FeedForms},
    {Cmd::CutPaper, "CutPaper", "Secenje papira", CutTitles, ChangesAny},
    {Cmd::DisplayUpperLine, "DisplayUpperLine", "Display gore", DisplayUpperTitles, DisplayText},
    {Cmd::OpenFiscalReceipt, "OpenFiscalReceipt", "Otvaranje racuna", OpenReceiptTitles, OpenReceiptForms},
    {Cmd::SellArticle, "SellArticle", "Prodaja artikla", {}, SaleForms},
    {Cmd::Payment, "Payment", "Placanje", {}, ChangesAny},
    {Cmd::CloseFiscalReceipt, "CloseFiscalReceipt", "Zatvaranje racuna", CloseReceiptTitles, ChangesAny},
    {Cmd::SetDateTime, "SetDateTime", "Upis datuma i vremena", {}, ClockForms},
    {Cmd::ReadDateTime, "ReadDateTime", "Citanje datuma i vremena", ReadDateTimeTitles, ReadsAny},
    {Cmd::DailyReportsMade, "DailyReportsMade", "Broj dnevnih izvestaja", {}, ReadsAny},
    {Cmd::DailyReportsLeft, "DailyReportsLeft", "Preostali dnevni izvestaji", {}, ReadsAny},
    {Cmd::DailyReport, "DailyReport", "Dnevni izvestaj", DailyReportTitles, DailyReportForms},
    {Cmd::PrintDiagnostics, "PrintDiagnostics", "Diagnostika stampaca", PrintDiagnosticsTitles, ChangesAny},
    {Cmd::Fiscalize, "Fiscalize", "Fiskalizacija", {}, FiscalizeForms},
    {Cmd::ReadStatus, "ReadStatus", "Citanje statusa", {}, ReadsAny},
    {Cmd::ReceiptStatus, "ReceiptStatus", "Status racuna", ReceiptStatusTitles, ReceiptStatusForms},
    {Cmd::PeriodicReport, "PeriodicReport", "Periodican izvestaj", PeriodicTitles, PeriodicForms},
    {Cmd::TaxGroups, "TaxGroups", "Poreske grupe", TaxGroupsTitles, TaxGroupForms},
    {Cmd::Diagnostic, "Diagnostic", "Diagnosticki podaci", DiagnosticTitles, DiagnosticForms},
    {Cmd::WriteFiscalMemoryNumber, "WriteFiscalMemoryNumber", "Upis IBFM", {}, IbfmForms},
    {Cmd::ConfirmFiscalMemoryNumber, "ConfirmFiscalMemoryNumber", "Potvrda IBFM", {}, ConfirmIbfmForms},
    {Cmd::ReadTaxRates, "ReadTaxRates", "Citanje poreskih stopa", {}, ReadsAny},
    {Cmd::WriteTaxNumber, "WriteTaxNumber", "Upis PIB", {}, TaxNumberForms},
    {Cmd::ReadTaxNumber, "ReadTaxNumber", "Citanje PIB", ReadTaxNumberTitles, ReadsAny},
    {Cmd::ReceiptInfo, "ReceiptInfo", "Podaci o racunu", ReceiptInfoTitles, ReadsAny},
    {Cmd::OpenDrawer, "OpenDrawer", "Otvaranje fioke", DrawerTitles, DrawerForms},
    {Cmd::Articles, "Articles", "Artikli", ArticleTitles, ArticleForms},
    {Cmd::ArticlesSold, "ArticlesSold", "Artikli prodati u danu", SoldTitles, SoldForms},
    {Cmd::ReadFiscalMemory, "ReadFiscalMemory", "Citanje fiskalne memorije", {}, FiscalMemoryForms},
};

// "I", "F" and "N" count only when they stand alone, while "R" counts with anything after it.
// "R12" reads, but "I3", "D12" and the empty string fall to Changes.
bool ReadsArticles(std::string_view data) {
    return data == "I" || data == "F" || data == "N" || (!data.empty() && data[0] == 'R');
}

} // namespace

// A value outside the three named classes gets "changes", the same word as Changes itself.
const char* ClassWord(OperationClass kind) {
    switch (kind) {
    case Reads:
        return "reads";
    case Changes:
        return "changes";
    case Permanent:
        return "permanent";
    }
    return "changes";
}

// The span covers the static table in its declared order and stays valid for the whole run.
std::span<const CommandInfo> AllCommands() {
    return Commands;
}

// The search is linear and returns the first entry with that number. The pointer aims into the
// static table, and nullptr means the number is not in it.
const CommandInfo* FindCommand(int command) {
    const auto found = std::find_if(std::begin(Commands), std::end(Commands),
                                    [command](const CommandInfo& info) { return info.Number == command; });
    return found == std::end(Commands) ? nullptr : found;
}

// An unknown number gives nullptr, not an empty string, so callers must check before printing it.
const char* CommandName(int command) {
    const CommandInfo* info = FindCommand(command);
    return info != nullptr ? info->Name : nullptr;
}

// Each command is classed together with its data. TaxGroups with "02,111111111,20" returns
// Permanent here, while with empty data it falls to the switch and returns Reads. DailyReport "2"
// is not permanent and ends in the default case as Changes.
OperationClass ClassOf(int command, std::string_view data) {
    if (PermanentRecordOf(command, data) != PermanentRecord::None)
        return Permanent;
    switch (command) {
    case Cmd::ReadDateTime:
    case Cmd::DailyReportsMade:
    case Cmd::DailyReportsLeft:
    case Cmd::ReadStatus:
    case Cmd::ReceiptStatus:
    case Cmd::Diagnostic:
    case Cmd::ReadTaxRates:
    case Cmd::ReadTaxNumber:
    case Cmd::ReceiptInfo:
    case Cmd::ReadFiscalMemory:
    case Cmd::TaxGroups: // with data it is a permanent record, above
        return Reads;
    case Cmd::HeaderLine:
        // Empty data is not a read: only a leading 'I' makes one, so "I3" reads and "" or "3Hvala"
        // change.
        return !data.empty() && data[0] == 'I' ? Reads : Changes;
    case Cmd::Articles:
        return ReadsArticles(data) ? Reads : Changes;
    default:
        return Changes;
    }
}

// The fiscal-memory-number and fiscalization commands are permanent whatever their data. TaxGroups
// and DailyReport depend on the data they carry.
PermanentRecord PermanentRecordOf(int command, std::string_view data) {
    switch (command) {
    case Cmd::WriteFiscalMemoryNumber:
    case Cmd::ConfirmFiscalMemoryNumber:
        return PermanentRecord::FiscalMemoryNumber;
    case Cmd::TaxGroups:
        return data.empty() ? PermanentRecord::None : PermanentRecord::TaxRates;
    case Cmd::Fiscalize:
        return PermanentRecord::Fiscalization;
    // Traced through the test below: "2" and "2X" give None, while "0A", "1" and the empty string
    // give DailyClosing.
    case Cmd::DailyReport:
        // An option the program never sends may still close the day on the printer.
        return !data.empty() && data[0] == '2' ? PermanentRecord::None : PermanentRecord::DailyClosing;
    default:
        return PermanentRecord::None;
    }
}
