/*
 * Draws a section header's title in one of two looks chosen at construction. Grouped tables get a
 * bold 17-point caption at the bottom of the view. Plain tables get a vertical gradient bar with a
 * dark top line and a title centred vertically. Either way a second copy of the title one point
 * lower gives it an edge, and long titles are cut with an ellipsis at the right. The view takes no
 * touches, so they go to what lies under it.
 */
#include "platform/uikit/TableViewHeaderFooterView.h"

#include "platform/uikit/Font.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace uikit {

namespace {

// Deep enough for the white title to read.
const QColor kPlainTop(112, 128, 144, 240);
const QColor kPlainBottom(84, 100, 116, 240);
const QColor kGroupedText(76, 86, 108);

}  // namespace

TableViewHeaderFooterView::TableViewHeaderFooterView(const QString& text, bool grouped)
    : text_(text), grouped_(grouped) {
    setUserInteractionEnabled(false);
}

void TableViewHeaderFooterView::setText(const QString& text) {
    text_ = text;
    update();
}

void TableViewHeaderFooterView::drawRect(QPainter& painter, const QRectF&) {
    QRectF area = bounds();
    if (grouped_) {
        QFont font = Font::boldSystemFont(17);
        // Grouped captions stay 20 points in from each side and end 7 points above the bottom, so
        // they sit just over the group.
        QRectF box = area.adjusted(20, 0, -20, -7);
        QString shown = QFontMetricsF(font).elidedText(text_, Qt::ElideRight, box.width());
        painter.setFont(font);
        painter.setPen(Qt::white);
        // The white copy, drawn first and one point lower, shows as a light edge under the
        // coloured title drawn over it.
        painter.drawText(box.translated(0, 1), Qt::AlignLeft | Qt::AlignBottom, shown);
        painter.setPen(kGroupedText);
        painter.drawText(box, Qt::AlignLeft | Qt::AlignBottom, shown);
        return;
    }
    QLinearGradient gradient(area.topLeft(), area.bottomLeft());
    gradient.setColorAt(0, kPlainTop);
    gradient.setColorAt(1, kPlainBottom);
    painter.fillRect(area, gradient);
    painter.setPen(QColor(70, 82, 94));
    painter.drawLine(QPointF(0, 0.5), QPointF(area.width(), 0.5));
    // The size is the bar's height less 4, at most 18, rounded down: a 20-point bar gets 16, a
    // 30-point bar gets 18.
    QFont font = Font::boldSystemFont(std::floor(std::min(18.0, area.height() - 4)));
    QRectF box = area.adjusted(12, 0, -12, 0);
    QString shown = QFontMetricsF(font).elidedText(text_, Qt::ElideRight, box.width());
    painter.setFont(font);
    painter.setPen(QColor(40, 50, 60));
    // Here the order is reversed: a dark copy one point lower, then the white title.
    painter.drawText(box.translated(0, 1), Qt::AlignLeft | Qt::AlignVCenter, shown);
    painter.setPen(Qt::white);
    painter.drawText(box, Qt::AlignLeft | Qt::AlignVCenter, shown);
}

}  // namespace uikit
