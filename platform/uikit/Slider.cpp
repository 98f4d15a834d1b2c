/*
 * Maps the value linearly onto the thumb centre's x across the bounds minus one thumb diameter, so
 * the thumb stays inside at both ends; valueAt is the inverse. A press records the value and where
 * the thumb was grabbed. Every move then sets the value from x minus that offset. A continuous
 * slider sends ValueChanged at each change, and any other sends once at release if the value
 * differs from the one at the press.
 */
#include "platform/uikit/Slider.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace uikit {

namespace {

constexpr double thumbDiameter = 23;
constexpr double trackHeight = 4;

}  // namespace

Slider::Slider(const QRectF& frame, View* superview) : Control(frame, superview) {}

void Slider::setValue(double value) {
    // The max makes a reversed range fall back to its minimum: minimum 5, maximum 2 gives 5.
    value_ = std::clamp(value, minimum_, std::max(minimum_, maximum_));
    update();
}

void Slider::setMinimumValue(double minimum) {
    minimum_ = minimum;
    // Holds the current value inside the new range, sending no event.
    setValue(value_);
}

void Slider::setMaximumValue(double maximum) {
    maximum_ = maximum;
    setValue(value_);
}

void Slider::setMinimumTrackTintColor(const QColor& color) {
    minimumTint_ = color;
    update();
}

QPointF Slider::thumbCenterFor(double value) const {
    double span = maximum_ - minimum_;
    // Minimum 0, maximum 10, value 2.5, width 223: usable 200, fraction 0.25, x = 11.5 + 50 =
    // 61.5. A span of zero or less puts the thumb at the left end.
    double fraction = span > 0 ? (std::clamp(value, minimum_, maximum_) - minimum_) / span : 0;
    double usable = std::max(0.0, bounds().width() - thumbDiameter);
    return QPointF(thumbDiameter / 2 + fraction * usable, bounds().height() / 2);
}

double Slider::valueAt(double x) const {
    double usable = bounds().width() - thumbDiameter;
    // Inverse of thumbCenterFor: x 61.5 gives 0.25, so 2.5; x left of 11.5 gives the minimum, as
    // does bounds narrower than the thumb.
    double fraction = usable > 0 ? std::clamp((x - thumbDiameter / 2) / usable, 0.0, 1.0) : 0;
    return minimum_ + fraction * (maximum_ - minimum_);
}

void Slider::drawRect(QPainter& painter, const QRectF&) {
    QPointF thumb = thumbCenterFor(value_);
    double y = bounds().height() / 2 - trackHeight / 2;
    double left = thumbDiameter / 2;
    double right = bounds().width() - thumbDiameter / 2;
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(200, 200, 200));
    painter.drawRoundedRect(QRectF(left, y, right - left, trackHeight), 2, 2);
    painter.setBrush(isEnabled() ? minimumTint_ : QColor(170, 170, 170));
    // The tinted part runs from the track's left end to the thumb centre, grey while disabled.
    painter.drawRoundedRect(QRectF(left, y, thumb.x() - left, trackHeight), 2, 2);
    painter.setPen(QColor(170, 170, 170));
    painter.setBrush(isHighlighted() ? QColor(235, 235, 235) : Qt::white);
    painter.drawEllipse(thumb, thumbDiameter / 2 - 0.5, thumbDiameter / 2 - 0.5);
}

bool Slider::beginTracking(const QPointF& point) {
    valueAtPress_ = value_;
    // A press on the thumb grabs it where it is; a press on the track moves it there.
    double fromThumb = point.x() - thumbCenterFor(value_).x();
    // Thumb at 61.5, press at 66: offset 4.5, valueAt(61.5), value unchanged. A press at 150 is
    // off the thumb, so the thumb moves there.
    grabOffset_ = std::abs(fromThumb) <= thumbDiameter / 2 ? fromThumb : 0;
    trackTo(point);
    return true;
}

bool Slider::continueTracking(const QPointF& point) {
    trackTo(point);
    return true;
}

void Slider::endTracking(const QPointF& point) {
    trackTo(point);
    // A drag that returns to where it started sends nothing.
    if (!continuous_ && value_ != valueAtPress_) {
        sendActionsForControlEvents(ControlEventValueChanged);
    }
}

void Slider::trackTo(const QPointF& point) {
    double before = value_;
    setValue(valueAt(point.x() - grabOffset_));
    // Only a real change sends, so dragging past an end sends nothing further.
    if (continuous_ && value_ != before) {
        sendActionsForControlEvents(ControlEventValueChanged);
    }
}

}  // namespace uikit
