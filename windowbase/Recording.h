#pragma once

#include "journal/Actions.h"
#include "journal/ServiceRecord.h"

// The program's service record as the windows use it: the record of ProgramLink(), whose notice
// (the record is not kept, and why) is a message box, once a run.
ServiceRecord* WindowRecord();

// Makes the journal's notice a warning box.
void NoticeInABox(Journal& journal);
