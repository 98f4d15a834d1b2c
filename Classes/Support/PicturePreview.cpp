/*
 * Decides which file a chat shows for a picture, writing a downscaled JPEG preview beside large
 * pictures.
 */
#include "Classes/Support/PicturePreview.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QSaveFile>

#include "platform/uikit/Image.h"

#include <algorithm>

namespace {

bool writeJpeg(const QImage& image, const QString& path) {
    QSaveFile file(path);
    // QSaveFile renames its temporary file only on commit, so a failed save leaves no partial
    // preview.
    return file.open(QIODevice::WriteOnly) && image.save(&file, "JPEG", 100) && file.commit();
}

}  // namespace

QString PicturePreview::pathFor(const QString& picturePath) {
    const QFileInfo picture(picturePath);
    // completeBaseName drops only the last extension: "a.b.png" gives "a.bP.jpg".
    return QDir(picture.path()).filePath(picture.completeBaseName() + QStringLiteral("P.jpg"));
}

QString PicturePreview::shownPathFor(const QString& picturePath) {
    const QSize declared = QImageReader(picturePath).size();
    // Only the header is read for the size: 1200x800 gets a preview, while 160x100 is shown as it
    // is.
    if (!declared.isValid() || std::max(declared.width(), declared.height()) <= kSide)
        return picturePath;
    const QImage preview =
        uikit::Image::withContentsOfFile(picturePath, QSize(kSide, kSide)).qImage();
    if (preview.isNull())
        return picturePath;
    const QString previewPath = pathFor(picturePath);
    return writeJpeg(preview, previewPath) ? previewPath : picturePath;
}
