/*
 * Paints each table cell by filling its background and drawing its display text from a per-column
 * cache of prepared QStaticText layouts. paint picks the colours and margin and asks Laid for the
 * layout. Laid keeps one cache per column index and discards it whenever that column's width
 * changes or the cache fills.
 */
#include "monitor/RowDelegate.h"

#include <QApplication>
#include <QPainter>
#include <QStyle>

namespace {

// The texts a column keeps laid out: beyond it (a column of times, each new) it starts afresh.
constexpr int MostTexts = 2048;

} // namespace

const QStaticText& RowDelegate::Laid(int column, const QString& text, int width, const QFont& font) const {
    // Columns are added on first use, so any column index gets its own cache.
    if (static_cast<std::size_t>(column) >= columns_.size())
        columns_.resize(static_cast<std::size_t>(column) + 1);
    Column& c = columns_[static_cast<std::size_t>(column)];
    // Cached layouts are elided for the old width, so a resize starts the column afresh.
    if (c.Width != width || c.Texts.size() >= MostTexts) {
        c.Texts.clear();
        c.Width = width;
    }
    // The key is the full text, while the stored layout holds the elided form.
    auto found = c.Texts.find(text);
    if (found == c.Texts.end()) {
        QStaticText laid(QFontMetrics(font).elidedText(text, Qt::ElideRight, width));
        laid.setTextFormat(Qt::PlainText);
        laid.setPerformanceHint(QStaticText::AggressiveCaching);
        laid.prepare(QTransform(), font);
        found = c.Texts.insert(text, laid);
    }
    return *found;
}

void RowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                        const QModelIndex& index) const {
    const bool selected = (option.state & QStyle::State_Selected) != 0;
    if (selected) {
        painter->fillRect(option.rect, option.palette.brush(QPalette::Active, QPalette::Highlight));
    } else {
        const QVariant background = index.data(Qt::BackgroundRole);
        if (background.canConvert<QColor>())
            painter->fillRect(option.rect, background.value<QColor>());
    }
    const QString text = index.data(Qt::DisplayRole).toString();
    // An empty cell still gets its background, but no text.
    if (text.isEmpty())
        return;
    const QStyle* style = option.widget != nullptr ? option.widget->style() : QApplication::style();
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, option.widget) + 1;
    // The text gets a margin on each side: a cell 100 pixels wide with a margin of 3 leaves 94
    // pixels.
    const QStaticText& laid = Laid(index.column(), text, option.rect.width() - 2 * margin, option.font);
    painter->setPen(
        option.palette.color(QPalette::Active, selected ? QPalette::HighlightedText : QPalette::Text));
    // Centres one line of text vertically in the cell.
    const int top = option.rect.top() + (option.rect.height() - option.fontMetrics.height()) / 2;
    painter->setFont(option.font);
    painter->drawStaticText(option.rect.left() + margin, top, laid);
}
