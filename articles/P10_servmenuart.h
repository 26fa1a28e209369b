#pragma once

#include "windowbase/P00_menubase.h"

#include <string>

// The service menu for the printer's article table: closes a receipt left open, deletes all
// articles, fills the table with test articles, reads one article, test-sells one and saves the
// whole table to a file.
class TFormServMenuArt : public TFormMenuBase {
    Q_OBJECT
public:
    explicit TFormServMenuArt(QWidget* parent = nullptr);

    // Leaves the printer with one article, number 1, "Nevazeci PLU zbog reseta", in the first
    // enabled tax group; a printer without articles is left alone. Raises "Dan nije zatvoren!"
    // before the daily closing, "Nije aktivna nijedna poreska grupa", or "Nije uspelo brisanje
    // svih artikala iz stampaca!..." when the final count is not 1. The deletions run under the
    // progress window: false when the technician stopped them, the printer then holding what
    // was left. A printer that stops answering ends them at once with a failure that names the
    // article; once a lost printer has asked the program to end, nothing more is sent.
    bool DeleteAllArticles();

    // "AG", the six fiscal-memory digits (made safe), "_PLU.txt".
    static std::string ArticleListFileName(const std::string& ibfm);

protected:
    void EntryAction1() override;
    void EntryAction2() override;
    void EntryAction3() override;
    void EntryAction4() override;
    void EntryAction5() override;
    void EntryAction6() override;

private:
    static bool AskArticleNumber(int& number);
};

extern TFormServMenuArt* FormServMenuArt;
