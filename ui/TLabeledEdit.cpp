/*
 * Pairs a caption label with a one-line edit in a box layout whose direction follows the label
 * position. Text, length limit and read-only state pass straight through to the edit.
 */
#include "ui/TLabeledEdit.h"

#include <QBoxLayout>
#include <QLabel>
#include <QLineEdit>

namespace {

// QLineEdit's own limit when none is set.
constexpr int kUnlimited = 32767;

} // namespace

TLabeledEdit::TLabeledEdit(QWidget* parent)
    : QWidget(parent), label_(new QLabel(this)), edit_(new QLineEdit(this)) {
    auto* layout = new QBoxLayout(QBoxLayout::TopToBottom, this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(3);
    layout->addWidget(label_);
    layout->addWidget(edit_);
    // The buddy lets the label's mnemonic move focus to the edit, and the focus proxy sends focus
    // given to the whole widget there too.
    label_->setBuddy(edit_);
    setFocusProxy(edit_);
}

QString TLabeledEdit::Caption() const {
    return label_->text();
}

void TLabeledEdit::SetCaption(const QString& caption) {
    label_->setText(caption);
}

void TLabeledEdit::SetLabelPosition(LabelPosition position) {
    position_ = position;
    auto* layout = static_cast<QBoxLayout*>(this->layout());
    layout->setDirection(position == LabelPosition::Above ? QBoxLayout::TopToBottom
                                                          : QBoxLayout::LeftToRight);
}

QString TLabeledEdit::Text() const {
    return edit_->text();
}

void TLabeledEdit::SetText(const QString& text) {
    edit_->setText(text);
}

int TLabeledEdit::MaxLength() const {
    // The edit's default limit reads back as 0, so a limit of zero or less round-trips:
    // SetMaxLength(-5) stores 32767 and MaxLength() then returns 0.
    return edit_->maxLength() == kUnlimited ? 0 : edit_->maxLength();
}

void TLabeledEdit::SetMaxLength(int length) {
    edit_->setMaxLength(length > 0 ? length : kUnlimited);
}

bool TLabeledEdit::ReadOnly() const {
    return edit_->isReadOnly();
}

void TLabeledEdit::SetReadOnly(bool readOnly) {
    edit_->setReadOnly(readOnly);
}
