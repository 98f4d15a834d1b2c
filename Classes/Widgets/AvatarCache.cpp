#include "Classes/Widgets/AvatarCache.h"

#include <QFileInfo>
#include <QImage>
#include <QImageReader>

namespace {

// The size to decode the picture in `path` at for showing it at `pixels`: its own halved as
// often as it stays at least as large. A JPEG decoder scales by such fractions as it decodes,
// which costs less than decoding at the final size (resampled inside the decoder) or at full
// size; what is left is a small resampling after.
QSize decodeSize(const QString& path, const QSize& pixels) {
    QSize size = QImageReader(path).size();
    if (!size.isValid())
        return pixels;
    while (size.width() / 2 >= pixels.width() && size.height() / 2 >= pixels.height())
        size /= 2;
    return size;
}

}  // namespace

AvatarCache::AvatarCache(int capacity) : entries_(capacity), budget_(DecodesPerTurn) {}

QString AvatarCache::keyOf(const QString& path, const QSize& pixels, double scale) {
    return path + QStringLiteral("|%1x%2@%3").arg(pixels.width()).arg(pixels.height()).arg(scale);
}

uikit::Image AvatarCache::kept(const QString& path, const QSize& pixels, double scale) {
    if (path.isEmpty() || pixels.isEmpty())
        return {};
    const Entry* kept = entries_.object(keyOf(path, pixels, scale));
    if (!kept)
        return {};
    const QFileInfo file(path);
    return file.lastModified() == kept->modified && file.size() == kept->fileSize ? kept->image
                                                                                  : uikit::Image();
}

bool AvatarCache::mayDecodeNow() {
    return budget_.mayDecodeNow();
}

uikit::Image AvatarCache::avatar(const QString& path, const QSize& pixels, double scale) {
    if (path.isEmpty() || pixels.isEmpty())
        return {};
    const QFileInfo file(path);
    if (!file.isFile())
        return {};
    const QString key = keyOf(path, pixels, scale);
    const QDateTime modified = file.lastModified();
    if (const Entry* kept = entries_.object(key);
        kept && kept->modified == modified && kept->fileSize == file.size())
        return kept->image;
    const uikit::Image read = uikit::Image::withContentsOfFile(path, decodeSize(path, pixels));
    if (read.isNull()) {
        entries_.remove(key);
        return {};
    }
    QImage fitted = read.qImage();
    if (fitted.size() != pixels)
        fitted = fitted.scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    fitted = fitted.convertToFormat(fitted.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied
                                                             : QImage::Format_RGB32);
    const uikit::Image image(fitted, scale);
    entries_.insert(key, new Entry{modified, file.size(), image});
    return image;
}
