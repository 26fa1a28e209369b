#include "operations/ArticleOperations.h"

#include "base/Exception.h"
#include "base/TextFile.h"
#include "operations/ArticleTable.h"
#include "operations/PrinterCommands.h"
#include "protocol/Commands.h"
#include "protocol/Replies.h"
#include "protocol/Requests.h"

namespace {

const char* const NotAllDeleted =
    "Nije uspelo brisanje svih artikala iz stampaca!\n\nVerovatno je potreban reset!";

// The failure of long work over the table whose printer stopped answering at its k-th article.
std::string LostAtArticle(int k, const std::string& failure) {
    return "Stampac je prestao da odgovara kod " + std::to_string(k) + ". artikla.\n\n" + failure;
}

// Single writes and deletions may fail without harm: the final count decides. A lost printer
// (one that has asked the run to end, or whose port failed) goes on, so nothing more is sent.
bool TryChangeArticle(PrinterCommands& printer, const std::string& data) {
    try {
        printer.ChangeArticle(data);
        return true;
    } catch (const Exception&) {
        if (printer.Host().Ending() || IsPrinterLost(printer.Record()))
            throw;
        return false;
    }
}

void RequireOneArticle(PrinterCommands& printer) {
    if (printer.GetArticleCount() != 1)
        throw Exception(NotAllDeleted);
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

// Turns the one article left into the placeholder, number 1. The printer refuses a number in
// use, so article 1 is rewritten by way of a temporary article 2, and any other kept article is
// deleted once article 1 is there. The first refusal ends the attempt; the final count decides.
void KeepOnlyPlaceholder(PrinterCommands& printer, char groupLetter) {
    FPCommand00& record = printer.Record();
    const std::string placeholder = ArticleRecord(groupLetter, 1, PlaceholderArticleName);
    record.SendCommand(Cmd::Articles, Request::ArticleRead(1));
    if (DecodeArticle(record.ReplyDataView()).Programmed()) {
        for (const std::string& data : {ArticleRecord(groupLetter, 2, "Temp"), Request::ArticleDelete("1"),
                                        placeholder, Request::ArticleDelete("2")})
            if (!TryChangeArticle(printer, data))
                return;
        return;
    }
    if (!TryChangeArticle(printer, placeholder))
        return;
    int last = 0;
    if (StepArticleWalk(record, Request::FirstArticle, last) == WalkStep::Article &&
        StepArticleWalk(record, Request::NextArticle, last) == WalkStep::Article)
        TryChangeArticle(printer, Request::ArticleDelete(DecodeArticle(record.ReplyDataView()).Number));
}

} // namespace

std::string ArticleListFileName(const std::string& ibfm) {
    return "AG" + SafeFileNamePart(IbfmDigits(ibfm)) + "_PLU.txt";
}

ArticleListing ListArticles(PrinterCommands& printer) {
    FPCommand00& record = printer.Record();
    ArticleListing list;
    WalkStep step = WalkStep::Broken;
    {
        WorkScope work(printer.Host(), "Citanje artikala", 0);
        int last = 0;
        for (const char* operation = Request::FirstArticle;; operation = Request::NextArticle) {
            const int done = static_cast<int>(list.Lines.size());
            if (!printer.Host().Step("Artikal " + std::to_string(done + 1), done)) {
                list.Cancelled = true;
                break;
            }
            try {
                step = StepArticleWalk(record, operation, last);
            } catch (const Exception& e) {
                // The port failed: the printer is as gone as when it stops answering.
                list.Failure = LostAtArticle(done + 1, e.Message());
                break;
            }
            if (step != WalkStep::Article)
                break;
            list.Lines.push_back(ArticleListLine(record));
        }
    }
    if (list.Cancelled || !list.Failure.empty()) {
        list.Lines.clear();
        return list;
    }
    if (step == WalkStep::Broken) {
        const std::string why = record.ResultCode() != FpResult::Ok
                                    ? record.ErrorText()
                                    : FpResultTemplate(FpResult::Inconsistent);
        list.Failure = IsLinkLostResult(record.ResultCode())
                           ? LostAtArticle(static_cast<int>(list.Lines.size()) + 1, why)
                           : why;
        list.Lines.clear();
        return list;
    }
    list.FileName = ArticleListFileName(printer.GetIbfm());
    return list;
}

bool DeleteAllArticles(PrinterCommands& printer) {
    FPCommand00& record = printer.Record();
    OperationHost& host = printer.Host();
    const int count = printer.GetArticleCount();
    if (count == 0)
        return true;
    // A count lost with the printer (which has asked the run to end) or with its port: nothing
    // more goes out. Asking on would take a failed port for a day not closed.
    if (host.Ending() || IsPrinterLost(record))
        throw Exception(LostPrinterText(record));
    if (!printer.IsReceiptIdle())
        throw Exception("Dan nije zatvoren!");

    // The first article stays; deleting starts with the second.
    WorkScope work(host, "Brisanje artikala", count);
    int last = 0;
    int k = 1;
    WalkStep step = WalkOrRaise(record, Request::FirstArticle, last, k);
    if (step != WalkStep::Broken)
        step = WalkOrRaise(record, Request::NextArticle, last, ++k);
    // The printer gets its own number text back: a form it writes (leading zeros, say) names its article.
    while (step == WalkStep::Article) {
        if (!host.Step("Artikal " + std::to_string(k) + " od " + std::to_string(count), k - 1))
            return false;
        try {
            TryChangeArticle(printer, Request::ArticleDelete(DecodeArticle(record.ReplyDataView()).Number));
        } catch (const Exception& e) {
            // A printer that stopped answering has asked the run to end: its last word names the
            // article too.
            const std::string why = LostAtArticle(k, e.Message());
            host.RestateEnd(why);
            throw Exception(why);
        }
        step = WalkOrRaise(record, Request::NextArticle, last, ++k);
    }
    RequireOneArticle(printer);
    KeepOnlyPlaceholder(printer, TaxGroupLetter(FirstActiveTaxGroup(record)));
    RequireOneArticle(printer);
    return true;
}

FillOutcome FillArticles(PrinterCommands& printer, int first, int end) {
    OperationHost& host = printer.Host();
    const char letter = TaxGroupLetter(FirstActiveTaxGroup(printer.Record()));
    FillOutcome outcome;
    WorkScope work(host, "Punjenje artikala", end - first);
    for (int i = first; i < end; ++i) {
        if (!host.Step("Artikal " + std::to_string(i) + " (" + std::to_string(i - first + 1) + " od " +
                           std::to_string(end - first) + ")",
                       i - first)) {
            outcome.Stopped = true;
            break;
        }
        try {
            printer.ChangeArticle(ArticleRecord(letter, i, TestArticleName(i)));
        } catch (const Exception& e) {
            // A lost printer (it stopped answering, or its port failed) ends the fill, naming the
            // article; every article left would only fail the same way. One that stopped answering
            // has asked the run to end, and that last word names the article too.
            if (host.Ending() || IsPrinterLost(printer.Record())) {
                const std::string why =
                    "Stampac je prestao da odgovara kod artikla " + std::to_string(i) + ".\n\n" + e.Message();
                host.RestateEnd(why);
                throw Exception(why);
            }
            // Paper out that was given up on would only come back with every article.
            if (printer.IsPaperOut()) {
                outcome.Stopped = true;
                break;
            }
            ++outcome.Refused;
        }
    }
    return outcome;
}
