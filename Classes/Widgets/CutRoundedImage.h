#pragma once

#include "platform/uikit/Image.h"

#include <QRectF>
#include <QSizeF>

class QPainterPath;

// Cuts pictures (avatars) into rounded squares.
class CutRoundedImage {
  public:
    // A new image of `size` pixels (each side truncated to whole pixels) holding `image` drawn
    // over all of it, cut to a rounded rectangle with 5 x 5 corner ovals; null when a side
    // truncates to 0.
    static uikit::Image createRoundedRectImage(const uikit::Image& image, const QSizeF& size);
    // Adds the outline of `rect` with quarter-ellipse corners of `ovalWidth` x `ovalHeight`
    // to `path`; a plain rectangle when either is 0.
    static void addRoundedRectToPath(QPainterPath& path, const QRectF& rect, double ovalWidth,
                                     double ovalHeight);
};
