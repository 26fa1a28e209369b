#pragma once

#include "journal/Actions.h"
#include "journal/ServiceRecord.h"

// The program's service record as the windows use it: the record of ProgramLink(), whose notice
// (the record is not kept, and why) is a message box, once a run, and whose technician is the
// one kept in the user's settings.
ServiceRecord* WindowRecord();

// Sets the technician the program's rows name from now on, and keeps him in the user's settings
// for the runs that follow.
void StoreTechnician(const std::string& name, const std::string& licence);

// Makes the journal's notice a warning box.
void NoticeInABox(Journal& journal);

// The company's record the program's rows go to: the URL kept in the user's settings (set in
// the journal window), or else $DANOVIK_COMPANY_RECORD; empty: none.
std::string CompanyRecordUrl();
// Keeps the URL in the user's settings (empty: none) and sends the program's rows there from
// now on; false, with why, for a URL that cannot be used (nothing is kept then).
bool StoreCompanyRecordUrl(const std::string& url, std::string* why = nullptr);
