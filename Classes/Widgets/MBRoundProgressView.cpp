/*
 * Draws a round progress indicator: a faint filled circle outlined in white, and a solid white pie
 * whose sweep is progress_ of a full turn. setProgress clamps the value and asks for a redraw,
 * which runs drawRect.
 */
#include "Classes/Widgets/MBRoundProgressView.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace {
constexpr double kSide = 37;
constexpr double kInset = 2;
constexpr double kLineWidth = 2;
}  // namespace

MBRoundProgressView::MBRoundProgressView(uikit::View* superview)
    : uikit::View(QRectF(0, 0, kSide, kSide), superview) {
    setBackgroundColor(Qt::transparent);
}

void MBRoundProgressView::setProgress(float progress) {
    progress_ = std::clamp(progress, 0.0f, 1.0f);
    setNeedsDisplay();
}

void MBRoundProgressView::drawRect(QPainter& painter, const QRectF&) {
    // The 2-point inset keeps the 2-point outline, which straddles the circle's edge, inside the
    // 37-point view; the circle is 33 across.
    QRectF circle = bounds().adjusted(kInset, kInset, -kInset, -kInset);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QColor faintWhite(Qt::white);
    faintWhite.setAlphaF(0.1);
    painter.setPen(QPen(Qt::white, kLineWidth));
    painter.setBrush(faintWhite);
    painter.drawEllipse(circle);
    if (progress_ > 0) {
        // Angles run counter-clockwise from three o'clock: start at the top, sweep clockwise.
        QPainterPath pie;
        pie.moveTo(circle.center());
        // Example: progress 0.25 sweeps -90 degrees, from twelve o'clock to three.
        pie.arcTo(circle, 90, -360.0 * progress_);
        pie.closeSubpath();
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::white);
        painter.drawPath(pie);
    }
    painter.restore();
}
