/*
 * Makes small synthetic images for window tests, and counts strongly coloured pixels in drawn
 * ones.
 */
#include "tests/support/ui/TestImages.h"

#include <QPainter>
#include <QRandomGenerator>
#include <QPolygonF>

namespace mireval::test {

uikit::Image filledImage(const QSize& size, const QColor& color) {
    QImage pixels(size, QImage::Format_ARGB32);
    pixels.fill(color);
    return uikit::Image(pixels);
}

QImage tabGlyph(int kind) {
    QImage image(30, 30, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::black);
    painter.setPen(Qt::NoPen);
    // kind % 3 picks the shape: 0 a circle, 1 a rounded rectangle, anything else a triangle. Kind
    // 4 gives the rectangle, and a negative remainder such as -1 falls to the triangle.
    switch (kind % 3) {
        case 0:
            painter.drawEllipse(QRectF(4, 4, 22, 22));
            break;
        case 1:
            painter.drawRoundedRect(QRectF(4, 6, 22, 18), 4, 4);
            break;
        default:
            painter.drawPolygon(QPolygonF({QPointF(15, 3), QPointF(27, 27), QPointF(3, 27)}));
            break;
    }
    return image;
}

int colouredPixels(const QImage& image) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            // Counts pixels that are mostly opaque and pass fixed saturation and brightness
            // thresholds; grey fails on saturation and black on brightness.
            if (pixel.alpha() > 128 && pixel.hsvSaturation() > 120 && pixel.value() > 80)
                ++count;
        }
    }
    return count;
}

QImage noiseImage(const QSize& size, quint32 seed) {
    QImage noise(size, QImage::Format_RGB32);
    QRandomGenerator random(seed);
    for (int y = 0; y < noise.height(); ++y)
        for (int x = 0; x < noise.width(); ++x)
            noise.setPixel(x, y, random.generate() | 0xff000000u);
    return noise;
}

}  // namespace mireval::test
