/*
 * Makes rounded copies of images: the source is drawn into a transparent canvas through a clip
 * path built by addRoundedRectToPath, with antialiased edges and smooth scaling.
 */
#include "Classes/Widgets/CutRoundedImage.h"

#include <QPainter>
#include <QPainterPath>

namespace {

constexpr double kCornerOval = 5;

}  // namespace

uikit::Image CutRoundedImage::createRoundedRectImage(const uikit::Image& image,
                                                     const QSizeF& size) {
    // Sides are truncated, so a size of 40.9 x 40.9 gives a 40 x 40 image.
    int width = static_cast<int>(size.width());
    int height = static_cast<int>(size.height());
    if (width <= 0 || height <= 0) {
        return {};
    }
    QImage cut(width, height, QImage::Format_ARGB32_Premultiplied);
    // Pixels outside the clip stay transparent, so the cut corners show whatever lies behind.
    cut.fill(Qt::transparent);
    QPainter painter(&cut);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath outline;
    addRoundedRectToPath(outline, QRectF(0, 0, width, height), kCornerOval, kCornerOval);
    painter.setClipPath(outline);
    // The whole source is stretched to the canvas, whatever its aspect ratio.
    painter.drawImage(QRectF(0, 0, width, height), image.qImage());
    painter.end();
    return uikit::Image(cut);
}

void CutRoundedImage::addRoundedRectToPath(QPainterPath& path, const QRectF& rect, double ovalWidth,
                                           double ovalHeight) {
    if (ovalWidth == 0 || ovalHeight == 0) {
        path.addRect(rect);
        return;
    }
    // AbsoluteSize makes 5 mean 5 pixels rather than a percentage of the sides.
    path.addRoundedRect(rect, ovalWidth, ovalHeight, Qt::AbsoluteSize);
}
