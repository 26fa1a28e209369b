#pragma once

#include "journal/Journal.h"

#include <map>
#include <string>
#include <vector>

// One visit to a printer, as a page of its service booklet shows it: the rows of one printer on
// one local day, their notes, and what the record knows of the device and its owner.
struct Visit {
    std::string Day; // YYYY-MM-DD
    std::string Ibfm, Pib, Serial, Firmware;
    // The owner as the printer's head lines (0 to 5) name him: each line as the last header write of it
    // the record holds for this printer (of any day up to this one) left it, in their order; none
    // when the record holds no such write.
    std::vector<std::string> Owner;
    std::vector<Intervention> Rows;
    std::vector<InterventionNote> Notes;
    // Who did the work: the last row of the visit that names a technician; empty when none does.
    std::string Technician, Licence;
    // The seals of the visit's notes, in the order written, each once.
    std::vector<std::string> SealsRemoved, SealsPlaced;
};

// The visit of the printer (its number in either script) on the day; one with no rows when the
// record holds none.
Visit VisitOf(Journal& journal, const std::string& printer, const std::string& day);

// The header lines a header write kept in the record wrote, by number: as the windows keep them
// ("0: LINE | 1: LINE") or danovik-cmd ("komanda 43: 0LINE"); and the lines that are not empty,
// in their order.
std::map<int, std::string> NumberedHeaderLines(const std::string& kept);
std::vector<std::string> HeaderLines(const std::map<int, std::string>& numbered);
