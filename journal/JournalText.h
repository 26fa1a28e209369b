#pragma once

#include "journal/Journal.h"

#include <string>
#include <vector>

// The record as text: CSV (RFC 4180: a header line, CRLF line ends, fields quoted where they
// must be, UTF-8) and the listing danovik-cmd prints.
std::string JournalCsv(const std::vector<Intervention>& rows);
std::string JournalListing(const std::vector<Intervention>& rows);

// One CSV field, quoted when it holds a comma, a quote or a line end.
std::string CsvField(const std::string& text);

// The outcome as the technician reads it: "0", the failure text, or the words for a row that
// began and was never completed.
std::string OutcomeText(const Intervention& row);
constexpr char NoOutcome[] = "zapoceto, bez ishoda";
