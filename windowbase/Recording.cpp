/*
 * Ties the program's service record to the windows. WindowRecord sets up, once a run, a
 * message-box notice, the technician kept in the settings and sending to the company's record.
 * StoreTechnician and StoreCompanyRecordUrl later update both the running record and the user's
 * settings, so a change holds now and in later runs.
 */
#include "windowbase/Recording.h"

#include "journal/CompanyServer.h"
#include "ui/Dialogs.h"
#include "windowbase/PortSettings.h"

#include <QCoreApplication>
#include <QSettings>
#include <cstdlib>

namespace {

// Key shared by the read and the store.
constexpr char CompanyUrlKey[] = "company/url";

// The company's record's notice comes from its own thread: the box is shown by the windows'.
void SendToCompany(Journal& journal, const std::string& url) {
    // The queued invoke on the application object runs the box on the application's thread. The
    // text is captured by value, so it still exists after the callback returns.
    journal.SetCompanyRecord(
        url,
        [](const CompanyProblem& problem) {
            const QString text = QString::fromStdString(CompanyProblemText(problem));
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [text] { MessageBox(BoxKind::Warning, text, BoxButtons::Ok); },
                Qt::QueuedConnection);
        });
}

} // namespace

std::string CompanyRecordUrl() {
    // A URL kept in the settings wins over the environment variable when both are set.
    const QString kept = UserSettings()->value(CompanyUrlKey).toString().trimmed();
    if (!kept.isEmpty())
        return kept.toStdString();
    const char* url = std::getenv("DANOVIK_COMPANY_RECORD");
    // A std::string cannot be built from a null pointer, so an unset variable gives an empty
    // string instead.
    return url != nullptr ? url : "";
}

bool StoreCompanyRecordUrl(const std::string& url, std::string* why) {
    std::string refused;
    // An empty URL skips the check and is stored, which clears the kept one; CompanyConnectionUrl
    // returns empty for a refused URL and fills refused with the reason.
    if (!url.empty() && CompanyConnectionUrl(url, refused).empty()) {
        if (why != nullptr)
            *why = refused;
        return false;
    }
    const auto settings = UserSettings();
    settings->setValue(CompanyUrlKey, QString::fromStdString(url));
    settings->sync();
    // Resends to CompanyRecordUrl() rather than url, so after storing an empty URL a set
    // environment variable takes over again.
    SendToCompany(WindowRecord()->Entries(), CompanyRecordUrl());
    return true;
}

void NoticeInABox(Journal& journal) {
    journal.SetNotice([](const JournalProblem& problem) {
        MessageBox(BoxKind::Warning, QString::fromStdString(ProblemText(problem)), BoxButtons::Ok);
    });
}

ServiceRecord* WindowRecord() {
    ServiceRecord& record = ProgramRecord();
    // A static local is initialised once per run, so this setup runs on the first call only.
    static const bool noticeSet = [&record] {
        NoticeInABox(record.Entries());
        const auto settings = UserSettings();
        // Missing keys read as empty strings.
        record.SetTechnician(settings->value("technician/name").toString().trimmed().toStdString(),
                             settings->value("technician/licence").toString().trimmed().toStdString());
        // A URL that cannot be used (kept by hand, or in the environment) sends nothing; the
        // journal window says why.
        if (std::string why, url = CompanyRecordUrl();
            !url.empty() && !CompanyConnectionUrl(url, why).empty())
            SendToCompany(record.Entries(), url);
        return true;
    }();
    (void)noticeSet;
    // Every call returns the same object from ProgramRecord.
    return &record;
}

void StoreTechnician(const std::string& name, const std::string& licence) {
    // The running record changes at once; the settings carry the technician into later runs, where
    // WindowRecord reads them on its first call.
    WindowRecord()->SetTechnician(name, licence);
    const auto settings = UserSettings();
    settings->setValue("technician/name", QString::fromStdString(name));
    settings->setValue("technician/licence", QString::fromStdString(licence));
    settings->sync();
}
