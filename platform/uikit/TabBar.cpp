#include "platform/uikit/TabBar.h"

#include "platform/uikit/Font.h"
#include "platform/uikit/StringDrawing.h"
#include "platform/uikit/TabBarItem.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace uikit {

namespace {

const QColor kSelectedTint(0x3a, 0xb4, 0xff);
const QColor kNormalTint(0x92, 0x92, 0x92);
constexpr double kImageSide = 30;

// The image's shape (its alpha) filled with `tint`, as bar icons are drawn.
QImage tinted(const QImage& image, const QColor& tint) {
    QImage shape = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QImage result(shape.size(), QImage::Format_ARGB32_Premultiplied);
    result.fill(tint);
    QPainter painter(&result);
    painter.setCompositionMode(QPainter::CompositionMode_DestinationIn);
    painter.drawImage(0, 0, shape);
    return result;
}

}  // namespace

TabBar::TabBar(const QRectF& frame, View* superview) : View(frame, superview) {
    setBackgroundColor(QColor(0x1a, 0x1a, 0x1a));
}

void TabBar::setItems(const QList<TabBarItem*>& items) {
    for (const QPointer<TabBarItem>& item : items_) {
        if (item != nullptr) {
            disconnect(item, nullptr, this, nullptr);
        }
    }
    items_.clear();
    for (TabBarItem* item : items) {
        items_.append(item);
        connect(item, &TabBarItem::changed, this, [this] { update(); });
    }
    if (selectedIndex_ >= items_.size()) {
        selectedIndex_ = items_.isEmpty() ? -1 : 0;
    }
    update();
}

QList<TabBarItem*> TabBar::items() const {
    QList<TabBarItem*> items;
    for (const QPointer<TabBarItem>& item : items_) {
        items.append(item.data());
    }
    return items;
}

void TabBar::setSelectedIndex(int index) {
    selectedIndex_ = index;
    update();
}

QRectF TabBar::itemRect(int index) const {
    if (items_.isEmpty()) {
        return {};
    }
    double width = bounds().width() / double(items_.size());
    return QRectF(index * width, 0, width, bounds().height());
}

void TabBar::drawRect(QPainter& painter, const QRectF&) {
    QRectF area = bounds();
    QLinearGradient gloss(area.topLeft(), QPointF(0, area.height() / 2));
    gloss.setColorAt(0, QColor(0x55, 0x55, 0x55));
    gloss.setColorAt(1, QColor(0x25, 0x25, 0x25));
    painter.fillRect(QRectF(0, 0, area.width(), area.height() / 2), gloss);
    painter.fillRect(QRectF(0, 0, area.width(), 1), QColor(0x0, 0x0, 0x0));
    for (int index = 0; index < items_.size(); ++index) {
        drawItem(painter, index);
    }
}

void TabBar::drawItem(QPainter& painter, int index) {
    TabBarItem* item = items_.at(index);
    if (item == nullptr) {
        return;
    }
    QRectF cell = itemRect(index);
    bool selected = index == selectedIndex_;
    if (selected) {
        QPainterPath highlight;
        highlight.addRoundedRect(cell.adjusted(2, 2, -2, -2), 3, 3);
        painter.fillPath(highlight, QColor(255, 255, 255, 40));
    }
    QColor tint = selected ? kSelectedTint : kNormalTint;
    if (!item->isEnabled()) {
        tint.setAlpha(90);
    }
    QRectF imageRect(cell.center().x() - kImageSide / 2, 3, kImageSide, kImageSide);
    if (!item->image().isNull()) {
        if (drawnImages_.size() <= index) {
            drawnImages_.resize(index + 1);
        }
        DrawnImage& drawn = drawnImages_[index];
        if (drawn.image.isNull() || drawn.source != item->image().cacheKey() ||
            drawn.tint != tint.rgba()) {
            drawn = {item->image().cacheKey(), tint.rgba(),
                     tinted(item->image().scaled(imageRect.size().toSize(), Qt::KeepAspectRatio,
                                                 Qt::SmoothTransformation),
                            tint)};
        }
        const QImage& image = drawn.image;
        QPointF origin(imageRect.center().x() - image.width() / 2.0,
                       imageRect.center().y() - image.height() / 2.0);
        painter.drawImage(origin, image);
    }
    QFont font = Font::boldSystemFont(10);
    painter.setFont(font);
    painter.setPen(selected ? QColor(Qt::white) : tint);
    QRectF titleRect(cell.x() + 1, cell.bottom() - 14, cell.width() - 2, 13);
    QString title = StringDrawing::elidedText(item->title(), font, titleRect.width());
    painter.drawText(titleRect, Qt::AlignHCenter | Qt::AlignTop, title);
    if (!item->badgeValue().isEmpty()) {
        drawBadge(painter, item->badgeValue(), QPointF(imageRect.right() + 10, 1));
    }
}

void TabBar::drawBadge(QPainter& painter, const QString& badge, const QPointF& topRight) {
    QFont font = Font::boldSystemFont(13);
    QFontMetricsF metrics(font);
    double height = 19;
    double width = std::max(height, metrics.horizontalAdvance(badge) + 12);
    QRectF oval(topRight.x() - width, topRight.y(), width, height);
    if (oval.right() > bounds().right() - 1) {
        oval.moveRight(bounds().right() - 1);
    }
    QPainterPath shape;
    shape.addRoundedRect(oval, height / 2, height / 2);
    painter.fillPath(shape, QColor(0xe0, 0x10, 0x10));
    painter.setPen(QPen(Qt::white, 1.5));
    painter.drawPath(shape);
    painter.setFont(font);
    painter.drawText(oval, Qt::AlignCenter, badge);
}

void TabBar::mousePressEvent(QMouseEvent* event) {
    for (int index = 0; index < items_.size(); ++index) {
        if (itemRect(index).contains(event->position()) && items_.at(index) != nullptr &&
            items_.at(index)->isEnabled()) {
            emit itemPressed(index);
            return;
        }
    }
}

}  // namespace uikit
