/*
 * Builds one page of a printer's service booklet. VisitOf reads that printer's rows up to the day,
 * keeps the last non-empty identity values and the owner lines of successful header writes, and
 * keeps the day's own rows. It then gathers the notes of those rows and the seals the notes name.
 * NumberedHeaderLines reads the two forms a header write is kept in, and HeaderLines drops blank
 * lines.
 */
#include "journal/Visit.h"

#include "journal/Actions.h"

#include <algorithm>
#include <string_view>

namespace {

// Lines 0 to 5 are the receipt's head, which names the owner; 6 to 9 are its foot.
constexpr int OwnerLines = 6;

// Each seal of a list ("P-1, P-2") once, in the order first named.
void AddSeals(std::vector<std::string>& seals, const std::string& list) {
    size_t start = 0;
    // "<=" lets the piece after the last separator be read; an empty list gives one empty piece,
    // which is skipped. "P-1, P-2;P-1" gives P-1 and P-2.
    while (start <= list.size()) {
        size_t end = list.find_first_of(",;", start);
        if (end == std::string::npos)
            end = list.size();
        std::string seal = list.substr(start, end - start);
        // A seal of spaces only becomes empty here, since the first erase removes everything.
        seal.erase(0, seal.find_first_not_of(' '));
        seal.erase(seal.find_last_not_of(' ') + 1);
        if (!seal.empty() && std::find(seals.begin(), seals.end(), seal) == seals.end())
            seals.push_back(seal);
        start = end + 1;
    }
}

} // namespace

std::map<int, std::string> NumberedHeaderLines(const std::string& kept) {
    std::map<int, std::string> lines;
    // danovik-cmd keeps the command it sent: one line, its number the first byte of the data.
    constexpr std::string_view command = "komanda 43: ";
    // In the danovik-cmd form the single digit after the prefix is the line number: "komanda 43:
    // 3ABC" gives {3: "ABC"}, and a non-digit gives no lines.
    if (kept.compare(0, command.size(), command) == 0) {
        if (kept.size() > command.size() && kept[command.size()] >= '0' && kept[command.size()] <= '9')
            lines[kept[command.size()] - '0'] = kept.substr(command.size() + 1);
        return lines;
    }
    size_t start = 0;
    // Pieces are separated by " | "; after the last one start passes the end and the loop stops.
    while (start <= kept.size()) {
        size_t end = kept.find(" | ", start);
        if (end == std::string::npos)
            end = kept.size();
        const std::string line = kept.substr(start, end - start);
        // A number of one to three digits only, then ": ": "12: X" gives {12: "X"}, while "a: X"
        // or ": X" is skipped.
        if (const size_t colon = line.find(": "); colon != std::string::npos && colon > 0 && colon < 4 &&
                                                  line.find_first_not_of("0123456789") == colon)
            lines[std::stoi(line.substr(0, colon))] = line.substr(colon + 2);
        start = end + 3;
    }
    return lines;
}

std::vector<std::string> HeaderLines(const std::map<int, std::string>& numbered) {
    std::vector<std::string> lines;
    for (const auto& [number, line] : numbered)
        if (line.find_first_not_of(' ') != std::string::npos)
            lines.push_back(line);
    return lines;
}

Visit VisitOf(Journal& journal, const std::string& printer, const std::string& day) {
    Visit visit;
    visit.Day = day;
    std::map<int, std::string> owner;
    JournalFilter filter;
    filter.Printer = printer;
    filter.To = day;
    // A printer's whole record up to the day is short (its visits), and holds its owner.
    for (Intervention& row : journal.Read(filter)) {
        // Each non-empty value of a later row read replaces the one kept, and an empty one keeps
        // it.
        visit.Ibfm = row.Ibfm.empty() ? visit.Ibfm : row.Ibfm;
        visit.Pib = row.Pib.empty() ? visit.Pib : row.Pib;
        visit.Serial = row.Serial.empty() ? visit.Serial : row.Serial;
        visit.Firmware = row.Firmware.empty() ? visit.Firmware : row.Firmware;
        if (row.Action == JournalAction::Headers && row.Completed && row.Outcome == "0")
            for (auto& [number, line] : NumberedHeaderLines(row.After))
                if (number < OwnerLines)
                    owner[number] = std::move(line);
        // Rows whose local time begins with the day are the visit's.
        if (row.TimeLocal.compare(0, day.size(), day) == 0)
            visit.Rows.push_back(std::move(row));
    }
    visit.Owner = HeaderLines(owner);
    std::vector<long long> ids;
    for (const Intervention& row : visit.Rows) {
        ids.push_back(row.Id);
        // The last row of the day that names a technician or licence decides both.
        if (!row.Technician.empty() || !row.Licence.empty()) {
            visit.Technician = row.Technician;
            visit.Licence = row.Licence;
        }
    }
    visit.Notes = journal.Notes(ids);
    for (const InterventionNote& note : visit.Notes) {
        AddSeals(visit.SealsRemoved, note.SealsRemoved);
        AddSeals(visit.SealsPlaced, note.SealsPlaced);
    }
    // With no serial in any row, the serial typed for the printer is used.
    if (visit.Serial.empty())
        visit.Serial = journal.TypedSerial(printer);
    return visit;
}
