/*
 * Draws a panel with up to two one-pixel bevels, outer then inner, and its caption inside them. A
 * left press followed by a left release inside the panel becomes Click, which runs OnClick under
 * Application::Guard. The colour and font setters change the widget's own palette and font, so the
 * background fill and the caption pen follow them.
 */
#include "ui/TPanel.h"

#include "ui/Application.h"

#include <QMouseEvent>
#include <QPainter>
#include <qdrawutil.h>

namespace {

constexpr int kTextMargin = 4;

void DrawBevel(QPainter& painter, const QRect& rect, TPanel::Bevel bevel, const QPalette& palette) {
    if (bevel != TPanel::Bevel::None)
        qDrawShadePanel(&painter, rect, palette, bevel == TPanel::Bevel::Lowered, 1);
}

} // namespace

TPanel::TPanel(QWidget* parent) : QWidget(parent) {
    setAutoFillBackground(true);
}

void TPanel::SetCaption(const QString& caption) {
    caption_ = caption;
    // The caption's size feeds sizeHint, so the layout is told to ask again.
    updateGeometry();
    update();
}

void TPanel::SetBevelOuter(Bevel bevel) {
    outer_ = bevel;
    update();
}

void TPanel::SetBevelInner(Bevel bevel) {
    inner_ = bevel;
    update();
}

QColor TPanel::Color() const {
    return palette().color(QPalette::Window);
}

void TPanel::SetColor(const QColor& color) {
    QPalette colours = palette();
    colours.setColor(QPalette::Window, color);
    setPalette(colours);
}

QColor TPanel::FontColor() const {
    return palette().color(QPalette::WindowText);
}

void TPanel::SetFontColor(const QColor& color) {
    QPalette colours = palette();
    colours.setColor(QPalette::WindowText, color);
    setPalette(colours);
}

void TPanel::SetFontSize(int points) {
    QFont larger = font();
    larger.setPointSize(points);
    setFont(larger);
}

void TPanel::SetAlignment(Qt::Alignment alignment) {
    alignment_ = alignment;
    update();
}

void TPanel::Click() {
    if (OnClick)
        Application::Guard([this] { OnClick(this); });
}

int TPanel::BevelWidth() const {
    return (outer_ != Bevel::None ? 1 : 0) + (inner_ != Bevel::None ? 1 : 0);
}

QSize TPanel::sizeHint() const {
    const QSize text = fontMetrics().size(0, caption_);
    // Each bevel takes one pixel and the text a margin of 4 on both sides. With the default Raised
    // outer bevel and no inner one, a 50 by 14 caption hints 60 by 24.
    const int frame = 2 * (BevelWidth() + kTextMargin);
    return {text.width() + frame, text.height() + frame};
}

void TPanel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QRect area = rect();
    DrawBevel(painter, area, outer_, palette());
    if (outer_ != Bevel::None)
        area.adjust(1, 1, -1, -1);
    DrawBevel(painter, area, inner_, palette());
    if (inner_ != Bevel::None)
        area.adjust(1, 1, -1, -1);
    painter.setPen(FontColor());
    painter.drawText(area.adjusted(kTextMargin, 0, -kTextMargin, 0), static_cast<int>(alignment_), caption_);
}

void TPanel::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        pressed_ = true;
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void TPanel::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && pressed_) {
        pressed_ = false;
        event->accept();
        // A press dragged off the panel and released outside clears pressed_ without clicking.
        if (rect().contains(event->position().toPoint()))
            Click();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}
