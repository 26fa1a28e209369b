#pragma once

#include "journal/CompanyServer.h"

#include <string>
#include <vector>

class Journal;

// The company's rows as a journal of their own: a copy to read, which the windows' table, the
// report and the service booklet's page (VisitOf) read as they read the laptop's record. Each row
// keeps its id, laptop, times and outcome, and its notes; the copy never sends (it has no
// company's record). False when the copy does not take them all.
bool CopyCompanyRows(const std::vector<CompanyRow>& rows, Journal& copy);
