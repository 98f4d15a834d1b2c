#include "platform/uikit/Image.h"

#include "platform/foundation/Bundle.h"
#include "platform/uikit/ImagePixelsFile.h"
#include "platform/uikit/PngRows.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QImageReader>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QRectF>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <optional>
#include <vector>

namespace uikit {

namespace {

std::optional<QStringList> chosenFolders;

// Images already read, by name (QImage shares its pixels, so copies are cheap).
QHash<QString, Image>& namedCache() {
    static QHash<QString, Image> cache;
    return cache;
}

QStringList defaultFolders() {
    QStringList folders{foundation::Bundle::mainBundle().resourcePath()};
#ifdef MIREVAL_UI_RESOURCE_DIRS
    folders.append(QStringLiteral(MIREVAL_UI_RESOURCE_DIRS).split(u'|', Qt::SkipEmptyParts));
#endif
    return folders;
}

double scaleOfFile(const QString& path) {
    return QFileInfo(path).completeBaseName().endsWith(QStringLiteral("@2x")) ? 2 : 1;
}

// The file names tried for `name`, best first.
QStringList candidatesFor(const QString& name) {
    QFileInfo info(name);
    QString suffix = info.suffix().isEmpty() ? QStringLiteral("png") : info.suffix();
    QString base = info.suffix().isEmpty() ? name : name.left(name.size() - suffix.size() - 1);
    if (base.endsWith(QStringLiteral("@2x"))) {
        return {name};
    }
    return {base + u'.' + suffix, base + QStringLiteral("@2x.") + suffix, name};
}

// Source and target rectangles of one axis of a nine-slice drawing: three pieces.
struct Slices {
    double source[4];
    double target[4];
};

Slices slicesOf(double sourceLength, double targetLength, double cap) {
    if (cap <= 0 || cap + 1 > sourceLength) {
        return {{0, 0, sourceLength, sourceLength}, {0, 0, targetLength, targetLength}};
    }
    double trail = sourceLength - cap - 1;
    double lead = cap;
    if (lead + trail > targetLength) {  // too small for the caps: shrink them in proportion
        double shrink = targetLength / (lead + trail);
        return {{0, cap, cap + 1, sourceLength}, {0, lead * shrink, lead * shrink, targetLength}};
    }
    return {{0, cap, cap + 1, sourceLength}, {0, lead, targetLength - trail, targetLength}};
}

// Puts the edges where slices meet on whole device pixels (`origin` is where the first slice
// starts, `scale` and `offset` map to the device): slices meeting inside a pixel would each
// cover it partly under antialiasing and let the backdrop show through as a light seam.
void snapInnerEdges(Slices& slices, double origin, double scale, double offset) {
    if (scale <= 0)
        return;
    for (int edge : {1, 2}) {
        const double device = (origin + slices.target[edge]) * scale + offset;
        const double snapped = (std::round(device) - offset) / scale - origin;
        slices.target[edge] = std::clamp(snapped, slices.target[0], slices.target[3]);
    }
}

void drawSlices(QPainter& painter, const QImage& pixels, double scale, const QRectF& rect,
                const Slices& across, const Slices& down) {
    for (int column = 0; column < 3; ++column) {
        for (int row = 0; row < 3; ++row) {
            QRectF target(rect.x() + across.target[column], rect.y() + down.target[row],
                          across.target[column + 1] - across.target[column],
                          down.target[row + 1] - down.target[row]);
            QRectF source(across.source[column] * scale, down.source[row] * scale,
                          (across.source[column + 1] - across.source[column]) * scale,
                          (down.source[row + 1] - down.source[row]) * scale);
            if (target.width() > 0 && target.height() > 0 && source.width() > 0 &&
                source.height() > 0) {
                painter.drawImage(target, pixels, source);
            }
        }
    }
}

bool sameSlices(const Slices& a, const Slices& b) {
    return std::equal(std::begin(a.target), std::end(a.target), std::begin(b.target)) &&
           std::equal(std::begin(a.source), std::end(a.source), std::begin(b.source));
}

// Whether each edge where two drawn slices meet lies on a whole device pixel (`origin` in
// device pixels): no pixel is then blended twice, once by each slice.
bool meetOnWholePixels(const Slices& slices, double origin) {
    for (int edge : {1, 2}) {
        const bool before = slices.target[edge] > slices.target[edge - 1];
        const bool after = slices.target[edge + 1] > slices.target[edge];
        const double device = origin + slices.target[edge];
        if (before && after && device != std::round(device)) {
            return false;
        }
    }
    return true;
}

// `pixels` scaled down to `size` without first turning its whole into 32-bit pixels, as a
// smooth scaling of a grey or paletted picture would: picked down to twice the size, then
// smoothed.
QImage reducedTo(const QImage& pixels, const QSize& size) {
    const QSize picked = (size * 2).boundedTo(pixels.size());
    const QImage near = pixels.size() == picked
                            ? pixels
                            : pixels.scaled(picked, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    return near.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

// The largest a picture is decoded at when the caller names no size: more than the window shows
// of it at any scale.
constexpr QSize kLargestShown(2048, 2048);
// The most pixels a picture of a format that cannot be decoded at a smaller size (neither JPEG
// nor PNG) may declare: it is decoded whole.
constexpr qint64 kMaxWholePixels = qint64(2048) * 2048;

// Decodes what `reader` holds after checking the size its header declares: nothing above
// Image::MaxPixels, and no larger than `fit` (kLargestShown when it is not valid). A JPEG
// is decoded at that size, a PNG row by row into it; another format is decoded whole (so it is
// refused past kMaxWholePixels), then reduced. A truncated or damaged file gives a null
// image.
QImage readBounded(QImageReader& reader, QSize fit) {
    if (!fit.isValid())
        fit = kLargestShown;
    const QSize declared = reader.size();
    const QByteArray format = reader.format();
    QSize shown;
    if (declared.isValid()) {
        if (declared.isEmpty() || qint64(declared.width()) * declared.height() > Image::MaxPixels)
            return {};
        if (declared.width() > fit.width() || declared.height() > fit.height())
            shown = declared.scaled(fit, Qt::KeepAspectRatio).expandedTo({1, 1});
    }
    if (format == "png" && shown.isValid()) {
        QIODevice* device = reader.device();
        if (device == nullptr || !device->seek(0))
            return {};
        const QImage pixels = PngRows::reduced(*device, shown, Image::MaxPixels);
        return pixels.isNull() || pixels.size() == shown
                   ? pixels
                   : pixels.scaled(shown, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    const bool decodesScaled = format == "jpeg";
    if (!decodesScaled && declared.isValid() &&
        qint64(declared.width()) * declared.height() > kMaxWholePixels)
        return {};
    if (shown.isValid() && decodesScaled)
        reader.setScaledSize(shown);
    QImage pixels;
    if (!reader.read(&pixels))
        return {};
    if (qint64(pixels.width()) * pixels.height() > Image::MaxPixels)
        return {};  // a format whose header told no size
    return shown.isValid() && pixels.size() != shown ? reducedTo(pixels, shown) : pixels;
}

// The resource picture at `path`: the pixels the build keeps beside it when they are there
// (nothing to decode), else the picture decoded.
Image bundledPicture(const QString& path) {
    const QImage pixels = ImagePixelsFile::map(ImagePixelsFile::pathBeside(path), Image::MaxPixels);
    if (!pixels.isNull())
        return Image(pixels, scaleOfFile(path));
    return QFileInfo::exists(path) ? Image::withContentsOfFile(path) : Image();
}

}  // namespace

// The slices as drawn at a size, ready to be copied: a copy blends each pixel once, as the
// slices do where they do not meet inside a pixel, so it gives the pixels they give when
// nothing else blends it (opacity, a clip of the painter's own, another composition).
struct Image::StretchedPictures {
    // What the slices drew (their places give the size) and how; the image's copies that
    // share these pictures share its pixels too.
    struct Picture {
        Slices across;
        Slices down;
        QPainter::RenderHints hints;
        QImage pixels;  // null until the size is drawn a second time
    };
    // At most four sizes of at most 64 x 64 pixels (64 KB for an image): badges and small
    // buttons, drawn at a few sizes again and again; not bubbles, which a scrolled list draws at
    // a new size in each row, nor screen-wide grounds.
    static constexpr int kKept = 4;
    static constexpr qint64 kLargestPicture = 64 * 64;
    std::vector<Picture> pictures;  // the last drawn first

    bool draw(QPainter& painter, const Image& image, const QRectF& rect, const Slices& across,
              const Slices& down) {
        const QSize size(int(std::ceil(rect.width())), int(std::ceil(rect.height())));
        // Painting happens on the main thread; elsewhere the image is drawn as it is.
        if (qint64(size.width()) * size.height() > kLargestPicture ||
            QCoreApplication::instance() == nullptr ||
            QThread::currentThread() != QCoreApplication::instance()->thread()) {
            return false;
        }
        const QTransform& toDevice = painter.deviceTransform();
        if (toDevice.type() > QTransform::TxTranslate || !copiesAsDrawn(painter)) {
            return false;
        }
        const QPointF origin = toDevice.map(rect.topLeft());
        if (origin != QPointF(origin.toPoint()) || !meetOnWholePixels(across, origin.x()) ||
            !meetOnWholePixels(down, origin.y())) {
            return false;
        }
        auto found = std::find_if(pictures.begin(), pictures.end(), [&](const Picture& kept) {
            return kept.hints == painter.renderHints() && sameSlices(kept.across, across) &&
                   sameSlices(kept.down, down);
        });
        if (found == pictures.end()) {
            // Drawn once at a size: kept in mind, drawn as it is.
            if (int(pictures.size()) == kKept) {
                pictures.pop_back();
            }
            pictures.insert(pictures.begin(),
                            Picture{across, down, painter.renderHints(), QImage()});
            return false;
        }
        std::rotate(pictures.begin(), found, found + 1);
        Picture& kept = pictures.front();
        if (kept.pixels.isNull()) {
            kept.pixels = QImage(size, QImage::Format_ARGB32_Premultiplied);
            kept.pixels.fill(Qt::transparent);
            QPainter picture(&kept.pixels);
            picture.setRenderHints(painter.renderHints());
            drawSlices(picture, image.pixels_, image.scale_, QRectF(QPointF(), rect.size()), across,
                       down);
        }
        painter.drawImage(rect.topLeft(), kept.pixels);
        return true;
    }
};

Image::Image(const QImage& pixels, double scale) : pixels_(pixels), scale_(scale > 0 ? scale : 1) {}

bool Image::copiesAsDrawn(const QPainter& painter) {
    if (painter.opacity() != 1 ||
        painter.compositionMode() != QPainter::CompositionMode_SourceOver ||
        painter.hasClipping()) {
        return false;
    }
    const QPaintEngine* engine = painter.paintEngine();
    if (engine == nullptr || engine->type() != QPaintEngine::Raster ||
        engine->paintDevice() == nullptr || engine->paintDevice()->devType() != QInternal::Image) {
        return false;
    }
    const QImage::Format format = static_cast<const QImage*>(engine->paintDevice())->format();
    return format == QImage::Format_ARGB32_Premultiplied || format == QImage::Format_RGB32;
}

Image Image::named(const QString& name) {
    if (name.isEmpty()) {
        return {};
    }
    auto cached = namedCache().constFind(name);
    if (cached != namedCache().constEnd()) {
        return *cached;
    }
    for (const QString& folder : resourceFolders()) {
        QDir dir(folder);
        for (const QString& candidate : candidatesFor(name)) {
            const QString path = dir.filePath(candidate);
            Image image = bundledPicture(path);
            if (!image.isNull()) {
                namedCache().insert(name, image);
                return image;
            }
        }
    }
    return {};
}

Image Image::withContentsOfFile(const QString& path) {
    return withContentsOfFile(path, QSize());
}

Image Image::withContentsOfFile(const QString& path, const QSize& maxPixels) {
    if (path.isEmpty())
        return {};
    QImageReader reader(path);
    QImage pixels = readBounded(reader, maxPixels);
    return pixels.isNull() ? Image() : Image(pixels, scaleOfFile(path));
}

Image Image::withData(const QByteArray& data, double scale) {
    QBuffer buffer;
    buffer.setData(data);
    QImageReader reader(&buffer);
    QImage pixels = readBounded(reader, QSize());
    return pixels.isNull() ? Image() : Image(pixels, scale);
}

QStringList Image::resourceFolders() {
    return chosenFolders && !chosenFolders->isEmpty() ? *chosenFolders : defaultFolders();
}

void Image::setResourceFolders(const QStringList& folders) {
    chosenFolders = folders;
    namedCache().clear();
}

QSizeF Image::size() const {
    return QSizeF(pixels_.width() / scale_, pixels_.height() / scale_);
}

Image Image::stretchableImage(int leftCap, int topCap) const {
    Image copy = *this;
    copy.leftCap_ = std::max(0, leftCap);
    copy.topCap_ = std::max(0, topCap);
    copy.stretched_ = std::make_shared<StretchedPictures>();
    return copy;
}

Image Image::premultiplied() const {
    if (isNull() || pixels_.format() == QImage::Format_ARGB32_Premultiplied)
        return *this;
    Image copy = *this;
    copy.stretched_ = stretched_ ? std::make_shared<StretchedPictures>() : nullptr;
    if (pixels_.format() != QImage::Format_ARGB32) {
        copy.pixels_ = pixels_.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        return copy;
    }
    // Pixel by pixel as Qt's own conversion does, yet without its thread pool.
    QImage converted(pixels_.size(), QImage::Format_ARGB32_Premultiplied);
    converted.setDevicePixelRatio(pixels_.devicePixelRatio());
    for (int y = 0; y < pixels_.height(); ++y) {
        const auto* from = reinterpret_cast<const QRgb*>(pixels_.constScanLine(y));
        auto* to = reinterpret_cast<QRgb*>(converted.scanLine(y));
        std::transform(from, from + pixels_.width(), to,
                       [](QRgb pixel) { return qPremultiply(pixel); });
    }
    copy.pixels_ = converted;
    return copy;
}

void Image::drawInRect(QPainter& painter, const QRectF& rect, double opacity) const {
    if (isNull() || rect.isEmpty()) {
        return;
    }
    painter.save();
    painter.setOpacity(painter.opacity() * opacity);
    // Smoothing only matters when pixels are resampled; without it an image drawn at its own
    // size on whole pixels takes Qt's plain copy instead of the per-span blend.
    const QPointF origin = painter.transform().map(rect.topLeft());
    const bool unscaled = !isStretchable() && scale_ == 1 &&
                          rect.size() == QSizeF(pixels_.size()) &&
                          painter.transform().type() <= QTransform::TxTranslate &&
                          origin == QPointF(origin.toPoint());
    painter.setRenderHint(QPainter::SmoothPixmapTransform, !unscaled);
    if (!isStretchable()) {
        painter.drawImage(rect, pixels_);
        painter.restore();
        return;
    }
    // Caps are in points; the slices are cut from the pixels at the image's scale.
    Slices across = slicesOf(size().width(), rect.width(), leftCap_);
    Slices down = slicesOf(size().height(), rect.height(), topCap_);
    const QTransform& toDevice = painter.transform();
    if (toDevice.type() <= QTransform::TxScale) {
        snapInnerEdges(across, rect.x(), toDevice.m11(), toDevice.dx());
        snapInnerEdges(down, rect.y(), toDevice.m22(), toDevice.dy());
    }
    if (stretched_ == nullptr || !stretched_->draw(painter, *this, rect, across, down)) {
        drawSlices(painter, pixels_, scale_, rect, across, down);
    }
    painter.restore();
}

void Image::drawAtPoint(QPainter& painter, const QPointF& point) const {
    drawInRect(painter, QRectF(point, size()));
}

Image Image::scaledToSize(const QSizeF& size) const {
    if (isNull() || size.isEmpty()) {
        return {};
    }
    QImage scaled(std::max(1, static_cast<int>(std::lround(size.width()))),
                  std::max(1, static_cast<int>(std::lround(size.height()))),
                  QImage::Format_ARGB32_Premultiplied);
    scaled.fill(Qt::transparent);
    QPainter painter(&scaled);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRectF(QPointF(0, 0), size), pixels_);
    painter.end();
    return Image(scaled);
}

Image Image::roundedImage(double radius) const {
    if (isNull()) {
        return {};
    }
    QImage rounded(pixels_.size(), QImage::Format_ARGB32_Premultiplied);
    rounded.fill(Qt::transparent);
    QPainter painter(&rounded);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(QPointF(0, 0), QSizeF(pixels_.size())), radius * scale_,
                        radius * scale_);
    painter.setClipPath(clip);
    painter.drawImage(0, 0, pixels_);
    painter.end();
    Image copy = *this;
    copy.pixels_ = rounded;
    copy.stretched_ = stretched_ ? std::make_shared<StretchedPictures>() : nullptr;
    return copy;
}

QByteArray Image::jpegData(double quality) const {
    QByteArray data;
    if (isNull()) {
        return data;
    }
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    // JPEG has no transparency: transparent parts come out white rather than black.
    QImage opaque(pixels_.size(), QImage::Format_RGB32);
    opaque.fill(Qt::white);
    QPainter painter(&opaque);
    painter.drawImage(0, 0, pixels_);
    painter.end();
    int percent = static_cast<int>(std::lround(std::clamp(quality, 0.0, 1.0) * 100));
    opaque.save(&buffer, "JPEG", percent);
    return data;
}

QByteArray Image::pngData() const {
    QByteArray data;
    if (!isNull()) {
        QBuffer buffer(&data);
        buffer.open(QIODevice::WriteOnly);
        pixels_.save(&buffer, "PNG");
    }
    return data;
}

}  // namespace uikit
