#include "articles/P10_servmenuart.h"

#include "articles/P10_servart.h"
#include "articles/P10_servinputplu.h"
#include "base/Exception.h"
#include "base/TextConv.h"
#include "base/TextFile.h"
#include "commands/P00_fp.h"
#include "link/CommandTable.h"
#include "operations/ArticleOperations.h"
#include "ui/Application.h"
#include "ui/PrinterText.h"
#include "ui/TPanel.h"
#include "windowbase/OutputFolder.h"

#include <QLineEdit>

#include <algorithm>

TFormServMenuArt* FormServMenuArt = nullptr;

namespace {

QString HeldText() {
    return QString("\nU stampacu ima artikala: %1").arg(FormFP->GetArticleCount());
}

void SendOrRaise(FPCommand00& record, int command, const std::string& data) {
    record.SendCommand(command, data);
    if (record.ResultCode() != FpResult::Ok)
        throw Exception(record.ErrorText());
}

} // namespace

TFormServMenuArt::TFormServMenuArt(QWidget* parent) : TFormMenuBase(parent) {
    SetMenuTitle(this, "Artikli");
    Panel1R->SetCaption("Provera isečka u toku");
    Panel2R->SetCaption("Obrisi artikle");
    Panel3R->SetCaption("Napuni artikle");
    Panel4R->SetCaption("Procitaj PLU");
    Panel5R->SetCaption("Prodaj PLU");
    Panel6R->SetCaption("Sacuvaj artikle");
}

std::string TFormServMenuArt::ArticleListFileName(const std::string& ibfm) {
    return ::ArticleListFileName(ibfm);
}

// A receipt left open (by a test sale that failed halfway, say) is paid and closed; a failure
// of the closing goes to the top-level handler.
void TFormServMenuArt::EntryAction1() {
    try {
        FormFP->CloseNonFiscalReceipt();
    } catch (const Exception&) {
        // Refused when no non-fiscal receipt is open, which is the usual case; a lost printer
        // has asked the program to end.
        if (Application::Terminated())
            return;
    }
    const ReceiptState state = FormFP->GetReceiptState();
    if (state == ReceiptState::OpenPaid || state == ReceiptState::OpenUnpaid) {
        FormFP->Record().SendCommand(Cmd::Payment, "");
        FormFP->CloseFiscalReceipt();
    }
}

void TFormServMenuArt::EntryAction2() {
    if (MessageBox(BoxKind::Information, "Da li zelite da obrisete artikle?", BoxButtons::OkCancel) != mrOk)
        return;
    bool finished = false;
    try {
        finished = DeleteAllArticles();
    } catch (const Exception& e) {
        MessageBox(BoxKind::Warning, QString::fromStdString(e.Message()), BoxButtons::Ok);
        return;
    }
    if (!finished) {
        MessageBox(BoxKind::Information, "Brisanje je prekinuto." + HeldText(), BoxButtons::Ok);
        return;
    }
    MessageBox(BoxKind::Information, "Brisanje uspesno!", BoxButtons::Ok);
}

void TFormServMenuArt::EntryAction3() {
    FormServArt->ShowModal();
}

void TFormServMenuArt::EntryAction4() {
    int number = 0;
    if (!AskArticleNumber(number))
        return;
    FPCommand00& record = FormFP->Record();
    record.SendCommand(Cmd::Articles, "R" + std::to_string(number));
    if (record.ResultCode() != FpResult::Ok)
        MessageBox(BoxKind::Error, QString::fromStdString(record.ErrorText()), BoxButtons::Ok);
    else
        MessageBox(BoxKind::Information, PrinterText(record.ReplyData()), BoxButtons::Ok);
}

// A receipt that sells one piece of the article and takes it back, so the day's totals stay
// at zero. A refused step leaves the receipt as the printer has it; entry 1 closes it.
void TFormServMenuArt::EntryAction5() {
    int number = 0;
    if (!AskArticleNumber(number))
        return;
    const bool displayConnected = FormFP->IsDisplayConnected();
    // The check ignores its failure, but a lost printer has asked the program to end.
    if (Application::Terminated())
        return;
    if (!displayConnected) {
        MessageBox(BoxKind::Warning, "Povezite Display!", BoxButtons::Ok);
        return;
    }
    FPCommand00& record = FormFP->Record();
    const std::string article = std::to_string(number);
    try {
        FormFP->OpenFiscalReceipt();
        SendOrRaise(record, Cmd::SellArticle, "S" + article);
        SendOrRaise(record, Cmd::SellArticle, "S-" + article);
        SendOrRaise(record, Cmd::Payment, "");
        FormFP->CloseFiscalReceipt();
    } catch (const Exception& e) {
        MessageBox(BoxKind::Warning, QString::fromStdString(e.Message()), BoxButtons::Ok);
    }
}

namespace {

// "1 min 05 s", or "45 s" under a minute; never less than a second.
QString MinutesAndSeconds(long long ms) {
    const long long seconds = std::max(1LL, (ms + 500) / 1000);
    if (seconds < 60)
        return QString("%1 s").arg(seconds);
    return QString("%1 min %2 s").arg(seconds / 60).arg(seconds % 60, 2, 10, QChar('0'));
}

QString ListConfirmation(const ArticleListPlan& plan) {
    const QString how = plan.Count < 0 ? QString("Broj artikala nije procitan, trajanje nije poznato.")
                                       : QString("U stampacu ima artikala: %1, citanje traje oko %2.")
                                             .arg(plan.Count)
                                             .arg(MinutesAndSeconds(plan.EstimateMs));
    return "Ova operacija moze da potraje!\n" + how + "\nDa li zelite da nastavite?";
}

} // namespace

// The count comes first, for the estimate in the question; the folder is checked once the
// technician has said yes, before the walk. A list cut short by a failed exchange is not
// written: it would replace a whole earlier list and be reported as done.
void TFormServMenuArt::EntryAction6() {
    const ArticleListing list = ListArticles(*FormFP, [](const ArticleListPlan& plan) {
        return MessageBox(BoxKind::Confirmation, ListConfirmation(plan), BoxButtons::OkCancel) == mrOk &&
               PrepareOutputFolder();
    });
    if (list.Declined)
        return;
    if (list.Cancelled) {
        MessageBox(BoxKind::Information, "Citanje je prekinuto.\nFile nije upisan.", BoxButtons::Ok);
        return;
    }
    if (!list.Failure.empty()) {
        MessageBox(BoxKind::Error, QString::fromStdString(list.Failure), BoxButtons::Ok);
        return;
    }
    WriteTextFile(OutputFilePath(list.FileName), list.Lines);
    MessageBox(BoxKind::Information,
               "Operacija citanja je uspesno izvrsena.\nFile " + OutputFileText(list.FileName) +
                   " se nalazi " + OutputFolderWords() + ".",
               BoxButtons::Ok);
}

bool TFormServMenuArt::DeleteAllArticles() {
    return ::DeleteAllArticles(*FormFP);
}

bool TFormServMenuArt::AskArticleNumber(int& number) {
    return FormServInputPLU->ShowModal() == mrOk &&
           TryStrToInt(FormServInputPLU->EditPLU->text().toStdString(), number);
}
