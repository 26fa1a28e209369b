#include "windowbase/Recording.h"

#include "ui/Dialogs.h"
#include "windowbase/PortSettings.h"

#include <QSettings>

void NoticeInABox(Journal& journal) {
    journal.SetNotice([](const JournalProblem& problem) {
        MessageBox(BoxKind::Warning, QString::fromStdString(ProblemText(problem)), BoxButtons::Ok);
    });
}

ServiceRecord* WindowRecord() {
    ServiceRecord& record = ProgramRecord();
    static const bool noticeSet = [&record] {
        NoticeInABox(record.Entries());
        const auto settings = UserSettings();
        record.SetTechnician(settings->value("technician/name").toString().trimmed().toStdString(),
                             settings->value("technician/licence").toString().trimmed().toStdString());
        return true;
    }();
    (void)noticeSet;
    return &record;
}

void StoreTechnician(const std::string& name, const std::string& licence) {
    WindowRecord()->SetTechnician(name, licence);
    const auto settings = UserSettings();
    settings->setValue("technician/name", QString::fromStdString(name));
    settings->setValue("technician/licence", QString::fromStdString(licence));
    settings->sync();
}
