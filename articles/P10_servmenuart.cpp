#include "articles/P10_servmenuart.h"

#include "articles/ArticleTable.h"
#include "articles/P10_servart.h"
#include "articles/P10_servinputplu.h"
#include "base/Exception.h"
#include "base/TextConv.h"
#include "base/TextFile.h"
#include "commands/LongWork.h"
#include "commands/P00_fp.h"
#include "ui/Application.h"
#include "ui/PrinterText.h"
#include "ui/TPanel.h"
#include "windowbase/TaxGroupBox.h"

#include <QLineEdit>
#include <vector>

TFormServMenuArt* FormServMenuArt = nullptr;

namespace {

const char* const PlaceholderName = "Nevazeci PLU zbog reseta";
const char* const NotAllDeleted =
    "Nije uspelo brisanje svih artikala iz stampaca!\n\nVerovatno je potreban reset!";

// Single writes and deletions may fail without harm: the final count decides. A lost printer
// (one that has asked the program to end, or whose port failed) goes on, so nothing more is sent.
bool TryChangeArticle(const std::string& data) {
    try {
        FormFP->ChangeArticle(data);
        return true;
    } catch (const Exception&) {
        if (Application::Terminated() || IsPrinterLost(FormFP->Record()))
            throw;
        return false;
    }
}

void RequireOneArticle() {
    if (FormFP->GetArticleCount() != 1)
        throw Exception(NotAllDeleted);
}

// The failure of long work over the table whose printer stopped answering at its k-th article.
std::string LostAtArticle(int k, const std::string& failure) {
    return "Stampac je prestao da odgovara kod " + std::to_string(k) + ". artikla.\n\n" + failure;
}

// One step of the walk at the k-th article. A step that found the printer gone, or whose port
// failed, ends the work over the table at once.
WalkStep WalkOrRaise(FPCommand00& record, const char* operation, int& last, int k) {
    WalkStep step;
    try {
        step = StepArticleWalk(record, operation, last);
    } catch (const Exception& e) {
        throw Exception(LostAtArticle(k, e.Message()));
    }
    if (IsLinkLostResult(record.ResultCode()))
        throw Exception(LostAtArticle(k, record.ErrorText()));
    return step;
}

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
    return "AG" + SafeFileNamePart(IbfmDigits(ibfm)) + "_PLU.txt";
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
    const int state = FormFP->GetReceiptState();
    if (state == 3 || state == 4) {
        FormFP->Record().SendCommand(53, "");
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
    record.SendCommand(107, "R" + std::to_string(number));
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
        SendOrRaise(record, 52, "S" + article);
        SendOrRaise(record, 52, "S-" + article);
        SendOrRaise(record, 53, "");
        FormFP->CloseFiscalReceipt();
    } catch (const Exception& e) {
        MessageBox(BoxKind::Warning, QString::fromStdString(e.Message()), BoxButtons::Ok);
    }
}

// A list cut short by a failed exchange is not written: it would replace a whole earlier list
// and be reported as done.
void TFormServMenuArt::EntryAction6() {
    if (MessageBox(BoxKind::Confirmation, "Ova operacija moze da potraje!\nDa li zelite da nastavite?",
                   BoxButtons::OkCancel) != mrOk)
        return;
    FPCommand00& record = FormFP->Record();
    std::vector<std::string> lines;
    WalkStep step = WalkStep::Broken;
    bool stopped = false;
    std::string portFailure;
    {
        LongWork work("Citanje artikala", 0);
        int last = 0;
        for (const char* operation = "F";; operation = "N") {
            const int done = static_cast<int>(lines.size());
            if (!work.Step(QString("Artikal %1").arg(done + 1), done)) {
                stopped = true;
                break;
            }
            try {
                step = StepArticleWalk(record, operation, last);
            } catch (const Exception& e) {
                // The port failed: the printer is as gone as when it stops answering.
                portFailure = LostAtArticle(done + 1, e.Message());
                break;
            }
            if (step != WalkStep::Article)
                break;
            lines.push_back(ArticleListLine(record));
        }
    }
    if (stopped) {
        MessageBox(BoxKind::Information, "Citanje je prekinuto.\nFile nije upisan.", BoxButtons::Ok);
        return;
    }
    if (!portFailure.empty()) {
        MessageBox(BoxKind::Error, QString::fromStdString(portFailure), BoxButtons::Ok);
        return;
    }
    if (step == WalkStep::Broken) {
        const std::string why = record.ResultCode() != FpResult::Ok
                                    ? record.ErrorText()
                                    : FpResultTemplate(FpResult::Inconsistent);
        const std::string text = IsLinkLostResult(record.ResultCode())
                                     ? LostAtArticle(static_cast<int>(lines.size()) + 1, why)
                                     : why;
        MessageBox(BoxKind::Error, QString::fromStdString(text), BoxButtons::Ok);
        return;
    }
    const std::string fileName = ArticleListFileName(FormFP->GetIbfm());
    WriteTextFile(fileName, lines);
    MessageBox(BoxKind::Information,
               "Operacija citanja je uspesno izvrsena.\nFile " + FullPathText(fileName) +
                   " se nalazi u direktorijumu iz koga je startovan program.",
               BoxButtons::Ok);
}

bool TFormServMenuArt::DeleteAllArticles() {
    FPCommand00& record = FormFP->Record();
    const int count = FormFP->GetArticleCount();
    if (count == 0)
        return true;
    // A count lost with the printer (which has asked the program to end) or with its port: nothing
    // more goes out. Asking on would take a failed port for a day not closed.
    if (Application::Terminated() || IsPrinterLost(record))
        throw Exception(LostPrinterText(record));
    if (!FormFP->IsReceiptIdle())
        throw Exception("Dan nije zatvoren!");

    // The first article stays; deleting starts with the second.
    LongWork work("Brisanje artikala", count);
    int last = 0;
    int k = 1;
    WalkStep step = WalkOrRaise(record, "F", last, k);
    if (step != WalkStep::Broken)
        step = WalkOrRaise(record, "N", last, ++k);
    // The printer gets its own number text back: a form it writes (leading zeros, say) names its article.
    while (step == WalkStep::Article) {
        if (!work.Step(QString("Artikal %1 od %2").arg(k).arg(count), k - 1))
            return false;
        try {
            TryChangeArticle("D" + record.ReplyField(1));
        } catch (const Exception& e) {
            // A printer that stopped answering has asked the program to end: its last word names
            // the article too.
            const std::string why = LostAtArticle(k, e.Message());
            Application::RestateEnd(QString::fromStdString(why));
            throw Exception(why);
        }
        step = WalkOrRaise(record, "N", last, ++k);
    }
    RequireOneArticle();
    KeepOnlyPlaceholder(TaxGroupLetter(FirstActiveTaxGroup(record)));
    RequireOneArticle();
    return true;
}

// Turns the one article left into the placeholder, number 1. The printer refuses a number in
// use, so article 1 is rewritten by way of a temporary article 2, and any other kept article is
// deleted once article 1 is there. The first refusal ends the attempt; the final count decides.
void TFormServMenuArt::KeepOnlyPlaceholder(char groupLetter) {
    FPCommand00& record = FormFP->Record();
    const std::string placeholder = ArticleRecord(groupLetter, 1, PlaceholderName);
    record.SendCommand(107, "R1");
    if (record.ReplyField(0) == "P") {
        for (const std::string& data :
             {ArticleRecord(groupLetter, 2, "Temp"), std::string("D1"), placeholder, std::string("D2")})
            if (!TryChangeArticle(data))
                return;
        return;
    }
    if (!TryChangeArticle(placeholder))
        return;
    int last = 0;
    if (StepArticleWalk(record, "F", last) == WalkStep::Article &&
        StepArticleWalk(record, "N", last) == WalkStep::Article)
        TryChangeArticle("D" + record.ReplyField(1));
}

bool TFormServMenuArt::AskArticleNumber(int& number) {
    return FormServInputPLU->ShowModal() == mrOk &&
           TryStrToInt(FormServInputPLU->EditPLU->text().toStdString(), number);
}
