#include "windowbase/Recording.h"

#include "ui/Dialogs.h"

ServiceRecord* WindowRecord() {
    ServiceRecord& record = ProgramRecord();
    static const bool noticeSet = [&record] {
        record.Entries().SetNotice([](const JournalProblem& problem) {
            MessageBox(BoxKind::Warning, QString::fromStdString(ProblemText(problem)), BoxButtons::Ok);
        });
        return true;
    }();
    (void)noticeSet;
    return &record;
}
