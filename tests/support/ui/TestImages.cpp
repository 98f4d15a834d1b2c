#include "tests/support/ui/TestImages.h"

namespace mireval::test {

uikit::Image filledImage(const QSize& size, const QColor& color) {
    QImage pixels(size, QImage::Format_ARGB32);
    pixels.fill(color);
    return uikit::Image(pixels);
}

}  // namespace mireval::test
