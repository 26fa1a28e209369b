#pragma once

#include "journal/Journal.h"

#include <string>
#include <string_view>
#include <vector>

// The record as text: CSV (RFC 4180: a header line, CRLF line ends, fields quoted where they
// must be; UTF-8 with a byte-order mark, so that a spreadsheet reads it as UTF-8) and the
// listing danovik-cmd prints, one line per row and its details indented below.
// The notes given are those of the rows (Journal::Notes), each with its row.
std::string JournalCsv(const std::vector<Intervention>& rows,
                       const std::vector<InterventionNote>& notes = {});
std::string JournalListing(const std::vector<Intervention>& rows,
                           const std::vector<InterventionNote>& notes = {});

// One CSV field: UTF-8, quoted when it holds a comma, a quote or a line end, and an apostrophe
// before a text that a spreadsheet would run as a formula (one that begins with = + - @, a tab
// or a carriage return).
std::string CsvField(const std::string& text);

// A text of the record as UTF-8: one that is well-formed UTF-8 stays; any other came from the
// printer in its code page and is read as Windows-1251.
std::string AsUtf8(std::string_view text);

// A text of the record on one line of a terminal, as UTF-8: the control characters (C0, DEL
// and C1) as \xHH or \u00HH and the backslash as \\, as danovik-cmd writes the bytes of DATA.
std::string OneLine(std::string_view text);

// The outcome as the technician reads it: "OK (0)", the failure text (which names the printer's
// result), or the words for a row that began and was never completed.
std::string OutcomeText(const Intervention& row);
constexpr char NoOutcome[] = "zapoceto, bez ishoda";
constexpr char OutcomeOk[] = "OK (0)";

// Who did it, as the booklet names a technician: "Ime Prezime (licenca 123)", or less when less
// is known; empty when nobody was set.
std::string TechnicianText(const std::string& name, const std::string& licence);
// A note on one line, as the windows, the CSV and the report show it: its time, its text, the
// seals and who wrote it.
std::string NoteText(const InterventionNote& note);
