#include "operations/ArticleOperations.h"

#include "base/Exception.h"
#include "base/TextFile.h"
#include "link/CommandTable.h"
#include "operations/ArticleTable.h"
#include "operations/PrinterCommands.h"

#include "link/LinkObserver.h"
#include "link/SerialPort.h"

#include <algorithm>

namespace {

// What an article's reply ("P", number, tax group, price, sold, name: about 32 bytes with a name
// of 16 letters) carries beyond the reply to the count (capacity, free, count, name length:
// about 14 bytes).
constexpr int ArticleReplyExtraBytes = 18;
// Frame bytes around the data: SOH LEN SEQ CMD ... 05 BCC(4) ETX, and the reply's 04 and status.
constexpr int RequestFrameBytes = 10;
constexpr int ReplyFrameBytes = 17;

// The time the last attempt of an exchange took, from its start to its end: the port's opening,
// when the exchange opens it, and attempts that failed on a bad moment are no measure of the
// exchanges to come.
class AttemptTimer : public LinkObserver {
public:
    void AttemptStarted(int, long long us) override { startUs_ = us; }
    void AttemptEnded(int, AttemptEnd end, int, long long us) override {
        if (end == AttemptEnd::Reply)
            lastUs_ = us - startUs_;
    }
    // -1 when no attempt brought a reply.
    long long LastUs() const { return lastUs_; }

private:
    long long startUs_ = 0;
    long long lastUs_ = -1;
};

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
    record.SendCommand(Cmd::Articles, "R1");
    if (record.ReplyField(0) == "P") {
        for (const std::string& data :
             {ArticleRecord(groupLetter, 2, "Temp"), std::string("D1"), placeholder, std::string("D2")})
            if (!TryChangeArticle(printer, data))
                return;
        return;
    }
    if (!TryChangeArticle(printer, placeholder))
        return;
    int last = 0;
    if (StepArticleWalk(record, "F", last) == WalkStep::Article &&
        StepArticleWalk(record, "N", last) == WalkStep::Article)
        TryChangeArticle(printer, "D" + record.ReplyField(1));
}

} // namespace

std::string ArticleListFileName(const std::string& ibfm) {
    return "AG" + SafeFileNamePart(IbfmDigits(ibfm)) + "_PLU.txt";
}

long long ArticleListEstimateMs(int count, long long exchangeUs, long long exchangeWireUs,
                                long long extraWireUs) {
    if (count < 0 || exchangeUs < 0)
        return -1;
    // Half the wire time tells a paced line from a pseudo-terminal, which takes a fraction of a
    // millisecond; the request's bytes may still be on their way when the write returns.
    const bool paced = 2 * exchangeUs >= exchangeWireUs;
    const long long perArticleUs = exchangeUs + (paced ? extraWireUs : 0);
    return ((static_cast<long long>(count) + 2) * perArticleUs + 500) / 1000;
}

namespace {

// The count, read first, and the time its exchange took on this line.
ArticleListPlan PlanArticleList(PrinterCommands& printer) {
    ArticleListPlan plan;
    AttemptTimer timer;
    LinkSession& session = printer.Session();
    struct Watching {
        LinkSession& session;
        LinkObserver* observer;
        ~Watching() { session.RemoveObserver(observer); }
    } watching{session, &timer};
    session.AddObserver(&timer);
    plan.Count = printer.GetArticleCount();
    const SerialPort* port = session.Port();
    if (port == nullptr || plan.Count < 0 || timer.LastUs() < 0)
        return plan;
    const int exchangeBytes =
        RequestFrameBytes + 1 + ReplyFrameBytes + static_cast<int>(printer.Record().ReplyData().size());
    plan.EstimateMs = ArticleListEstimateMs(plan.Count, timer.LastUs(), 1000 * port->WireMs(exchangeBytes),
                                            1000 * port->WireMs(ArticleReplyExtraBytes));
    return plan;
}

} // namespace

ArticleListing ListArticles(PrinterCommands& printer,
                            const std::function<bool(const ArticleListPlan&)>& beforeWalk) {
    FPCommand00& record = printer.Record();
    ArticleListing list;
    const ArticleListPlan plan = PlanArticleList(printer);
    // A printer lost at the count (one that has asked the run to end, or whose port failed) is
    // asked nothing more.
    if (printer.Host().Ending() || IsPrinterLost(record)) {
        list.Failure = "Stampac je prestao da odgovara (komanda " + std::to_string(record.Command()) +
                       ").\nFile nije upisan.\n\n" + LostPrinterText(record);
        return list;
    }
    if (beforeWalk && !beforeWalk(plan)) {
        list.Declined = true;
        return list;
    }
    const int count = std::max(plan.Count, 0);
    WalkStep step = WalkStep::Broken;
    {
        WorkScope work(printer.Host(), "Citanje artikala", count);
        if (plan.EstimateMs >= 0)
            printer.Host().ExpectDuration(plan.EstimateMs);
        int last = 0;
        for (const char* operation = "F";; operation = "N") {
            const int done = static_cast<int>(list.Lines.size());
            std::string what = "Artikal " + std::to_string(done + 1);
            if (done < count)
                what += " od " + std::to_string(count);
            if (!printer.Host().Step(what, done)) {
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
    WalkStep step = WalkOrRaise(record, "F", last, k);
    if (step != WalkStep::Broken)
        step = WalkOrRaise(record, "N", last, ++k);
    // The printer gets its own number text back: a form it writes (leading zeros, say) names its article.
    while (step == WalkStep::Article) {
        if (!host.Step("Artikal " + std::to_string(k) + " od " + std::to_string(count), k - 1))
            return false;
        try {
            TryChangeArticle(printer, "D" + record.ReplyField(1));
        } catch (const Exception& e) {
            // A printer that stopped answering has asked the run to end: its last word names the
            // article too.
            const std::string why = LostAtArticle(k, e.Message());
            host.RestateEnd(why);
            throw Exception(why);
        }
        step = WalkOrRaise(record, "N", last, ++k);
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
