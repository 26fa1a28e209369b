/*
 * Fills the reports menu with four entries and runs each one through Report, which shows any
 * thrown Exception in an error box. The X report and the articles-sold report print at once. The
 * daily closing first asks for confirmation and is journalled. The periodic report asks for a
 * period through FormParam and journals it.
 */
#include "service/P10_servmenuizv.h"

#include "base/Exception.h"
#include "commands/P00_fp.h"
#include "service/P04_param.h"
#include "ui/TLabeledEdit.h"
#include "ui/TPanel.h"
#include "windowbase/PermanentRecord.h"
#include "windowbase/Recording.h"

TFormServMenuIzv* FormServMenuIzv = nullptr;

TFormServMenuIzv::TFormServMenuIzv(QWidget* parent) : TFormMenuBase(parent) {
    SetMenuTitle(this, "Izvestaji");
    Panel1R->SetCaption("Presek stanja (X)");
    Panel2R->SetCaption("Dnevni izvestaj (Z)");
    Panel3R->SetCaption("Periodicni izvestaj");
    Panel4R->SetCaption("Artikli prodati u danu");
}

void TFormServMenuIzv::Report(const std::function<void()>& print) {
    try {
        // Only Exception and the types derived from it are caught here.
        print();
    } catch (const Exception& e) {
        MessageBox(BoxKind::Error, QString::fromStdString(e.Message()), BoxButtons::Ok);
    }
}

void TFormServMenuIzv::EntryAction1() {
    // Option "2" is the interim report that adds no fiscal-memory record, so it needs no
    // confirmation.
    Report([] { FormFP->PrintDailyReport("2"); });
}

void TFormServMenuIzv::EntryAction2() {
    if (!ConfirmDailyClosing())
        return;
    JournalEntry entry(WindowRecord(), JournalAction::DailyReport);
    Report([&entry] {
        // If the closing throws out of Run, Succeeded is skipped and Report shows the message.
        entry.Run([] { FormFP->CloseDay(); });
        entry.Succeeded();
    });
}

void TFormServMenuIzv::EntryAction3() {
    Report([] {
        // Cancel returns before any journal entry is made, so nothing is recorded.
        if (FormParam->ShowModal() == mrCancel)
            return;
        // The window lets only digits into the fields.
        const std::string from = FormParam->LEditOd->Text().toStdString();
        const std::string to = FormParam->LEditDo->Text().toStdString();
        JournalEntry entry(WindowRecord(), JournalAction::PeriodicReport);
        entry.SetAfter("od " + from + " do " + to);
        // The dates go out as typed; empty or short fields are not rejected here.
        entry.Run([&] { FormFP->PrintPeriodicReport(from, to); });
        entry.Succeeded();
    });
}

void TFormServMenuIzv::EntryAction4() {
    Report([] { FormFP->PrintArticlesSold('0'); });
}
