/*
 * A window that fills the printer's article table from a first article number and a count, then
 * shows how many articles the printer holds. FormShow clears both fields and reads the count.
 * BitBtn1Click checks the count, runs the fill inside a journal entry, and reports the result in a
 * message box and the panel. Every exchange goes through the global FormFP.
 */
#include "articles/P10_servart.h"

#include "articles/DigitEntry.h"
#include "base/Exception.h"
#include "base/TextConv.h"
#include "commands/P00_fp.h"
#include "operations/ArticleOperations.h"
#include "ui/Application.h"
#include "ui/Buttons.h"
#include "ui/TLabeledEdit.h"
#include "ui/TPanel.h"
#include "windowbase/Recording.h"

#include <QGridLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>

TFormServArt* FormServArt = nullptr;

namespace {

// The font is two points larger, and the validator refuses non-digits, whatever way they arrive.
TLabeledEdit* NumberEdit(QWidget* parent, const char* name, const QString& caption, int maxLength) {
    auto* edit = new TLabeledEdit(parent);
    edit->setObjectName(name);
    edit->SetCaption(caption);
    edit->SetMaxLength(maxLength);
    QFont font = edit->Edit()->font();
    font.setPointSize(font.pointSize() + 2);
    edit->Edit()->setFont(font);
    AcceptDigitsOnly(edit->Edit());
    return edit;
}

} // namespace

TFormServArt::TFormServArt(QWidget* parent) : TForm(parent) {
    SetEscapeCloses(true);
    setWindowTitle("Napuni stampac");
    SetFixedClientSize(280, 150);

    LEOd = NumberEdit(this, "LEOd", "Plu OD", 5);
    LEKoliko = NumberEdit(this, "LEKoliko", "Koliko", 0);

    BitBtn1 = MakeButton(this, "Napuni !", "BitBtn1", [this] { BitBtn1Click(); });
    BitBtn1->setIcon(style()->standardIcon(QStyle::SP_ArrowDown));
    BitBtn1->setMinimumHeight(34);

    PanelMsg = new TPanel(this);
    PanelMsg->setObjectName("PanelMsg");
    PanelMsg->SetBevelOuter(TPanel::Bevel::Lowered);
    PanelMsg->setFixedHeight(28);

    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setVerticalSpacing(14);
    auto* fields = new QGridLayout;
    fields->setContentsMargins(16, 14, 16, 0);
    fields->setHorizontalSpacing(16);
    fields->setVerticalSpacing(14);
    fields->addWidget(LEOd, 0, 0);
    fields->addWidget(LEKoliko, 0, 1);
    fields->addWidget(BitBtn1, 1, 0, 1, 2);
    grid->addLayout(fields, 0, 0);
    grid->setRowStretch(1, 1);
    grid->addWidget(PanelMsg, 2, 0);

    setTabOrder(LEOd->Edit(), LEKoliko->Edit());
    setTabOrder(LEKoliko->Edit(), BitBtn1);
}

void TFormServArt::FormShow() {
    LEOd->SetText("");
    LEKoliko->SetText("");
    LEOd->setFocus();
    ShowArticleCount();
}

void TFormServArt::FormKeyPress(char& key) {
    // Tab moves between the controls, as everywhere else.
    if (key == '\t')
        return;
    const QWidget* control = ActiveControl();
    if (control == LEOd->Edit() || control == LEKoliko->Edit())
        LEKeyPress(key);
}

void TFormServArt::LEKeyPress(char& key) {
    DigitKeyOnly(key);
}

// An empty or unreadable field raises the conversion failure before anything is sent.
void TFormServArt::BitBtn1Click() {
    const int first = StrToInt(LEOd->Text().toStdString());
    const int count = StrToInt(LEKoliko->Text().toStdString());
    // Only the count is limited; zero gives an empty range, since end equals first.
    if (count > MostArticlesPerFill) {
        MessageBox(BoxKind::Warning, "Moze se ubaciti najvise 1000 artikala !", BoxButtons::Ok);
        return;
    }
    JournalEntry entry(WindowRecord(), JournalAction::Fill);
    FillOutcome outcome;
    // outcome is assigned inside the lambda, so it holds the fill's result once Run returns.
    entry.Run([&] { outcome = FillArticles(first, first + count); });
    // For first 10 and count 5, the fill covers 10 .. 14 (end 15), and the text names 14 as the
    // last article.
    entry.SetAfter(FilledArticlesText(entry.Record(), first, first + count - 1, outcome.Refused));
    if (outcome.Stopped)
        entry.Failed("Punjenje je prekinuto.");
    else
        entry.Succeeded();
    const QString refused =
        outcome.Refused > 0 ? QString("\nStampac je odbio upisa: %1").arg(outcome.Refused) : QString();
    // After a stop, the count is read once and used both in the box and in the panel.
    if (outcome.Stopped) {
        // The technician learns what the printer holds now, in the box and below it.
        const int held = FormFP->GetArticleCount();
        MessageBox(BoxKind::Information,
                   "Punjenje je prekinuto." + refused + QString("\nU stampacu ima artikala: %1").arg(held),
                   BoxButtons::Ok);
        PanelMsg->SetCaption("Artikala: " + QString::number(held));
        return;
    }
    MessageBox(BoxKind::Information, "Zavrseno punjenje !" + refused, BoxButtons::Ok);
    ShowArticleCount();
}

// Static, so the fill can run without this window; the real work happens in the free function,
// given FormFP.
FillOutcome TFormServArt::FillArticles(int first, int end) {
    return ::FillArticles(*FormFP, first, end);
}

void TFormServArt::ShowArticleCount() {
    PanelMsg->SetCaption("Artikala: " + QString::number(FormFP->GetArticleCount()));
}
