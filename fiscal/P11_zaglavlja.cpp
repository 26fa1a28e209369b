#include "fiscal/P11_zaglavlja.h"

#include "commands/P00_fp.h"
#include "ui/Application.h"
#include "ui/Buttons.h"
#include "ui/PrinterText.h"
#include "ui/PrinterTextValidator.h"
#include "windowbase/Recording.h"

#include <QBoxLayout>
#include <QFontDatabase>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <string>
#include <vector>

TFormZaglavlja* FormZaglavlja = nullptr;

namespace {

const char* const DesignTexts[TFormZaglavlja::LineCount] = {"I M E   K O R I S N I K A",
                                                            "A D R E S A   F I R M E",
                                                            "N A Z I V   O B J E K T A",
                                                            "A D R E S A   O B J E K T A",
                                                            "",
                                                            "",
                                                            "HVALA  NA  POSETI !",
                                                            "",
                                                            "",
                                                            ""};

QGroupBox* LineGroup(const QString& caption, QLineEdit* const* edits, int first, int count, QWidget* parent) {
    auto* group = new QGroupBox(caption, parent);
    auto* column = new QVBoxLayout(group);
    column->setSpacing(4);
    for (int k = first; k < first + count; ++k) {
        edits[k]->setParent(group);
        column->addWidget(edits[k]);
    }
    return group;
}

} // namespace

TFormZaglavlja::TFormZaglavlja(QWidget* parent) : TForm(parent) {
    SetEscapeCloses(true);
    setWindowTitle("Zadavanje Zaglavlja");
    // The receipt printer prints in fixed columns; so do the boxes, one character to a column.
    QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    fixed.setPointSize(11);
    const int width = QFontMetrics(fixed).horizontalAdvance(QString(LongestLine + 2, 'M')) + 12;
    for (int k = 0; k < LineCount; ++k) {
        edits_[k] = new QLineEdit(DesignTexts[k], this);
        edits_[k]->setObjectName(QString("EditH%1").arg(k));
        edits_[k]->setMaxLength(LongestLine);
        edits_[k]->setFont(fixed);
        edits_[k]->setFixedWidth(width);
        AcceptPrinterTextOnly(edits_[k]);
    }
    EditH0 = edits_[0], EditH1 = edits_[1], EditH2 = edits_[2], EditH3 = edits_[3], EditH4 = edits_[4];
    EditH5 = edits_[5], EditH6 = edits_[6], EditH7 = edits_[7], EditH8 = edits_[8], EditH9 = edits_[9];
    GroupHeader = LineGroup("Header", edits_, 0, 6, this);
    GroupFooter = LineGroup("Footer", edits_, 6, 4, this);

    Button26 = MakeButton(
        this, "Procitaj", "Button26", [this] { Button26Click(); });
    Button36 = MakeButton(
        this, "Upisi", "Button36", [this] { Button36Click(); });
    ButtonMem = MakeButton(this, "Mem", "ButtonMem", [this] { ButtonMemClick(); });

    auto* row = new QHBoxLayout;
    row->setSpacing(10);
    row->addWidget(Button26);
    row->addWidget(Button36);
    row->addWidget(ButtonMem);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(14, 12, 14, 12);
    layout->setSpacing(10);
    layout->addWidget(GroupHeader);
    layout->addWidget(GroupFooter);
    layout->addLayout(row);
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

void TFormZaglavlja::FormShow() {
    ReadLines();
    EditH0->setFocus();
}

// Results are not looked at: a failed read leaves its box empty, and reading back shows what
// the printer took.
void TFormZaglavlja::ReadLines() {
    for (int k = 0; k < LineCount; ++k) {
        edits_[k]->setText(PrinterText(FormFP->ReadHeaderLineOnce(k)));
        read_[k] = edits_[k]->text();
    }
}

void TFormZaglavlja::Button26Click() {
    ReadLines();
}

void TFormZaglavlja::Button36Click() {
    std::vector<std::string> texts;
    for (int k = 0; k < LineCount; ++k)
        texts.push_back(PrinterBytesOf(edits_[k]->text()));
    for (int k = 0; k < LineCount; ++k)
        memory_[k] = edits_[k]->text();
    // The first refused line is shown and ends the writes: after a lost printer each further
    // line would only wait out its time-out.
    JournalEntry entry(WindowRecord(), JournalAction::Headers, LinesText(read_, memory_));
    entry.SetAfter(LinesText(memory_, read_));
    for (int k = 0; k < LineCount; ++k) {
        FPCommand00& record = FormFP->WriteHeaderLineOnce(k, texts[k]);
        if (record.ResultCode() != FpResult::Ok)
            entry.OutcomeOf(record);
        if (ShowFailedWrite(record, windowTitle()))
            return;
        // The printer holds the line written: the value before of a second write.
        read_[k] = memory_[k];
    }
    entry.Succeeded();
}

// The lines as one text for the record, numbered as the printer numbers them; a line empty
// both before and after is left out.
std::string TFormZaglavlja::LinesText(const std::array<QString, LineCount>& lines,
                                      const std::array<QString, LineCount>& other) {
    std::string text;
    for (int k = 0; k < LineCount; ++k)
        if (!lines[k].isEmpty() || !other[k].isEmpty())
            text += (text.empty() ? "" : " | ") + std::to_string(k) + ": " + lines[k].toStdString();
    return text;
}

void TFormZaglavlja::ButtonMemClick() {
    for (int k = 0; k < LineCount; ++k)
        edits_[k]->setText(memory_[k]);
}
