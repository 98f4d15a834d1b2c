/*
 * Draws the avatar picture clipped to corners of radius 2, then strokes a one-point rounded border
 * in the border colour on top; changing that colour forces a redraw.
 */
#include "Classes/Profile/ProfileAvatarView.h"

#include <QPainter>

ProfileAvatarView::ProfileAvatarView(const QRectF& frame, uikit::View* superview)
    : uikit::ImageView(frame, superview) {
    setCornerRadius(2);
    setClipsToBounds(true);
    setUserInteractionEnabled(true);
}

void ProfileAvatarView::setBorderColor(const QColor& color) {
    if (color != borderColor_) {
        borderColor_ = color;
        setNeedsDisplay();
    }
}

void ProfileAvatarView::drawRect(QPainter& painter, const QRectF& rect) {
    uikit::ImageView::drawRect(painter, rect);
    painter.setPen(QPen(borderColor_, 1));
    painter.setBrush(Qt::NoBrush);
    // Insetting by half a point keeps the one-point stroke inside the bounds, so clipping does not
    // cut it.
    painter.drawRoundedRect(bounds().adjusted(0.5, 0.5, -0.5, -0.5), 2, 2);
}
