#pragma once
// The whole operations on the printer's article table, as the articles menu runs them: the list,
// delete all and the fill. Each runs its exchanges under the host's long work, one step an
// article, and stops at Cancel or at the first exchange that finds the printer gone.

#include <functional>
#include <string>
#include <vector>

class PrinterCommands;

// What the article list knows before its walk: the number of articles the printer reports (-1
// when it could not be read) and about how long the list takes, in milliseconds (-1: not known).
struct ArticleListPlan {
    int Count = -1;
    long long EstimateMs = -1;
};

// About how long a list of count articles takes, in milliseconds: count + 2 exchanges of the
// article command (the walk ends with one more, and the fiscal-memory number follows), each as
// long as the count's own exchange took on this line (exchangeUs, microseconds), plus, on a line
// that runs at its rate, the wire time of what an article's reply carries beyond the count's
// (extraWireUs). A line runs at its rate when the count's exchange took at least half the wire
// time of its own bytes (exchangeWireUs); a pseudo-terminal, the demonstration printer's line,
// moves any number of bytes at once.
long long ArticleListEstimateMs(int count, long long exchangeUs, long long exchangeWireUs,
                                long long extraWireUs);

// The article list: the number of articles first (for the estimate), then the walk from the first
// article to the last, one line each, then the file's name from the fiscal-memory number (command
// 90). Between the count and the walk, beforeWalk (when given) sees the plan; false from it
// ends the list there with Declined and nothing more sent. A list cut short is not to be
// written: it would replace a whole earlier list. Failure is the text to show then (the article
// the printer was lost at, or why the walk broke off); FileName is empty unless the list is whole.
struct ArticleListing {
    std::vector<std::string> Lines;
    bool Declined = false;
    bool Cancelled = false;
    std::string Failure;
    std::string FileName;
};
ArticleListing ListArticles(PrinterCommands& printer,
                            const std::function<bool(const ArticleListPlan&)>& beforeWalk = {});

// "AG" + the six digits of the fiscal-memory number, made safe for a file name, + "_PLU.txt".
std::string ArticleListFileName(const std::string& ibfm);

// Deletes every article but one, which becomes the placeholder article 1 (the printer keeps at
// least one). True when done (or there was nothing to delete); false when stopped by Cancel.
// Raises Exception with the text to show when the day is not closed, when the printer was lost
// (naming the article), or when articles are left over.
bool DeleteAllArticles(PrinterCommands& printer);

// Programs the articles first .. end-1 as test articles in the first enabled tax group.
// Refused writes are counted and the fill goes on; paper out that the host gave up on stops it,
// as Cancel does. A lost printer raises Exception naming the article.
struct FillOutcome {
    bool Stopped = false;
    int Refused = 0;
};
FillOutcome FillArticles(PrinterCommands& printer, int first, int end);

// The most articles one fill may program.
constexpr int MostArticlesPerFill = 1000;
