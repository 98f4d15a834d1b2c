#include <gtest/gtest.h>

#include "platform/uikit/Image.h"

#include <QDir>
#include <QPainter>
#include <QTemporaryDir>

namespace {

using uikit::Image;

// A 21 x 21 picture: red corners of 10 x 10, a blue middle row and column.
QImage capsPicture() {
    QImage picture(21, 21, QImage::Format_ARGB32);
    picture.fill(Qt::blue);
    QPainter painter(&picture);
    for (QPoint corner : {QPoint(0, 0), QPoint(11, 0), QPoint(0, 11), QPoint(11, 11)}) {
        painter.fillRect(QRect(corner, QSize(10, 10)), Qt::red);
    }
    return picture;
}

QImage drawn(const Image& image, const QSize& size) {
    QImage canvas(size, QImage::Format_ARGB32);
    canvas.fill(Qt::white);
    QPainter painter(&canvas);
    image.drawInRect(painter, QRectF(QPointF(0, 0), QSizeF(size)));
    return canvas;
}

TEST(ImageTest, AStretchableImageKeepsItsCornersAndStretchesTheMiddle) {
    QImage canvas = drawn(Image(capsPicture()).stretchableImage(10, 10), QSize(120, 60));
    for (QPoint corner : {QPoint(2, 2), QPoint(117, 2), QPoint(2, 57), QPoint(117, 57),
                          QPoint(9, 9), QPoint(110, 50)}) {
        EXPECT_EQ(canvas.pixelColor(corner), QColor(Qt::red)) << corner.x() << "," << corner.y();
    }
    for (QPoint middle : {QPoint(60, 30), QPoint(12, 30), QPoint(60, 5)}) {
        EXPECT_EQ(canvas.pixelColor(middle), QColor(Qt::blue)) << middle.x() << "," << middle.y();
    }
}

TEST(ImageTest, ALeftCapPastTheMiddleKeepsTheRestOfTheImageOnTheRight) {
    // A chat bubble's caps: 24 of 40 points on the left and top, so the 15 on the right and
    // bottom (where its rounded corners are) stay too.
    QImage picture(40, 40, QImage::Format_ARGB32);
    picture.fill(Qt::blue);
    QPainter painter(&picture);
    painter.fillRect(QRect(0, 0, 24, 24), Qt::red);
    painter.fillRect(QRect(25, 25, 15, 15), Qt::green);
    painter.end();

    QImage canvas = drawn(Image(picture).stretchableImage(24, 24), QSize(200, 90));
    EXPECT_EQ(canvas.pixelColor(23, 23), QColor(Qt::red));
    EXPECT_EQ(canvas.pixelColor(30, 30), QColor(Qt::blue)) << "the middle stretches";
    EXPECT_EQ(canvas.pixelColor(199 - 14, 89 - 14), QColor(Qt::green));
    EXPECT_EQ(canvas.pixelColor(199 - 15, 89 - 15), QColor(Qt::blue));
}

// A stretched picture drawn at a width or place that is not whole points (a voice clip's
// bubble is 93.67 points wide for one second) meets its slices on whole pixels: no column or
// row between them lets the backdrop show through.
TEST(ImageTest, AStretchableImageAtFractionalPlacesHasNoSeams) {
    const Image opaque = Image(capsPicture()).stretchableImage(10, 10);
    const QRectF rects[] = {{0, 0, 93.67, 40.5}, {5.5, 2.25, 60.3, 31.7}, {0.4, 0, 21.6, 21}};
    for (const QRectF& rect : rects) {
        QImage canvas(100, 50, QImage::Format_ARGB32);
        canvas.fill(Qt::transparent);
        {
            QPainter painter(&canvas);
            painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
            opaque.drawInRect(painter, rect);
        }
        const QRect inside = rect.toAlignedRect().adjusted(1, 1, -1, -1);
        int seams = 0;
        for (int x = inside.left(); x <= inside.right(); ++x)
            for (int y = inside.top(); y <= inside.bottom(); ++y)
                seams += canvas.pixelColor(x, y).alpha() < 255;
        EXPECT_EQ(seams, 0) << rect.x() << "," << rect.y() << " " << rect.width() << "x"
                            << rect.height();
    }
}

TEST(ImageTest, APlainImageIsScaledAsAWhole) {
    QImage canvas = drawn(Image(capsPicture()), QSize(210, 210));
    QColor middle = canvas.pixelColor(105, 5);  // the middle column, ten times wider
    EXPECT_GT(middle.blue(), 200);
    EXPECT_LT(middle.red(), 40);
    EXPECT_EQ(canvas.pixelColor(40, 40), QColor(Qt::red));
}

TEST(ImageTest, NamedImagesComeFromTheResourceFoldersWithTheirScale) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    capsPicture().save(QDir(folder.path()).filePath("badge@2x.png"));
    capsPicture().save(QDir(folder.path()).filePath("icon.jpg"));
    Image::setResourceFolders({folder.path()});

    Image badge = Image::named("badge");
    EXPECT_EQ(badge.scale(), 2);
    EXPECT_EQ(badge.size(), QSizeF(10.5, 10.5));
    EXPECT_FALSE(Image::named("icon.jpg").isNull());
    EXPECT_TRUE(Image::named("missing").isNull());
    Image::setResourceFolders({});
}

TEST(ImageTest, JpegQualityTradesSizeForFidelityAndScalingRedraws) {
    QImage noise(200, 200, QImage::Format_RGB32);
    for (int y = 0; y < 200; ++y) {
        for (int x = 0; x < 200; ++x) {
            noise.setPixel(x, y, qRgb((x * 37 + y * 11) % 256, (x * y) % 256, (x + y * 53) % 256));
        }
    }
    Image image(noise);
    QByteArray best = image.jpegData(1.0);
    QByteArray small = image.jpegData(0.2);
    EXPECT_TRUE(best.startsWith("\xFF\xD8"));
    EXPECT_LT(small.size(), best.size() / 2);
    EXPECT_EQ(Image::withData(small).size(), QSizeF(200, 200));

    Image scaled = image.scaledToSize(QSizeF(64, 32));
    EXPECT_EQ(scaled.qImage().size(), QSize(64, 32));
}

TEST(ImageTest, RoundedImagesAreTransparentOutsideTheCorners) {
    QImage square(40, 40, QImage::Format_ARGB32);
    square.fill(Qt::green);
    QImage rounded = Image(square).roundedImage(10).qImage();
    EXPECT_EQ(qAlpha(rounded.pixel(0, 0)), 0);
    EXPECT_EQ(rounded.pixelColor(20, 20), QColor(Qt::green));
    EXPECT_EQ(rounded.pixelColor(20, 0), QColor(Qt::green));
}

}  // namespace
