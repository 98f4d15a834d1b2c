/*
 * Draws a fixed-size on/off switch and flips it when a touch ends inside it. drawRect paints the
 * track in the on tint or grey, the ON or OFF label on the side the knob leaves free, then the
 * knob. setOn and setOnTintColor only store and repaint, so only endTracking sends ValueChanged.
 */
#include "platform/uikit/Switch.h"

#include "platform/uikit/Font.h"

#include <QPainter>

namespace uikit {

Switch::Switch(const QRectF& frame, View* superview)
    : Control(QRectF(frame.topLeft(), QSizeF(width, height)), superview) {}

void Switch::setOn(bool on) {
    on_ = on;
    update();
}

void Switch::setOnTintColor(const QColor& color) {
    onTint_ = color;
    update();
}

void Switch::drawRect(QPainter& painter, const QRectF&) {
    // The half-point inset keeps the 1-point outline inside the bounds.
    QRectF track = bounds().adjusted(0.5, 0.5, -0.5, -0.5);
    double radius = track.height() / 2;
    painter.setPen(QColor(180, 180, 180));
    painter.setBrush(on_ ? onTint_ : QColor(235, 235, 235));
    painter.drawRoundedRect(track, radius, radius);

    painter.setPen(Qt::white);
    painter.setFont(Font::boldSystemFont(13));
    QRectF knob(0, 0, height - 2, height - 2);
    if (on_) {
        painter.drawText(QRectF(0, 0, width - height, height), Qt::AlignCenter, tr("ON"));
        // The knob is 25 wide at x = 79 - 27 + 1 = 53, so it ends at 78, one point inside.
        knob.moveTopLeft(QPointF(width - height + 1, 1));
    } else {
        painter.setPen(QColor(120, 120, 120));
        painter.drawText(QRectF(height, 0, width - height, height), Qt::AlignCenter, tr("OFF"));
        knob.moveTopLeft(QPointF(1, 1));
    }
    painter.setPen(QColor(160, 160, 160));
    painter.setBrush(isHighlighted() ? QColor(230, 230, 230) : Qt::white);
    painter.drawEllipse(knob);
    if (!isEnabled()) {
        // A translucent white wash over everything dims a disabled switch.
        painter.fillRect(bounds(), QColor(255, 255, 255, 120));
    }
}

void Switch::endTracking(const QPointF& point) {
    if (pointCountsAsInside(point)) {
        setOn(!on_);
        sendActionsForControlEvents(ControlEventValueChanged);
    }
}

}  // namespace uikit
