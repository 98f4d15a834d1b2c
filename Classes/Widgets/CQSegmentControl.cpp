/*
 * A segmented control that paints itself in one of two ways. ImageStyle puts per-segment images in
 * equal columns with centered titles; any other type gets a rounded bar with a gradient, where the
 * selected segment is shaded. The control keeps its own copies of the titles and two image lists.
 * Its insert, remove and set methods update these and then forward to the base control, so they
 * stay aligned by index. A touch selects a segment on touch down and reports a value change.
 */
#include "Classes/Widgets/CQSegmentControl.h"

#include "platform/uikit/Font.h"
#include "platform/uikit/StringDrawing.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace {

constexpr double kBarCornerRadius = 12;
const QColor kDefaultTint(55, 111, 214);

// An empty image slot at `index` of `images`, when the list reaches so far.
void insertImage(QList<uikit::Image>& images, int index) {
    if (index <= images.size())
        images.insert(index, uikit::Image());
}

void replaceImage(QList<uikit::Image>& images, const uikit::Image& image, int index) {
    // Does nothing beyond the end of the list, so an image for a segment the list does not reach
    // is not stored.
    if (index < images.size())
        images[index] = image;
}

}  // namespace

// `items_` keeps a copy of the titles because both drawing styles draw them from it.
CQSegmentControl::CQSegmentControl(const QStringList& items, int style, const QRectF& frame,
                                   uikit::View* superview)
    : uikit::SegmentedControl(items, frame, superview),
      items_(items),
      font_(uikit::Font::boldSystemFont(13)),
      segmentedType_(style) {}

void CQSegmentControl::setNormalImageItems(const QList<uikit::Image>& images) {
    normalImages_ = images;
    setNeedsDisplay();
}

void CQSegmentControl::setHighlightImageItems(const QList<uikit::Image>& images) {
    highlightImages_ = images;
    setNeedsDisplay();
}

void CQSegmentControl::setNormalImage(const uikit::Image& image, int index) {
    if (!isSegment(index))
        return;
    replaceImage(normalImages_, image, index);
    setNeedsDisplay();
}

void CQSegmentControl::setHighlightedImage(const uikit::Image& image, int index) {
    if (!isSegment(index))
        return;
    replaceImage(highlightImages_, image, index);
    setNeedsDisplay();
}

void CQSegmentControl::setSelectedItemColor(const QColor& color) {
    selectedItemColor_ = color;
    setNeedsDisplay();
}

void CQSegmentControl::setUnselectedItemColor(const QColor& color) {
    unselectedItemColor_ = color;
    setNeedsDisplay();
}

void CQSegmentControl::setFont(const QFont& font) {
    // The font is kept for this control's own drawing and also passed to the base control.
    font_ = font;
    uikit::SegmentedControl::setFont(font);
}

void CQSegmentControl::setSegmentedType(int type) {
    if (type == segmentedType_)
        return;
    segmentedType_ = type;
    setNeedsDisplay();
}

void CQSegmentControl::insertSegment(const QString& title, int index) {
    // `index` may equal the count, which appends. Both image lists gain a slot at the same place,
    // so later images stay with their segments.
    if (index < 0 || index > items_.size())
        return;
    items_.insert(index, title);
    insertImage(normalImages_, index);
    insertImage(highlightImages_, index);
    uikit::SegmentedControl::insertSegment(title, index);
}

void CQSegmentControl::removeSegment(int index) {
    if (!isSegment(index))
        return;
    items_.removeAt(index);
    // Image lists can be shorter than the segments, so each is trimmed only where it reaches
    // `index`.
    if (index < normalImages_.size())
        normalImages_.removeAt(index);
    if (index < highlightImages_.size())
        highlightImages_.removeAt(index);
    uikit::SegmentedControl::removeSegment(index);
}

void CQSegmentControl::setTitleForSegment(const QString& title, int index) {
    if (!isSegment(index))
        return;
    items_[index] = title;
    uikit::SegmentedControl::setTitleForSegment(title, index);
}

int CQSegmentControl::touchedSegment(double x) const {
    const int count = numberOfSegments();
    if (count == 0 || bounds().width() <= 0)
        return noSegment;
    // A touch on the right edge itself (x = width) would name a segment past the last.
    const int index = int(std::floor(x * count / bounds().width()));
    return std::clamp(index, 0, count - 1);
}

bool CQSegmentControl::beginTracking(const QPointF& point) {
    const int touched = touchedSegment(point.x());
    if (touched == noSegment)
        return false;
    // Selection happens on touch down, and the value-changed event is sent even when the touched
    // segment was already selected.
    setSelectedSegmentIndex(touched);
    sendActionsForControlEvents(uikit::ControlEventValueChanged);
    return false;
}

void CQSegmentControl::endTracking(const QPointF&) {}

void CQSegmentControl::drawRect(QPainter& painter, const QRectF&) {
    if (segmentedType_ == ImageStyle)
        drawImageStyle(painter);
    else
        drawBarStyle(painter);
}

void CQSegmentControl::drawImageStyle(QPainter& painter) {
    const int count = numberOfSegments();
    if (count == 0)
        return;
    // The width is rounded, so columns can overrun the bounds. For example, 320 / 3 rounds to 107,
    // so the last column ends at 321.
    const double width = std::round(bounds().width() / count);
    painter.setFont(font_);
    for (int i = 0; i < count; ++i) {
        const bool selected = i == selectedSegmentIndex();
        const QList<uikit::Image>& images = selected ? highlightImages_ : normalImages_;
        // An image is drawn at its own size from the column's top-left corner; a null image or a
        // missing slot leaves only the title.
        if (i < images.size() && !images[i].isNull())
            images[i].drawAtPoint(painter, QPointF(i * width, 0));
        const QSizeF title = uikit::StringDrawing::sizeWithFont(items_.value(i), font_);
        // The title is centered by its measured size; `value` gives an empty title where `items_`
        // is shorter.
        const QRectF titleRect(i * width + (width - title.width()) / 2,
                               (bounds().height() - title.height()) / 2, title.width(),
                               title.height());
        painter.setPen(selected ? selectedItemColor_ : unselectedItemColor_);
        painter.drawText(titleRect, Qt::AlignCenter, items_.value(i));
    }
}

void CQSegmentControl::drawBarStyle(QPainter& painter) {
    // Insetting by half a pixel puts the one-pixel outline drawn below on whole pixels.
    const QRectF bar = bounds().adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(bar, kBarCornerRadius, kBarCornerRadius);
    QLinearGradient plain(bar.topLeft(), bar.bottomLeft());
    plain.setColorAt(0, Qt::white);
    plain.setColorAt(1, QColor(200, 200, 200));
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(shape, plain);
    painter.setClipPath(shape);  // the first and last segments take the rounded corners
    const int count = numberOfSegments();
    for (int i = 0; i < count; ++i) {
        const QRectF segment = segmentRect(i);
        const bool selected = i == selectedSegmentIndex();
        if (selected) {
            QLinearGradient shade(segment.topLeft(), segment.bottomLeft());
            shade.setColorAt(0, kDefaultTint.lighter(130));
            shade.setColorAt(1, kDefaultTint.darker(115));
            painter.fillRect(segment, shade);
        } else if (i > 0 && i - 1 != selectedSegmentIndex()) {
            painter.setPen(QColor(160, 160, 160));
            painter.drawLine(segment.topLeft(), segment.bottomLeft());
        }
        painter.setPen(selected ? selectedItemColor_ : unselectedItemColor_);
        painter.setFont(font_);
        painter.drawText(segment, Qt::AlignCenter, items_.value(i));
    }
    // Restoring drops the clip before the outline is drawn, so the outline is not cut by its own
    // path and lies over every fill.
    painter.restore();
    painter.setPen(QColor(140, 140, 140));
    painter.setRenderHint(QPainter::Antialiasing);
    painter.drawPath(shape);
}
