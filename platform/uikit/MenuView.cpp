/*
 * Draws the edit menu's bubble, a dark rounded bar of titles with an arrow at the target, and
 * reports a released item by index. setTitles sizes the view from the titles' widths; pointAt then
 * places that size above or below the target and sets the arrow, so titles come before pointAt.
 * itemRect serves both drawing and hit testing.
 */
#include "platform/uikit/MenuView.h"

#include "platform/uikit/Font.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace uikit {

namespace {

constexpr double barHeight = 36;
constexpr double arrowHeight = 8;
constexpr double itemPadding = 12;
constexpr double screenMargin = 4;

QFont menuFont() {
    return Font::boldSystemFont(14);
}

}  // namespace

MenuView::MenuView(View* superview) : View(QRectF(), superview) {}

void MenuView::setTitles(const QStringList& titles) {
    titles_ = titles;
    widths_.clear();
    QFontMetricsF metrics(menuFont());
    double width = 0;
    for (const QString& title : titles) {
        // Title width plus 12 on each side, rounded up: a title 40.3 wide gives 65.
        widths_ << std::ceil(metrics.horizontalAdvance(title) + 2 * itemPadding);
        width += widths_.back();
    }
    // Keeps the current top-left; the height is bar plus arrow, 44.
    setFrame(QRectF(frame().topLeft(), QSizeF(width, barHeight + arrowHeight)));
    update();
}

void MenuView::pointAt(const QRectF& target) {
    QSizeF area = superview() != nullptr ? superview()->bounds().size() : bounds().size();
    QSizeF size = frame().size();
    // Goes above the target, arrow pointing down, when at least 4 points of room lie over it;
    // otherwise below, arrow pointing up.
    arrowDown_ = target.top() - size.height() >= screenMargin;
    double y = arrowDown_ ? target.top() - size.height() : target.bottom();
    // Centred on the target and kept 4 from both edges; a bubble wider than the area gets an upper
    // bound of the margin, so it sits at x 4.
    double x = std::clamp(target.center().x() - size.width() / 2, screenMargin,
                          std::max(screenMargin, area.width() - size.width() - screenMargin));
    setFrame(QRectF(QPointF(x, y), size));
    // In the bubble's own coordinates, at least 12 from each end: a target centre at 100 with x 60
    // puts the arrow at 40.
    arrowX_ = std::clamp(target.center().x() - x, 12.0, std::max(12.0, size.width() - 12));
    update();
}

QRectF MenuView::itemRect(int index) const {
    double left = 0;
    for (int i = 0; i < index; ++i) {
        // value returns 0 past the end, so an index beyond the titles gets a zero-width rectangle
        // at the far right.
        left += widths_.value(i);
    }
    return QRectF(left, barRect().top(), widths_.value(index), barHeight);
}

void MenuView::setOnItemPressed(std::function<void(int)> handler) {
    onItemPressed_ = std::move(handler);
}

QRectF MenuView::barRect() const {
    // The arrow takes the 8 points above the bar when pointing up, and those below it when
    // pointing down.
    return QRectF(0, arrowDown_ ? 0 : arrowHeight, bounds().width(), barHeight);
}

void MenuView::drawRect(QPainter& painter, const QRectF&) {
    QRectF bar = barRect();
    QPainterPath shape;
    shape.addRoundedRect(bar, 7, 7);
    QPolygonF arrow;
    double tipY = arrowDown_ ? bar.bottom() + arrowHeight : bar.top() - arrowHeight;
    // The arrow's base reaches one point into the bar; with winding fill the overlap fills as one
    // shape.
    double baseY = arrowDown_ ? bar.bottom() - 1 : bar.top() + 1;
    arrow << QPointF(arrowX_ - arrowHeight, baseY) << QPointF(arrowX_, tipY)
          << QPointF(arrowX_ + arrowHeight, baseY);
    shape.addPolygon(arrow);
    shape.setFillRule(Qt::WindingFill);
    painter.fillPath(shape, QColor(30, 30, 30, 235));

    painter.setFont(menuFont());
    for (int i = 0; i < titles_.size(); ++i) {
        QRectF item = itemRect(i);
        // A divider on each item's left edge, except the first item's.
        if (i > 0) {
            painter.setPen(QColor(90, 90, 90));
            painter.drawLine(QPointF(item.left(), item.top() + 1),
                             QPointF(item.left(), item.bottom() - 1));
        }
        painter.setPen(Qt::white);
        painter.drawText(item, Qt::AlignCenter, titles_[i]);
    }
}

void MenuView::mouseReleaseEvent(QMouseEvent* event) {
    for (int i = 0; i < titles_.size(); ++i) {
        // Only the first item containing the point counts, and only when a handler is set.
        if (itemRect(i).contains(event->position()) && onItemPressed_) {
            onItemPressed_(i);
            return;
        }
    }
}

}  // namespace uikit
