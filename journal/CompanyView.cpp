#include "journal/CompanyView.h"

#include "journal/Journal.h"

#include <map>

bool CopyCompanyRows(const std::vector<CompanyRow>& rows, Journal& copy) {
    for (const CompanyRow& row : rows) {
        const long long handle = copy.Begin(row.Row);
        if (handle < 0)
            return false;
        if (row.Row.Completed)
            copy.Complete(handle, row.Row);
    }
    if (!copy.Finish(Journal::HandWaitMs))
        return false;
    // The notes go to their rows by the rows' ids, the copy's own numbers being new.
    std::map<std::string, long long> ids;
    for (const Intervention& written : copy.Read())
        ids[written.Uuid] = written.Id;
    for (const CompanyRow& row : rows)
        for (InterventionNote note : row.Notes) {
            note.Intervention = ids[row.Row.Uuid];
            if (!copy.AddNote(note))
                return false;
        }
    return true;
}
