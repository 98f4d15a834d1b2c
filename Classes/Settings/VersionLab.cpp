/*
 * Draws the stretched about_version.png across the label's whole bounds, then lets the label draw
 * its text on top.
 */
#include "Classes/Settings/VersionLab.h"

#include "platform/uikit/Image.h"

VersionLab::VersionLab(const QRectF& frame, uikit::View* superview)
    : uikit::Label(frame, superview) {}

void VersionLab::drawRect(QPainter& painter, const QRectF& rect) {
    uikit::Image::named("about_version.png").stretchableImage(10, 10).drawInRect(painter, bounds());
    uikit::Label::drawRect(painter, rect);
}
