#include "articles/P10_servmenuart.h"

#include "articles/P10_servart.h"
#include "articles/P10_servinputplu.h"
#include "base/Exception.h"
#include "base/TextConv.h"
#include "base/TextFile.h"
#include "commands/P00_fp.h"
#include "operations/ArticleOperations.h"
#include "ui/Application.h"
#include "ui/PrinterText.h"
#include "ui/TPanel.h"
#include "windowbase/OutputFolder.h"
#include "windowbase/Recording.h"

#include <QLineEdit>

TFormServMenuArt* FormServMenuArt = nullptr;

namespace {

QString HeldText() {
    return QString("\nU stampacu ima artikala: %1").arg(FormFP->GetArticleCount());
}

void Raise(FPCommand00& record) {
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
    JournalEntry entry(WindowRecord(), JournalAction::CloseReceipt);
    try {
        FormFP->CloseNonFiscalReceipt();
        entry.SetAfter("nefiskalni racun zatvoren");
    } catch (const Exception& e) {
        // Refused when no non-fiscal receipt is open, which is the usual case; a lost printer
        // has asked the program to end.
        if (Application::Terminated()) {
            entry.Failed(e.Message());
            return;
        }
    }
    const ReceiptState state = FormFP->GetReceiptState();
    if (state == ReceiptState::OpenPaid || state == ReceiptState::OpenUnpaid) {
        entry.Run([] {
            FormFP->PayOnce();
            FormFP->CloseFiscalReceipt();
        });
        entry.SetAfter("fiskalni racun zatvoren");
    } else if (state == ReceiptState::Unknown && Application::Terminated()) {
        entry.Failed(LostPrinterText(FormFP->Record()));
        return;
    }
    entry.Succeeded();
}

void TFormServMenuArt::EntryAction2() {
    if (MessageBox(BoxKind::Information, "Da li zelite da obrisete artikle?", BoxButtons::OkCancel) != mrOk)
        return;
    JournalEntry entry(WindowRecord(), JournalAction::DeleteAll);
    bool finished = false;
    try {
        finished = DeleteAllArticles();
    } catch (const Exception& e) {
        entry.SetAfter(DeletedArticlesText(entry.Record()));
        entry.Failed(e.Message());
        MessageBox(BoxKind::Warning, QString::fromStdString(e.Message()), BoxButtons::Ok);
        return;
    }
    entry.SetAfter(DeletedArticlesText(entry.Record()));
    if (!finished) {
        entry.Failed("Brisanje je prekinuto.");
        MessageBox(BoxKind::Information, "Brisanje je prekinuto." + HeldText(), BoxButtons::Ok);
        return;
    }
    entry.Succeeded();
    MessageBox(BoxKind::Information, "Brisanje uspesno!", BoxButtons::Ok);
}

void TFormServMenuArt::EntryAction3() {
    FormServArt->ShowModal();
}

void TFormServMenuArt::EntryAction4() {
    int number = 0;
    if (!AskArticleNumber(number))
        return;
    FPCommand00& record = FormFP->ReadArticleOnce(number);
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
    const std::string article = std::to_string(number);
    JournalEntry entry(WindowRecord(), JournalAction::TestSale);
    entry.SetAfter("artikal " + article);
    try {
        FormFP->OpenFiscalReceipt();
        Raise(FormFP->SellArticleOnce(number, false));
        Raise(FormFP->SellArticleOnce(number, true));
        Raise(FormFP->PayOnce());
        FormFP->CloseFiscalReceipt();
        entry.Succeeded();
    } catch (const Exception& e) {
        entry.Failed(e.Message());
        MessageBox(BoxKind::Warning, QString::fromStdString(e.Message()), BoxButtons::Ok);
    }
}

// The folder is tried once the technician has said yes, before the first exchange. A list cut
// short by a failed exchange is not written: it would replace a whole earlier list and be
// reported as done.
void TFormServMenuArt::EntryAction6() {
    if (MessageBox(BoxKind::Confirmation, "Ova operacija moze da potraje!\nDa li zelite da nastavite?",
                   BoxButtons::OkCancel) != mrOk)
        return;
    if (!PrepareOutputFolder())
        return;
    JournalEntry entry(WindowRecord(), JournalAction::ArticleList);
    const ArticleListing list = ListArticles(*FormFP);
    if (list.Cancelled) {
        entry.Failed("Citanje je prekinuto.");
        MessageBox(BoxKind::Information, "Citanje je prekinuto.\nFile nije upisan.", BoxButtons::Ok);
        return;
    }
    if (!list.Failure.empty()) {
        entry.Failed(list.Failure);
        MessageBox(BoxKind::Error, QString::fromStdString(list.Failure), BoxButtons::Ok);
        return;
    }
    const std::string path = OutputFilePath(list.FileName);
    entry.Run([&] { WriteTextFile(path, list.Lines); });
    entry.SetFile(path);
    entry.SetAfter("artikala: " + std::to_string(list.Lines.size()));
    entry.Succeeded();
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
