#include "Classes/Support/PicturePreview.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QSaveFile>

#include <algorithm>

namespace {

// The most pixels a received picture may declare and still be read (8192 x 8192).
constexpr qint64 kLargestPicture = qint64(8192) * 8192;

bool writeJpeg(const QImage& image, const QString& path) {
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) && image.save(&file, "JPEG", 100) && file.commit();
}

}  // namespace

QString PicturePreview::pathFor(const QString& picturePath) {
    const QFileInfo picture(picturePath);
    return QDir(picture.path()).filePath(picture.completeBaseName() + QStringLiteral("P.jpg"));
}

QString PicturePreview::shownPathFor(const QString& picturePath) {
    if (!picturePath.endsWith(QLatin1String(".jpg")))
        return picturePath;
    QImageReader reader(picturePath);
    const QSize declared = reader.size();
    if (!declared.isValid() || declared.isEmpty() ||
        qint64(declared.width()) * declared.height() > kLargestPicture ||
        std::max(declared.width(), declared.height()) <= kSide)
        return picturePath;
    const double scale = double(kSide) / std::max(declared.width(), declared.height());
    reader.setScaledSize(QSize(std::max(1, qRound(declared.width() * scale)),
                               std::max(1, qRound(declared.height() * scale))));
    QImage preview;
    if (!reader.read(&preview))
        return picturePath;
    const QString previewPath = pathFor(picturePath);
    return writeJpeg(preview, previewPath) ? previewPath : picturePath;
}
