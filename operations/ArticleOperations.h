#pragma once
// The whole operations on the printer's article table, as the articles menu runs them: the list,
// delete all and the fill. Each runs its exchanges under the host's long work, one step an
// article, and stops at Cancel or at the first exchange that finds the printer gone.

#include <string>
#include <vector>

class PrinterCommands;

// The article list: the walk from the first article to the last, one line each, then the file's
// name from the fiscal-memory number (command 90). A list cut short is not to be written: it
// would replace a whole earlier list. Failure is the text to show then (the article the printer
// was lost at, or why the walk broke off); FileName is empty unless the list is whole.
struct ArticleListing {
    std::vector<std::string> Lines;
    bool Cancelled = false;
    std::string Failure;
    std::string FileName;
};
ArticleListing ListArticles(PrinterCommands& printer);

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
// The printer's article numbers have at most five digits.
constexpr int LastArticleNumber = 99999;
