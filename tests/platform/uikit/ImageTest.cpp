#include <gtest/gtest.h>

#include "platform/uikit/Image.h"
#include "platform/uikit/ImagePixelsFile.h"
#include "tests/support/ui/Screenshot.h"

#include <QDir>
#include <QFile>
#include <QLinearGradient>
#include <QPainter>
#include <QTemporaryDir>

#include <png.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <vector>

namespace {

using mireval::test::samePixels;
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

// A badge's ground: a translucent pill with soft edges, a shade across it.
QImage pillPicture() {
    QImage picture(25, 22, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient shade(0, 0, 0, 22);
    shade.setColorAt(0, QColor(240, 60, 50, 230));
    shade.setColorAt(1, QColor(160, 10, 10, 140));
    painter.setBrush(shade);
    painter.setPen(QPen(QColor(255, 255, 255, 200), 1.5));
    painter.drawRoundedRect(QRectF(0.75, 0.75, 23.5, 20.5), 10, 10);
    return picture;
}

// What `draw` paints on a patterned picture in `format`, through a painter moved as a view's
// is (by whole pixels) with the hints views paint with.
QImage onPattern(QImage::Format format, bool antialiased,
                 const std::function<void(QPainter&)>& draw) {
    QImage canvas(150, 130, format);
    canvas.fill(QColor(30, 120, 200));
    QPainter painter(&canvas);
    for (int x = 0; x < canvas.width(); x += 3)
        painter.fillRect(QRect(x, (x * 7) % 50, 2, 20), QColor(250, 230, 40, 255 - x));
    painter.translate(4, 6);
    painter.setRenderHint(QPainter::Antialiasing, antialiased);
    draw(painter);
    painter.end();
    return canvas;
}

// A stretched image drawn again at a size it had copies the slices it kept: the pixels are
// byte for byte those that drawing the slices gives, over a busy backdrop, at whole and
// fractional sizes, caps squeezed, several places and sizes in turn (more than are kept), with
// and without antialiasing, on both pixel formats windows paint in. Places off the whole pixels
// and faded drawing draw the slices as before, as do sizes too large to keep.
TEST(ImageTest, AKeptStretchedImageCopiesAsItsSlicesDraw) {
    const QImage pill = pillPicture();
    struct Caps {
        int left;
        int top;
    };
    for (const Caps caps : {Caps{12, 0}, Caps{10, 10}}) {
        const Image kept = Image(pill).stretchableImage(caps.left, caps.top);
        const std::vector<QRectF> rects = {
            {0, 0, 25, 22},
            {10, 3, 31.37, 22},
            {2, 7, 44.5, 22},
            {2, 7, 44.5, 30},  // only as high: drawn apart
            {2, 7, 44.5, 22},
            {10, 3, 31.37, 22},
            {0, 0, 60, 30.6},
            {5, 5, 14.3, 12.25},
            {-3, -2, 23.5, 21},
            {10, 3, 31.37, 22},
            {7.5, 3, 31.37, 22},
            {2, 7.25, 40, 22},
            {1, 1, 31.37, 22},
            {0, 0, 60, 30.6},
            // larger than is kept, and the largest that is
            {0, 0, 140, 120},
            {1, 2, 100, 95.5},
            {1, 2, 100, 95.5},
            {3, 0, 64, 64},
            {3, 0, 64.5, 64},
            {3, 0, 64, 64},
        };
        for (const QImage::Format format :
             {QImage::Format_ARGB32_Premultiplied, QImage::Format_RGB32}) {
            for (int round = 0; round < 3; ++round) {
                for (const QRectF& rect : rects) {
                    for (const bool antialiased : {true, false}) {
                        SCOPED_TRACE(testing::Message()
                                     << "caps " << caps.left << "," << caps.top << " format "
                                     << format << " aa " << antialiased << " round " << round
                                     << " rect " << rect.x() << "," << rect.y() << " "
                                     << rect.width() << "x" << rect.height());
                        // A fresh copy draws the slices: it has kept nothing yet.
                        const QImage slices = onPattern(format, antialiased, [&](QPainter& p) {
                            Image(pill).stretchableImage(caps.left, caps.top).drawInRect(p, rect);
                        });
                        const QImage copied = onPattern(
                            format, antialiased, [&](QPainter& p) { kept.drawInRect(p, rect); });
                        EXPECT_TRUE(samePixels(copied, slices));
                    }
                }
            }
        }
        // Faded, the slices are drawn as they are.
        const QRectF rect(10, 3, 31.37, 22);
        for (int round = 0; round < 3; ++round) {
            EXPECT_TRUE(samePixels(
                onPattern(QImage::Format_ARGB32_Premultiplied, true,
                          [&](QPainter& p) { kept.drawInRect(p, rect, 0.6); }),
                onPattern(QImage::Format_ARGB32_Premultiplied, true, [&](QPainter& p) {
                    Image(pill).stretchableImage(caps.left, caps.top).drawInRect(p, rect, 0.6);
                })));
        }
    }
}

TEST(ImageTest, APlainImageIsScaledAsAWhole) {
    QImage canvas = drawn(Image(capsPicture()), QSize(210, 210));
    QColor middle = canvas.pixelColor(105, 5);  // the middle column, ten times wider
    EXPECT_GT(middle.blue(), 200);
    EXPECT_LT(middle.red(), 40);
    EXPECT_EQ(canvas.pixelColor(40, 40), QColor(Qt::red));
}

// Qt converts a large image on its thread pool; premultiplied() converts alike on the caller's.
TEST(ImageTest, PremultipliedMatchesQtsConversionAndKeepsTheScale) {
    QImage pixels(333, 257, QImage::Format_ARGB32);
    for (int y = 0; y < pixels.height(); ++y)
        for (int x = 0; x < pixels.width(); ++x)
            pixels.setPixel(x, y, qRgba(x % 256, y % 256, (x * y) % 256, (x + 3 * y) % 256));
    const Image converted = Image(pixels, 2).premultiplied();
    EXPECT_EQ(converted.qImage().format(), QImage::Format_ARGB32_Premultiplied);
    EXPECT_EQ(converted.qImage(), pixels.convertToFormat(QImage::Format_ARGB32_Premultiplied));
    EXPECT_EQ(converted.scale(), 2);
    EXPECT_EQ(converted.size(), Image(pixels, 2).size());

    const QImage opaque(4, 4, QImage::Format_RGB32);
    EXPECT_EQ(Image(opaque).premultiplied().qImage().format(), QImage::Format_ARGB32_Premultiplied);
    EXPECT_TRUE(Image().premultiplied().isNull());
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

// The build keeps each drawn picture's pixels beside it; a named image maps them instead of
// decoding the picture, and decodes the picture when they are missing or not whole.
TEST(ImageTest, NamedImagesUseThePixelsKeptBesideThePicture) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QDir dir(folder.path());
    QImage translucent = capsPicture();
    translucent.setPixelColor(3, 3, QColor(10, 200, 30, 100));
    const QImage expected = translucent.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // The picture on disk differs from its kept pixels, so the test sees which was read.
    QImage(5, 5, QImage::Format_ARGB32).save(dir.filePath("kept@2x.png"));
    ASSERT_TRUE(uikit::ImagePixelsFile::write(
        translucent, uikit::ImagePixelsFile::pathBeside(dir.filePath("kept@2x.png"))));
    Image::setResourceFolders({folder.path()});

    const Image kept = Image::named("kept");
    EXPECT_EQ(kept.qImage(), expected);
    EXPECT_EQ(kept.scale(), 2);
    EXPECT_EQ(kept.premultiplied().qImage().constBits(), kept.qImage().constBits())
        << "mapped pixels are painted as they are";
    QImage changed = kept.qImage();
    changed.setPixelColor(0, 0, Qt::green);  // a copy: the mapped file stays as it was
    EXPECT_EQ(Image::named("kept").qImage(), expected);
    Image::setResourceFolders({});
}

TEST(ImageTest, DamagedPixelsFilesAreNotUsed) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString path = QDir(folder.path()).filePath("pixels");
    ASSERT_TRUE(uikit::ImagePixelsFile::write(capsPicture(), path));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray whole = file.readAll();
    file.close();
    EXPECT_EQ(uikit::ImagePixelsFile::map(path, Image::MaxPixels).size(), QSize(21, 21));
    EXPECT_TRUE(uikit::ImagePixelsFile::map(path, 20 * 20).isNull()) << "more than allowed";

    auto withHeaderWord = [&](int offset, quint32 value) {
        QByteArray bytes = whole;
        std::memcpy(bytes.data() + offset, &value, sizeof(value));
        return bytes;
    };
    const struct {
        const char* what;
        QByteArray bytes;
    } damaged[] = {
        {"empty", QByteArray()},
        {"cut in its rows", whole.left(whole.size() - 1)},
        {"longer than its rows", whole + "x"},
        {"another kind of file", QByteArray("\x89PNG\r\n\x1a\n") + whole.mid(8)},
        {"a width that does not fit the rows", withHeaderWord(8, 22)},
        {"a huge height", withHeaderWord(12, 0xFFFFFFFFu)},
        {"rows narrower than the width", withHeaderWord(16, 21 * 4 - 4)},
    };
    for (const auto& file : damaged) {
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(file.bytes);
        out.close();
        EXPECT_TRUE(uikit::ImagePixelsFile::map(path, Image::MaxPixels).isNull()) << file.what;
    }
    EXPECT_TRUE(uikit::ImagePixelsFile::map(path + "-missing", Image::MaxPixels).isNull());

    // A named image whose kept pixels are damaged is decoded from its picture.
    capsPicture().save(QDir(folder.path()).filePath("icon.png"));
    QFile::copy(path, uikit::ImagePixelsFile::pathBeside(QDir(folder.path()).filePath("icon.png")));
    Image::setResourceFolders({folder.path()});
    EXPECT_EQ(Image::named("icon").qImage().convertToFormat(QImage::Format_ARGB32), capsPicture());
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

// JPEG bytes of a `size` picture (grey when `grey`), so a test can cut or rewrite them.
QByteArray jpegOf(const QSize& size, bool grey = false) {
    QImage picture(size, grey ? QImage::Format_Grayscale8 : QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            picture.setPixel(x, y, grey ? (x * 7 + y) % 256 : qRgb(x % 256, y % 256, 90));
    return Image(picture).jpegData(0.8);
}

// The same JPEG with its frame header declaring `size`: what a file claiming a huge picture
// while carrying a small one looks like.
QByteArray declaring(QByteArray jpeg, const QSize& size) {
    const int frame = jpeg.indexOf("\xFF\xC0");
    if (frame < 0)
        return {};
    jpeg[frame + 5] = char(size.height() >> 8);
    jpeg[frame + 6] = char(size.height() & 0xFF);
    jpeg[frame + 7] = char(size.width() >> 8);
    jpeg[frame + 8] = char(size.width() & 0xFF);
    return jpeg;
}

// Pictures from peers and the service are untrusted: whatever a file holds, loading it gives a
// picture of bounded size or none, and never more pixels than asked for.
TEST(ImageTest, UntrustedPictureFilesLoadBoundedOrNotAtAll) {
    const QByteArray photo = jpegOf(QSize(400, 300));
    struct Case {
        const char* what;
        QByteArray bytes;
        QSize fit;       // invalid: full size
        QSize expected;  // invalid: no picture
    };
    const Case cases[] = {
        {"a picture", photo, {}, {400, 300}},
        {"a picture decoded to fit", photo, {100, 100}, {100, 75}},
        {"a small picture is not enlarged", photo, {800, 800}, {400, 300}},
        {"a text file named .jpg", "this is no picture\n", {}, {}},
        {"an empty file", "", {}, {}},
        {"a JPEG cut inside its header", photo.left(120), {}, {}},
        {"a JPEG declaring 30000 x 30000", declaring(photo, {30000, 30000}), {}, {}},
        {"a JPEG declaring 30000 x 30000, to fit",
         declaring(photo, {30000, 30000}),
         {320, 480},
         {}},
        // Grey pixels take a byte each, so this fits under Qt's own allocation limit and would
        // cost 256 MB.
        {"a grey JPEG declaring 16000 x 16000",
         declaring(jpegOf({64, 64}, true), {16000, 16000}),
         {},
         {}},
    };
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    for (const Case& item : cases) {
        SCOPED_TRACE(item.what);
        const QString path = QDir(folder.path()).filePath("picture.jpg");
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(item.bytes);
        file.close();
        const Image loaded = item.fit.isValid() ? Image::withContentsOfFile(path, item.fit)
                                                : Image::withContentsOfFile(path);
        EXPECT_EQ(loaded.isNull(), !item.expected.isValid());
        if (item.expected.isValid())
            EXPECT_EQ(loaded.qImage().size(), item.expected);
        if (!item.fit.isValid())
            EXPECT_EQ(Image::withData(item.bytes).isNull(), !item.expected.isValid());
    }
}

// A JPEG cut short inside its pixels still shows what arrived, at its size, and nothing crashes.
TEST(ImageTest, AJpegCutInsideItsPixelsShowsWhatArrived) {
    const QByteArray photo = jpegOf(QSize(400, 300));
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString path = QDir(folder.path()).filePath("cut.jpg");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(photo.left(photo.size() / 2));
    file.close();
    const Image loaded = Image::withContentsOfFile(path, QSize(200, 200));
    ASSERT_FALSE(loaded.isNull());
    EXPECT_EQ(loaded.qImage().size(), QSize(200, 150));
}

namespace {

// Writes a PNG of `size` row by row (the test never holds its pixels whole): 8 or 16-bit RGBA,
// Adam7-interlaced or not, each pixel the colour `colourAt` gives.
bool writePng(const QString& path, const QSize& size, int depth, bool interlaced,
              const std::function<QColor(int x, int y)>& colourAt) {
    FILE* file = std::fopen(QFile::encodeName(path).constData(), "wb");
    if (file == nullptr)
        return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    std::vector<png_byte> row(size_t(size.width()) * 4 * (depth / 8));
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        return false;
    }
    png_init_io(png, file);
    png_set_compression_level(png, 1);
    png_set_IHDR(png, info, png_uint_32(size.width()), png_uint_32(size.height()), depth,
                 PNG_COLOR_TYPE_RGB_ALPHA, interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    const int passes = interlaced ? png_set_interlace_handling(png) : 1;
    for (int pass = 0; pass < passes; ++pass) {
        for (int y = 0; y < size.height(); ++y) {
            for (int x = 0; x < size.width(); ++x) {
                const QColor colour = colourAt(x, y);
                const int channels[] = {colour.red(), colour.green(), colour.blue(),
                                        colour.alpha()};
                for (int c = 0; c < 4; ++c) {
                    if (depth == 16) {
                        row[size_t(x) * 8 + size_t(c) * 2] = png_byte(channels[c]);
                        row[size_t(x) * 8 + size_t(c) * 2 + 1] = png_byte(channels[c]);
                    } else {
                        row[size_t(x) * 4 + size_t(c)] = png_byte(channels[c]);
                    }
                }
            }
            png_write_row(png, row.data());
        }
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return std::fclose(file) == 0;
}

// Four quadrants: red, green, blue and half-transparent white.
QColor quadrants(int x, int y, const QSize& size) {
    const bool right = x >= size.width() / 2;
    const bool lower = y >= size.height() / 2;
    if (!lower)
        return right ? QColor(0, 255, 0) : QColor(255, 0, 0);
    return right ? QColor(255, 255, 255, 128) : QColor(0, 0, 255);
}

}  // namespace

// A PNG shown smaller than it is is read row by row into the size shown, whatever its layout:
// each pixel the mean of those it covers. One whose whole pixels Qt's reader would not even
// allocate (6000 x 6000 at 16 bits a channel, 288 MB) shows as well.
TEST(ImageTest, APngIsReadRowByRowIntoTheSizeShown) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const struct {
        const char* what;
        QSize size;
        int depth;
        bool interlaced;
        QSize fit;
        QSize expected;
    } cases[] = {
        {"8-bit", {400, 300}, 8, false, {100, 100}, {100, 75}},
        {"16-bit", {400, 300}, 16, false, {100, 100}, {100, 75}},
        {"interlaced", {401, 299}, 8, true, {100, 100}, {100, 74}},
        {"no size asked: at most the largest shown", {3000, 1000}, 8, false, {}, {2048, 682}},
        {"too large for Qt's reader", {6000, 6000}, 16, false, {92, 92}, {92, 92}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = QDir(folder.path()).filePath("picture.png");
        ASSERT_TRUE(writePng(path, c.size, c.depth, c.interlaced,
                             [&](int x, int y) { return quadrants(x, y, c.size); }));
        const Image loaded = c.fit.isValid() ? Image::withContentsOfFile(path, c.fit)
                                             : Image::withContentsOfFile(path);
        ASSERT_FALSE(loaded.isNull());
        const QImage pixels = loaded.qImage();
        ASSERT_EQ(pixels.size(), c.expected);
        const int w = pixels.width();
        const int h = pixels.height();
        for (const QPoint at : {QPoint(w / 4, h / 4), QPoint(3 * w / 4, h / 4),
                                QPoint(w / 4, 3 * h / 4), QPoint(3 * w / 4, 3 * h / 4)}) {
            const QColor want =
                quadrants(at.x() * c.size.width() / w, at.y() * c.size.height() / h, c.size);
            const QColor got = pixels.pixelColor(at);
            EXPECT_NEAR(got.alpha(), want.alpha(), 1) << at.x() << "," << at.y();
            EXPECT_NEAR(got.red(), want.red(), 1) << at.x() << "," << at.y();
            EXPECT_NEAR(got.green(), want.green(), 1) << at.x() << "," << at.y();
            EXPECT_NEAR(got.blue(), want.blue(), 1) << at.x() << "," << at.y();
        }
    }
    // A PNG cut short gives no picture.
    const QString path = QDir(folder.path()).filePath("cut.png");
    ASSERT_TRUE(
        writePng(path, {400, 300}, 8, false, [](int x, int) { return QColor(x % 256, 0, 0); }));
    QFile cut(path);
    ASSERT_TRUE(cut.open(QIODevice::ReadWrite));
    ASSERT_TRUE(cut.resize(cut.size() / 2));
    cut.close();
    EXPECT_TRUE(Image::withContentsOfFile(path, QSize(100, 100)).isNull());
}
