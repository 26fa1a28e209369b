#pragma once

#include "operations/ArticleOperations.h"
#include "ui/TForm.h"

class QPushButton;
class TLabeledEdit;
class TPanel;

// Fills the printer's article table with numbered test articles, up to 1000 at a time, and
// shows how many articles the printer holds.
class TFormServArt : public TForm {
    Q_OBJECT
public:
    explicit TFormServArt(QWidget* parent = nullptr);

    // Programs the test articles first .. end - 1 in the first enabled tax group, under the
    // progress window; a refused article is skipped and counted. Cancel, or a paper prompt left
    // with Esc, stops it. Raises "Nije aktivna nijedna poreska grupa" when no group is enabled,
    // and stops at once, raising a failure that names the article, when the printer is lost
    // (it stopped answering, which asks the program to end, or its port failed).
    static FillOutcome FillArticles(int first, int end);

    TLabeledEdit* LEOd;
    TLabeledEdit* LEKoliko;
    QPushButton* BitBtn1;
    TPanel* PanelMsg;

    void BitBtn1Click();
    // Lets Backspace and the digits through to the edit; discards every other character.
    void LEKeyPress(char& key);
    void FormShow() override;
    void FormKeyPress(char& key) override;

private:
    void ShowArticleCount();
};

extern TFormServArt* FormServArt;
