/*
 * Keeps a list of titles with a selected and a pressed index, each a valid index or noSegment.
 * Segments share the width equally, so both drawing and tracking find a segment by dividing x by
 * the segment width. A press records the pressed segment. A release on that same segment selects
 * it and sends ValueChanged. Inserting and removing titles shifts the selected index so it stays
 * on the same title.
 */
#include "platform/uikit/SegmentedControl.h"

#include "platform/uikit/Font.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace uikit {

SegmentedControl::SegmentedControl(const QStringList& titles, const QRectF& frame, View* superview)
    : Control(frame, superview), titles_(titles), font_(Font::boldSystemFont(13)) {}

void SegmentedControl::setTitleForSegment(const QString& title, int index) {
    // An index outside the titles is ignored.
    if (index >= 0 && index < numberOfSegments()) {
        titles_[index] = title;
        update();
    }
}

void SegmentedControl::insertSegment(const QString& title, int index) {
    // Out-of-range indices clamp: -3 inserts first, past the end appends. A selection at or after
    // the insertion moves up: selected 2, insert at 1, selected 3.
    index = std::clamp(index, 0, numberOfSegments());
    titles_.insert(index, title);
    if (selected_ >= index) {
        ++selected_;
    }
    update();
}

void SegmentedControl::removeSegment(int index) {
    if (index < 0 || index >= numberOfSegments()) {
        return;
    }
    titles_.removeAt(index);
    // Removing the selected segment leaves none selected; later ones move down: selected 3, remove
    // 1, selected 2.
    if (selected_ == index) {
        selected_ = noSegment;
    } else if (selected_ > index) {
        --selected_;
    }
    update();
}

void SegmentedControl::setSelectedSegmentIndex(int index) {
    // Any out-of-range index clears the selection.
    selected_ = index >= 0 && index < numberOfSegments() ? index : noSegment;
    update();
}

void SegmentedControl::setTintColor(const QColor& color) {
    tint_ = color;
    update();
}

void SegmentedControl::setFont(const QFont& font) {
    font_ = font;
    update();
}

int SegmentedControl::segmentAt(double x) const {
    if (numberOfSegments() == 0 || x < 0 || x >= bounds().width()) {
        return noSegment;
    }
    // Width 300 with 3 segments gives 100 each, so x 250 gives floor(2.5) = 2; the min keeps
    // rounding at the right edge inside the last segment.
    return std::min(numberOfSegments() - 1,
                    int(std::floor(x / (bounds().width() / numberOfSegments()))));
}

QRectF SegmentedControl::segmentRect(int index) const {
    // No segments gives width 0 instead of dividing by zero; the index is not checked.
    double width = numberOfSegments() > 0 ? bounds().width() / numberOfSegments() : 0;
    return QRectF(index * width, 0, width, bounds().height());
}

void SegmentedControl::drawRect(QPainter& painter, const QRectF&) {
    // The half-point inset puts the one-point outline on pixel centres; the clip below keeps
    // segment fills inside the rounded corners.
    QRectF outline = bounds().adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(outline, 5, 5);
    QColor tint = isEnabled() ? tint_ : QColor(170, 170, 170);
    painter.fillPath(shape, Qt::white);
    painter.save();
    painter.setClipPath(shape);
    painter.setFont(font_);
    for (int i = 0; i < numberOfSegments(); ++i) {
        QRectF segment = segmentRect(i);
        bool filled = i == selected_ || i == pressed_;
        if (filled) {
            // A pressed segment that is not selected gets a lighter tint, the selected one the
            // full tint with a white title.
            painter.fillRect(segment, i == pressed_ && i != selected_ ? tint.lighter(160) : tint);
        }
        // A divider at each segment's left edge, except the first.
        if (i > 0) {
            painter.setPen(tint);
            painter.drawLine(segment.topLeft(), segment.bottomLeft());
        }
        painter.setPen(i == selected_ ? Qt::white : tint);
        painter.drawText(
            segment.adjusted(4, 0, -4, 0), Qt::AlignCenter,
            QFontMetrics(font_).elidedText(titles_[i], Qt::ElideRight, int(segment.width() - 8)));
    }
    painter.restore();
    // Drawn after the restore, unclipped, over the fills.
    painter.setPen(tint);
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(shape);
}

bool SegmentedControl::beginTracking(const QPointF& point) {
    // A press outside the bounds highlights nothing; returning true keeps tracking.
    pressed_ = segmentAt(point.x());
    update();
    return true;
}

void SegmentedControl::endTracking(const QPointF& point) {
    int tapped = segmentAt(point.x());
    bool sameSegment = tapped != noSegment && tapped == pressed_;
    pressed_ = noSegment;
    // Only a release on the pressed segment counts, and it sends only when it changes the
    // selection or the control is momentary, which never changes selected_.
    if (sameSegment && (momentary_ || tapped != selected_)) {
        if (!momentary_) {
            selected_ = tapped;
        }
        sendActionsForControlEvents(ControlEventValueChanged);
    }
    update();
}

void SegmentedControl::cancelTracking() {
    // Clears the highlight without sending an event.
    pressed_ = noSegment;
    Control::cancelTracking();
    update();
}

}  // namespace uikit
