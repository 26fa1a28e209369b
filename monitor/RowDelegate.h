#pragma once

#include <QHash>
#include <QStaticText>
#include <QStyledItemDelegate>

#include <vector>

// Draws the monitor's cells as plain text on their background, cut to the column's width with an
// ellipsis. A table that scrolls by thousands of rows a second draws its screenful again each
// time, and most cells repeat (the command, the status, the result): each text is laid out once
// for its column's width and drawn from that layout since.
class RowDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;

private:
    struct Column {
        int Width = -1;
        QHash<QString, QStaticText> Texts;
    };
    const QStaticText& Laid(int column, const QString& text, int width, const QFont& font) const;

    mutable std::vector<Column> columns_;
};
