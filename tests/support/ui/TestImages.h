#pragma once

#include "platform/uikit/Image.h"

#include <QColor>
#include <QSize>

namespace mireval::test {

// An image of `size` pixels all of `color`.
uikit::Image filledImage(const QSize& size, const QColor& color);

}  // namespace mireval::test
