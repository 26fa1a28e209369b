/*
 * Builds the period window for the periodic report: two read-only date fields of fixed width that
 * the window fills from the keys itself. FormShow clears both fields and focuses the first.
 * FormKeyPress swallows every key but Tab and turns digits, Backspace and Enter into edits, moves
 * and the OK result. FocusedField maps the focused inner edit back to its labelled field.
 */
#include "service/P04_param.h"

#include "ui/TLabeledEdit.h"

#include <QFontDatabase>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QVBoxLayout>

TFormParam* FormParam = nullptr;

namespace {

TLabeledEdit* DateEdit(QWidget* parent, const QString& caption) {
    auto* edit = new TLabeledEdit(parent);
    edit->SetCaption(caption);
    edit->SetMaxLength(TFormParam::DateLength);
    edit->SetReadOnly(true);
    QFont digits = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    digits.setPointSize(12);
    edit->Edit()->setFont(digits);
    // The width of eight zero digits plus 12 pixels, room for the six-digit date.
    edit->Edit()->setFixedWidth(QFontMetrics(digits).horizontalAdvance(QString(8, '0')) + 12);
    return edit;
}

} // namespace

TFormParam::TFormParam(QWidget* parent) : TForm(parent) {
    SetEscapeCloses(true);
    setWindowTitle("Unesite parametre");

    GroupBox1 = new QGroupBox("Period", this);
    LEditOd = DateEdit(GroupBox1, "Od (DDMMYY)");
    LEditDo = DateEdit(GroupBox1, "Do (DDMMYY)");
    auto* fields = new QHBoxLayout(GroupBox1);
    fields->setContentsMargins(14, 10, 14, 14);
    fields->setSpacing(24);
    fields->addWidget(LEditOd);
    fields->addWidget(LEditDo);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->addWidget(GroupBox1);

    setTabOrder(LEditOd, LEditDo);
    // The client area is fixed at the size the layout prefers.
    SetFixedClientSize(sizeHint().width(), sizeHint().height());
}

void TFormParam::FormShow() {
    LEditOd->SetText(QString());
    LEditDo->SetText(QString());
    LEditOd->setFocus();
}

TLabeledEdit* TFormParam::FocusedField() const {
    // Focus sits on the inner QLineEdit, not on the TLabeledEdit wrapper, so it is compared with
    // each field's Edit().
    QWidget* focused = ActiveControl();
    if (focused == LEditOd->Edit())
        return LEditOd;
    if (focused == LEditDo->Edit())
        return LEditDo;
    return nullptr;
}

void TFormParam::FormKeyPress(char& key) {
    // The key is saved before it is cleared, because the switch acts on what was typed.
    const char typed = key;
    // No key reaches the read-only fields: the window alone fills them. Tab still moves between them.
    if (typed != '\t')
        key = 0;
    TLabeledEdit* field = FocusedField();
    switch (typed) {
    // Backspace clears the whole field, not just one digit.
    case 8:
        if (field)
            field->SetText(QString());
        break;
    // Enter on the first field moves to the second; on the second it closes with mrOk, whatever
    // the fields hold at that moment.
    case 13:
        if (field == LEditOd)
            LEditDo->setFocus();
        else if (field == LEditDo)
            SetModalResult(mrOk);
        break;
    default:
        // A digit is added only while the field holds fewer than six, so a seventh is dropped.
        if (field && typed >= '0' && typed <= '9' && field->Text().size() < DateLength)
            field->SetText(field->Text() + QChar(typed));
        break;
    }
}
