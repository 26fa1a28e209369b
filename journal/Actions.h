#pragma once

#include <string_view>

// What the record calls each intervention, the same from the windows and from danovik-cmd, so
// that one printer's record reads as one list whichever tool did the work.
namespace JournalAction {
inline constexpr char Ibfm[] = "Upis IBFM";
inline constexpr char Pib[] = "Upis PIB";
inline constexpr char Clock[] = "Podesavanje vremena";
inline constexpr char Headers[] = "Upis zaglavlja";
inline constexpr char TaxRates[] = "Upis poreskih stopa";
inline constexpr char Fiscalization[] = "Fiskalizacija";
inline constexpr char DailyReport[] = "Dnevni izvestaj (Z)";
inline constexpr char PeriodicReport[] = "Periodicni izvestaj";
inline constexpr char CloseReceipt[] = "Zatvaranje otvorenog racuna";
inline constexpr char TestSale[] = "Test prodaja";
inline constexpr char DeleteAll[] = "Brisanje svih artikala";
inline constexpr char Fill[] = "Punjenje artikala";
inline constexpr char Display[] = "Tekst na displeju";
inline constexpr char FiscalData[] = "Cuvanje fiskalnih podataka";
inline constexpr char Dump[] = "Citanje fiskalne memorije";
inline constexpr char ArticleList[] = "Cuvanje artikala";
} // namespace JournalAction

// Whether the intervention changes the printer (the others only read it into a file, reading
// its identity themselves).
inline bool ChangesPrinter(std::string_view action) {
    return action != JournalAction::FiscalData && action != JournalAction::Dump &&
           action != JournalAction::ArticleList;
}
