/*
 * A label that fills its whole bounds with a background image and then lets the base label draw
 * its text inside `textDrawingRect`.
 */
#include "Classes/Widgets/BackImageLabel.h"

BackImageLabel::BackImageLabel(const QRectF& frame, uikit::View* superview)
    : Label(frame, superview) {}

void BackImageLabel::setBackGroundImage(const uikit::Image& image) {
    backGroundImage_ = image;
    update();
}

void BackImageLabel::setTextEdgeInsets(const QMarginsF& insets) {
    textEdgeInsets_ = insets;
    update();
}

void BackImageLabel::drawRect(QPainter& painter, const QRectF& rect) {
    if (!backGroundImage_.isNull()) {
        // The image fills all of `bounds()` whatever `rect` is; the base drawing then lays the
        // text over it.
        backGroundImage_.drawInRect(painter, bounds());
    }
    Label::drawRect(painter, rect);
}

void BackImageLabel::drawTextInRect(QPainter& painter, const QRectF& rect) {
    // The base label receives the inset rectangle, so margins apply to every text it draws.
    Label::drawTextInRect(painter, textDrawingRect(rect));
}
