/*
 * Maps the printer's command numbers to the names a trace or record shows, and tells which
 * permanent fiscal-memory record a command with given data would add, so callers can ask before
 * sending it.
 */
#include "link/CommandTable.h"

// The switch has one case per constant in Cmd, so every number the program sends has a name.
const char* CommandName(int command) {
    switch (command) {
    case Cmd::DisplayLowerLine:
        return "Display dole";
    case Cmd::CloseNonFiscalReceipt:
        return "Zatvaranje nefiskalnog racuna";
    case Cmd::HeaderLine:
        return "Linija zaglavlja";
    case Cmd::FeedPaper:
        return "Pomeranje papira";
    case Cmd::CutPaper:
        return "Secenje papira";
    case Cmd::DisplayUpperLine:
        return "Display gore";
    case Cmd::OpenFiscalReceipt:
        return "Otvaranje racuna";
    case Cmd::SellArticle:
        return "Prodaja artikla";
    case Cmd::Payment:
        return "Placanje";
    case Cmd::CloseFiscalReceipt:
        return "Zatvaranje racuna";
    case Cmd::SetDateTime:
        return "Upis datuma i vremena";
    case Cmd::ReadDateTime:
        return "Citanje datuma i vremena";
    case Cmd::DailyReportsMade:
        return "Broj dnevnih izvestaja";
    case Cmd::DailyReportsLeft:
        return "Preostali dnevni izvestaji";
    case Cmd::DailyReport:
        return "Dnevni izvestaj";
    case Cmd::PrintDiagnostics:
        return "Diagnostika stampaca";
    case Cmd::Fiscalize:
        return "Fiskalizacija";
    case Cmd::ReadStatus:
        return "Citanje statusa";
    case Cmd::ReceiptStatus:
        return "Status racuna";
    case Cmd::PeriodicReport:
        return "Periodican izvestaj";
    case Cmd::TaxGroups:
        return "Poreske grupe";
    case Cmd::Diagnostic:
        return "Diagnosticki podaci";
    case Cmd::WriteFiscalMemoryNumber:
        return "Upis IBFM";
    case Cmd::ConfirmFiscalMemoryNumber:
        return "Potvrda IBFM";
    case Cmd::ReadTaxRates:
        return "Citanje poreskih stopa";
    case Cmd::WriteTaxNumber:
        return "Upis PIB";
    case Cmd::ReadTaxNumber:
        return "Citanje PIB";
    case Cmd::ReceiptInfo:
        return "Podaci o racunu";
    case Cmd::OpenDrawer:
        return "Otvaranje fioke";
    case Cmd::Articles:
        return "Artikli";
    case Cmd::ArticlesSold:
        return "Artikli prodati u danu";
    case Cmd::ReadFiscalMemory:
        return "Citanje fiskalne memorije";
    // Any other number, such as 36 between two commands, gives nullptr, which a caller must check
    // before printing.
    default:
        return nullptr;
    }
}

PermanentRecord PermanentRecordOf(int command, std::string_view data) {
    switch (command) {
    // Writing and confirming the number both count as the same kind of record, so both are asked
    // about.
    case Cmd::WriteFiscalMemoryNumber:
    case Cmd::ConfirmFiscalMemoryNumber:
        return PermanentRecord::FiscalMemoryNumber;
    case Cmd::TaxGroups:
        // The same command without data only reads the groups mask and records nothing.
        return data.empty() ? PermanentRecord::None : PermanentRecord::TaxRates;
    case Cmd::Fiscalize:
        return PermanentRecord::Fiscalization;
    case Cmd::DailyReport:
        // An option the program never sends may still close the day on the printer.
        return !data.empty() && data[0] == '2' ? PermanentRecord::None : PermanentRecord::DailyClosing;
    default:
        return PermanentRecord::None;
    }
}
