#pragma once

#include "platform/uikit/Image.h"

#include <QColor>
#include <QImage>
#include <QSize>

namespace mireval::test {

// An image of `size` pixels all of `color`.
uikit::Image filledImage(const QSize& size, const QColor& color);

// An image of `size` pixels of noise drawn from `seed`, which JPEG cannot make much smaller.
QImage noiseImage(const QSize& size, quint32 seed);

// The pixels of a strong colour in `image`: an emoji's picture, never black or grey text on a
// plain ground.
int colouredPixels(const QImage& image);

// A simple glyph for a tab, 30 x 30 pixels: a filled shape of three kinds, its edges smoothed,
// on a transparent ground.
QImage tabGlyph(int kind);

}  // namespace mireval::test
