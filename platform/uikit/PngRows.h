#pragma once

#include <QImage>
#include <QSize>

class QIODevice;

namespace uikit {

// Reads a PNG picture row by row straight into a smaller one: each pixel of the result is the
// mean of the picture's pixels it covers (weighted by their opacity), so that a picture of any
// size costs the memory of one of its rows and of the result, never of its whole. Interlaced
// pictures are read pass by pass, each pixel taken where it belongs.
class PngRows {
  public:
    // The PNG picture that `device` holds, reduced to `size` (premultiplied ARGB); null when it
    // is no PNG, is damaged or truncated, declares more than `maxPixels`, or `size` is empty.
    static QImage reduced(QIODevice& device, const QSize& size, qint64 maxPixels);
};

}  // namespace uikit
