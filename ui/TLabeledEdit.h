#pragma once

#include <QWidget>

class QLabel;
class QLineEdit;

// An edit box with its caption label above it or to its left. The keyboard focus goes to the edit.
class TLabeledEdit : public QWidget {
    Q_OBJECT

public:
    enum class LabelPosition { Above, Left };

    explicit TLabeledEdit(QWidget* parent = nullptr);

    QString Caption() const;
    void SetCaption(const QString& caption);
    LabelPosition Position() const { return position_; }
    void SetLabelPosition(LabelPosition position);

    QString Text() const;
    // Holds at most MaxLength characters: a longer text is cut to that length.
    void SetText(const QString& text);
    // The most characters the edit holds; 0 means no limit.
    int MaxLength() const;
    void SetMaxLength(int length);
    bool ReadOnly() const;
    void SetReadOnly(bool readOnly);

    QLineEdit* Edit() const { return edit_; }
    QLabel* Label() const { return label_; }

private:
    QLabel* label_;
    QLineEdit* edit_;
    LabelPosition position_ = LabelPosition::Above;
};
