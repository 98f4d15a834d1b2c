/*
 * Lays the index titles out as equal rows in a band centred in the bar, and maps a pointer height
 * to a title index. A press reports that index to the handler, and so does each drag that moves
 * onto another title; the release only ends the pressed look. While pressed, the bar draws a
 * translucent dark rounded backdrop and white titles. Each press clears lastReported_, so the
 * title under the press is reported even if it was the last one reported before.
 */
#include "platform/uikit/TableViewIndexBar.h"

#include "platform/uikit/Font.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace uikit {

namespace {

constexpr double kTitleHeight = 15;
const QColor kTitleColor(90, 98, 110);

}  // namespace

TableViewIndexBar::TableViewIndexBar(View* superview) : View(QRectF(), superview) {}

void TableViewIndexBar::setTitles(const QStringList& titles) {
    titles_ = titles;
    update();
}

QRectF TableViewIndexBar::titlesArea() const {
    QRectF area = bounds().adjusted(0, 6, 0, -6);
    // Each title takes 15 points, capped at the bar's height less 6 at top and bottom. With 10
    // titles the band is 150 points; in a 100-point bar it shrinks to 88, or 8.8 per title.
    double height = std::min(area.height(), kTitleHeight * double(titles_.size()));
    return QRectF(area.left(), area.center().y() - height / 2, area.width(), height);
}

int TableViewIndexBar::indexAt(double y) const {
    if (titles_.isEmpty()) {
        return -1;
    }
    QRectF area = titlesArea();
    double step = area.height() / double(titles_.size());
    // Heights above or below the band clamp to the first or last title; a zero-height band maps to
    // the first.
    int index = step > 0 ? int((y - area.top()) / step) : 0;
    return std::clamp(index, 0, int(titles_.size()) - 1);
}

void TableViewIndexBar::drawRect(QPainter& painter, const QRectF&) {
    if (pressed_) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0, 0, 0, 50));
        painter.drawRoundedRect(bounds().adjusted(2, 2, -2, -2), 9, 9);
    }
    QRectF area = titlesArea();
    double step = titles_.isEmpty() ? 0 : area.height() / double(titles_.size());
    // The font size is the row height less 2, kept between 6 and 12 and rounded down: 15-point
    // rows give 12, 8.8-point rows give 6.
    painter.setFont(Font::boldSystemFont(std::floor(std::clamp(step - 2, 6.0, 12.0))));
    painter.setPen(pressed_ ? QColor(Qt::white) : kTitleColor);
    for (int i = 0; i < titles_.size(); ++i) {
        QRectF box(area.left(), area.top() + step * i, area.width(), step);
        painter.drawText(box, Qt::AlignCenter, titles_.at(i));
    }
}

void TableViewIndexBar::mousePressEvent(QMouseEvent* event) {
    pressed_ = true;
    lastReported_ = -1;
    update();
    report(event->position().y());
}

void TableViewIndexBar::mouseMoveEvent(QMouseEvent* event) {
    if (pressed_) {
        report(event->position().y());
    }
}

void TableViewIndexBar::mouseReleaseEvent(QMouseEvent*) {
    pressed_ = false;
    update();
}

void TableViewIndexBar::report(double y) {
    int index = indexAt(y);
    // Only a change of title reaches the handler, so a drag within one title calls it once.
    if (index >= 0 && index != lastReported_ && handler_) {
        lastReported_ = index;
        handler_(index, titles_.at(index));
    }
}

}  // namespace uikit
