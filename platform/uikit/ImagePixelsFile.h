#pragma once

#include <QImage>
#include <QString>

namespace uikit {

// A picture kept as the pixels painting uses (premultiplied 32-bit, rows as QImage holds them,
// in this machine's byte order) behind a small header: the build writes one beside each drawn
// picture, and the program maps it instead of decoding the PNG, which at start-up is most of
// what showing the first screen's pictures costs.
class ImagePixelsFile {
  public:
    // The pixels file kept beside the picture at `picturePath`.
    static QString pathBeside(const QString& picturePath);
    // Writes `image` to `path` (replaced whole, so a program that has the old one mapped keeps
    // it); false when it cannot be written.
    static bool write(const QImage& image, const QString& path);
    // The pixels in `path`, mapped read-only; null when there is no such file, or it is not a
    // whole pixels file, or it declares more than `maxPixels`.
    static QImage map(const QString& path, qint64 maxPixels);
};

}  // namespace uikit
