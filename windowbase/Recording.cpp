#include "windowbase/Recording.h"

#include "ui/Dialogs.h"

void NoticeInABox(Journal& journal) {
    journal.SetNotice([](const JournalProblem& problem) {
        MessageBox(BoxKind::Warning, QString::fromStdString(ProblemText(problem)), BoxButtons::Ok);
    });
}

ServiceRecord* WindowRecord() {
    ServiceRecord& record = ProgramRecord();
    static const bool noticeSet = [&record] {
        NoticeInABox(record.Entries());
        return true;
    }();
    (void)noticeSet;
    return &record;
}
