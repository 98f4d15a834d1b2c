/*
 * Draws a bar split into equal cells, one per item, each with a tinted image, an elided title and
 * an optional red badge oval, and reports presses on enabled items. When an item changes, only its
 * cell and the badge oval drawn last time are repainted; drawnBadges_ keeps those ovals by index.
 * With setKeepsItemPictures, drawRect copies a kept pixel picture of each item when picturesFit
 * finds the painter lands on whole pixels. Otherwise it draws each item. Pictures are redrawn
 * whenever anything they show differs. drawnImages_ keeps each item's scaled, tinted image.
 */
#include "platform/uikit/TabBar.h"

#include "platform/uikit/Font.h"
#include "platform/uikit/Image.h"
#include "platform/uikit/StringDrawing.h"
#include "platform/uikit/TabBarItem.h"

#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPaintEngine>
#include <QPainterPath>

#include <cmath>

namespace uikit {

namespace {

const QColor kSelectedTint(0x3a, 0xb4, 0xff);
const QColor kNormalTint(0x92, 0x92, 0x92);
constexpr double kImageSide = 30;
constexpr double kBadgeHeight = 19;
// What antialiasing and the outline add around a badge's oval; the rest of an item keeps
// inside its cell.
constexpr double kPaintMargin = 2;

// The image's shape (its alpha) filled with `tint`, as bar icons are drawn.
QImage tinted(const QImage& image, const QColor& tint) {
    // The result is filled with the tint, then DestinationIn keeps it only as far as the shape's
    // alpha covers, so the image's colours are lost.
    QImage shape = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QImage result(shape.size(), QImage::Format_ARGB32_Premultiplied);
    result.fill(tint);
    QPainter painter(&result);
    painter.setCompositionMode(QPainter::CompositionMode_DestinationIn);
    painter.drawImage(0, 0, shape);
    return result;
}

}  // namespace

TabBar::TabBar(const QRectF& frame, View* superview)
    : View(frame, superview),
      titleFont_(Font::boldSystemFont(10)),
      badgeFont_(Font::boldSystemFont(13)) {
    setBackgroundColor(QColor(0x1a, 0x1a, 0x1a));
}

void TabBar::setItems(const QList<TabBarItem*>& items) {
    // Deleted items read as null through QPointer and have nothing to disconnect.
    for (const QPointer<TabBarItem>& item : items_) {
        if (item != nullptr) {
            disconnect(item, nullptr, this, nullptr);
        }
    }
    items_.clear();
    for (TabBarItem* item : items) {
        items_.append(item);
        // itemChanged looks the item up at signal time, so it finds the item's current index.
        connect(item, &TabBarItem::changed, this, [this, item] { itemChanged(item); });
    }
    // Badges and pictures are kept by index, so they no longer match the new items.
    drawnBadges_.clear();
    itemPictures_.clear();
    // An out-of-range selection falls back to the first item, or -1 when empty; a selection of -1
    // stays as it is.
    if (selectedIndex_ >= items_.size()) {
        selectedIndex_ = items_.isEmpty() ? -1 : 0;
    }
    update();
}

QList<TabBarItem*> TabBar::items() const {
    QList<TabBarItem*> items;
    for (const QPointer<TabBarItem>& item : items_) {
        // Deleted items come out as null.
        items.append(item.data());
    }
    return items;
}

void TabBar::setSelectedIndex(int index) {
    // There is no range check; an index matching no item highlights no cell.
    selectedIndex_ = index;
    update();
}

QRectF TabBar::itemRect(int index) const {
    if (items_.isEmpty()) {
        return {};
    }
    // Example: a 320-point bar with 5 items has 64-point cells, item 2 at x = 128.
    double width = bounds().width() / double(items_.size());
    return QRectF(index * width, 0, width, bounds().height());
}

void TabBar::itemChanged(TabBarItem* item) {
    const int index = int(items_.indexOf(item));
    // An item no longer in the bar repaints the whole bar.
    if (index < 0) {
        update();
        return;
    }
    QRectF area = itemExtent(index);
    // The oval drawn last time is added so that a badge that shrank or went away is painted over.
    if (index < drawnBadges_.size() && !drawnBadges_.at(index).isEmpty()) {
        area |= drawnBadges_.at(index).adjusted(-kPaintMargin, -kPaintMargin, kPaintMargin,
                                                kPaintMargin);
    }
    // A badge's margin can reach past the bar, so the area is cut to the view.
    update(area.toAlignedRect().intersected(rect()));
}

QRectF TabBar::badgeRect(int index, double textWidth) const {
    QRectF cell = itemRect(index);
    // The oval ends 10 points past the image's right edge. Example: cell at x 0 wide 64, text 8
    // wide: right = 32 + 15 + 10 = 57, width = max(19, 20) = 20, oval from 37 to 57.
    double right = cell.center().x() + kImageSide / 2 + 10;
    double width = std::max(kBadgeHeight, textWidth + 12);
    QRectF oval(right - width, 1, width, kBadgeHeight);
    // The last item's oval is pushed back to stay one point inside the bar.
    if (oval.right() > bounds().right() - 1) {
        oval.moveRight(bounds().right() - 1);
    }
    return oval;
}

double TabBar::badgeTextWidth(const QString& badge) const {
    return StringDrawing::width(badge, badgeFont_);
}

QRectF TabBar::itemExtent(int index) const {
    TabBarItem* item = items_.value(index);
    // Without a badge an item keeps to its cell; with one, its extent adds the oval and its paint
    // margin.
    if (item == nullptr || item->badgeValue().isEmpty()) {
        return itemRect(index);
    }
    return itemRect(index) |
           badgeRect(index, badgeTextWidth(item->badgeValue()))
               .adjusted(-kPaintMargin, -kPaintMargin, kPaintMargin, kPaintMargin);
}

void TabBar::setKeepsItemPictures(bool keeps) {
    keepsItemPictures_ = keeps;
    // Turning pictures off frees the kept ones.
    if (!keeps) {
        itemPictures_.clear();
    }
    update();
}

void TabBar::drawGround(QPainter& painter) const {
    QRectF area = bounds();
    // The top half gets a gloss from lighter to darker grey, under a 1-point black line along the
    // top.
    QLinearGradient gloss(area.topLeft(), QPointF(0, area.height() / 2));
    gloss.setColorAt(0, QColor(0x55, 0x55, 0x55));
    gloss.setColorAt(1, QColor(0x25, 0x25, 0x25));
    painter.fillRect(QRectF(0, 0, area.width(), area.height() / 2), gloss);
    painter.fillRect(QRectF(0, 0, area.width(), 1), QColor(0x0, 0x0, 0x0));
}

void TabBar::drawRect(QPainter& painter, const QRectF& rect) {
    // Resizing keeps the ovals recorded for indexes that still exist, and makes room for new ones.
    drawnBadges_.resize(items_.size());
    const bool copies = keepsItemPictures_ && picturesFit(painter);
    if (!copies) {
        itemPictures_.clear();
    }
    // Each picture already holds its cell's ground, so the ground is drawn only when drawing items
    // directly or when there are none.
    if (!copies || items_.isEmpty()) {
        drawGround(painter);
    }
    for (int index = 0; index < items_.size(); ++index) {
        // An item outside the repainted area is left as it is on screen.
        if (itemExtent(index).intersects(rect)) {
            if (copies) {
                copyItemPicture(painter, index);
            } else {
                drawItem(painter, index);
            }
        }
    }
}

QRect TabBar::pictureRect(int index, double scale) const {
    const QRectF cell = itemRect(index);
    // Example: a cell from 64 to 128 points at scale 2 becomes pixels 128 to 256, 128 wide.
    const int left = int(std::floor(cell.left() * scale));
    const int right = int(std::ceil(cell.right() * scale));
    return QRect(left, 0, right - left, int(std::ceil(bounds().height() * scale)));
}

bool TabBar::picturesFit(const QPainter& painter) const {
    // A copy gives the pixels that drawing gives when the pictures were drawn on the same
    // pixel grid: the painter only moves by whole device pixels (and scales by the device's
    // whole ratio), it paints on an image in a format the pictures can take, and nothing
    // blends the copy (no opacity, no clip of the painter's own that could cut a pixel).
    const QTransform& toDevice = painter.deviceTransform();
    const double scale = toDevice.m11();
    // Only a translation with an equal, positive, whole scale and whole-pixel offsets passes.
    if (toDevice.type() > QTransform::TxScale || scale != toDevice.m22() || scale <= 0 ||
        scale != std::round(scale) || toDevice.dx() != std::round(toDevice.dx()) ||
        toDevice.dy() != std::round(toDevice.dy()) || !Image::copiesAsDrawn(painter)) {
        return false;
    }
    // A copy replaces what lies under the bar: only a bar that covers it with its colour.
    if (!backgroundColor().isValid() || backgroundColor().alpha() != 255) {
        return false;
    }
    // Each item draws inside its own cell on whole pixels, so that a copy covers nothing a
    // neighbour drew; an oval reaches only into the items on its left, copied before it.
    for (int index = 0; index < items_.size(); ++index) {
        const QRectF cell = itemRect(index);
        if (cell.left() * scale != std::round(cell.left() * scale) ||
            cell.right() * scale != std::round(cell.right() * scale)) {
            return false;
        }
        TabBarItem* item = items_.at(index);
        // An oval past its cell's right edge would be erased by the next item's copy, which comes
        // later.
        if (item != nullptr && !item->badgeValue().isEmpty() &&
            itemExtent(index).right() > cell.right()) {
            return false;
        }
    }
    return true;
}

void TabBar::copyItemPicture(QPainter& painter, int index) {
    TabBarItem* item = items_.at(index);
    const double scale = painter.deviceTransform().m11();
    const QRect place = pictureRect(index, scale);
    QRectF oval;
    if (item != nullptr && !item->badgeValue().isEmpty()) {
        oval = badgeRect(index, badgeTextWidth(item->badgeValue()));
    }
    // The oval is recorded in every case, so itemChanged can repaint where it was.
    drawnBadges_[index] = oval;
    // The oval goes into the picture when all it paints falls inside it.
    const QRectF ovalExtent =
        oval.adjusted(-kPaintMargin, -kPaintMargin, kPaintMargin, kPaintMargin);
    // The + 1 is there because QRect::right() is left + width - 1.
    const bool ovalInPicture = !oval.isEmpty() && ovalExtent.left() * scale >= place.left() &&
                               ovalExtent.right() * scale <= place.right() + 1 &&
                               ovalExtent.bottom() * scale <= place.bottom() + 1;
    // An oval that does not fit in the picture is drawn over the copy afterwards.
    const QRectF pictureOval = ovalInPicture ? oval : QRectF();
    // Pictures take the format of the image painted on; a kept picture in another format is
    // redrawn.
    const QImage::Format format =
        static_cast<const QImage*>(painter.paintEngine()->paintDevice())->format();
    if (itemPictures_.size() != items_.size()) {
        itemPictures_.resize(items_.size());
    }
    ItemPicture& kept = itemPictures_[index];
    // Shown holds all a picture depends on. The image is compared by cache key, and any difference
    // redraws it.
    const ItemPicture::Shown shown{item != nullptr ? item->title() : QString(),
                                   item != nullptr ? item->image().cacheKey() : 0,
                                   item != nullptr && item->isEnabled(),
                                   index == selectedIndex_,
                                   itemRect(index),
                                   backgroundColor(),
                                   pictureOval,
                                   scale};
    if (kept.pixels.isNull() || kept.pixels.format() != format || !(kept.shown == shown)) {
        kept.shown = shown;
        // A fresh QImage holds no set pixels, so it is filled with the background before the
        // ground is drawn on it.
        kept.pixels = QImage(place.size(), format);
        QPainter picture(&kept.pixels);
        picture.setRenderHints(painter.renderHints());
        // The transform scales points to pixels and shifts by the place's origin, so the cell's
        // left edge lands on pixel 0.
        picture.setTransform(QTransform(scale, 0, 0, scale, -place.left(), -place.top()));
        picture.fillRect(bounds(), backgroundColor());
        drawGround(picture);
        if (item != nullptr) {
            drawItemContent(picture, index);
            if (ovalInPicture) {
                drawBadgeOval(picture, oval);
            }
        }
    }
    painter.save();
    // Source replaces the pixels under the copy, so translucent parts such as the highlight are
    // not laid over what was drawn before. save and restore keep this mode from the other items.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    // The target is the place back in points; the whole-pixel checks make this division exact.
    painter.drawImage(QRectF(place.left() / scale, place.top() / scale, place.width() / scale,
                             place.height() / scale),
                      kept.pixels, QRectF(kept.pixels.rect()));
    painter.restore();
    if (!oval.isEmpty()) {
        if (!ovalInPicture) {
            drawBadgeOval(painter, oval);
        }
        // The badge text is never kept in the picture; item is non-null here because only an item
        // with a badge gives an oval.
        drawBadgeText(painter, item->badgeValue(), oval);
    }
}

void TabBar::drawItem(QPainter& painter, int index) {
    TabBarItem* item = items_.at(index);
    if (item == nullptr) {
        return;
    }
    drawItemContent(painter, index);
    if (item->badgeValue().isEmpty()) {
        // Clearing the oval stops itemChanged from widening the repaint for a badge that is gone.
        drawnBadges_[index] = QRectF();
    } else {
        drawnBadges_[index] = badgeRect(index, badgeTextWidth(item->badgeValue()));
        drawBadgeOval(painter, drawnBadges_.at(index));
        drawBadgeText(painter, item->badgeValue(), drawnBadges_.at(index));
    }
}

void TabBar::drawItemContent(QPainter& painter, int index) {
    TabBarItem* item = items_.at(index);
    QRectF cell = itemRect(index);
    bool selected = index == selectedIndex_;
    if (selected) {
        QPainterPath highlight;
        // The selected cell gets a translucent white rounded box inset 2 points.
        highlight.addRoundedRect(cell.adjusted(2, 2, -2, -2), 3, 3);
        painter.fillPath(highlight, QColor(255, 255, 255, 40));
    }
    QColor tint = selected ? kSelectedTint : kNormalTint;
    if (!item->isEnabled()) {
        // A disabled item's tint is made translucent, for its image and, when not selected, its
        // title.
        tint.setAlpha(90);
    }
    QRectF imageRect(cell.center().x() - kImageSide / 2, 3, kImageSide, kImageSide);
    if (!item->image().isNull()) {
        // The tinted image is kept per index and rebuilt when the source image's key or the tint
        // changes, as on selection or enabling.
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
    painter.setFont(titleFont_);
    painter.setPen(selected ? QColor(Qt::white) : tint);
    // The title sits in a 13-point strip one point above the cell's bottom, inset a point at each
    // side.
    QRectF titleRect(cell.x() + 1, cell.bottom() - 14, cell.width() - 2, 13);
    StringDrawing::drawElidedText(painter, titleRect, Qt::AlignHCenter | Qt::AlignTop,
                                  item->title());
}

void TabBar::drawBadgeOval(QPainter& painter, const QRectF& oval) const {
    QPainterPath shape;
    // A radius of half the height makes the ends fully round; at the minimum width of 19 the oval
    // is a circle.
    shape.addRoundedRect(oval, kBadgeHeight / 2, kBadgeHeight / 2);
    painter.fillPath(shape, QColor(0xe0, 0x10, 0x10));
    painter.setPen(QPen(Qt::white, 1.5));
    painter.drawPath(shape);
}

void TabBar::drawBadgeText(QPainter& painter, const QString& badge, const QRectF& oval) const {
    painter.setPen(QPen(Qt::white, 1.5));
    painter.setFont(badgeFont_);
    StringDrawing::drawText(painter, oval, Qt::AlignCenter, badge);
}

void TabBar::mousePressEvent(QMouseEvent* event) {
    for (int index = 0; index < items_.size(); ++index) {
        // The first cell containing the press wins, so a point on a shared edge goes to the left
        // item. A press on a disabled or deleted item, or outside every cell, sends nothing.
        if (itemRect(index).contains(event->position()) && items_.at(index) != nullptr &&
            items_.at(index)->isEnabled()) {
            emit itemPressed(index);
            return;
        }
    }
}

}  // namespace uikit
