/*
 * Copies picture files into the "Saved Photos" folder under the documents folder, each under the
 * first free name of the form IMG_0001.jpg.
 */
#include "platform/uikit/SavedPhotosAlbum.h"

#include "platform/foundation/DocumentsFolder.h"

#include <QDir>
#include <QFileInfo>
#include <QImageReader>

namespace uikit {

QString SavedPhotosAlbum::folder() {
    return foundation::DocumentsFolder::pathFor(QStringLiteral("Saved Photos"));
}

QString SavedPhotosAlbum::saveImageFile(const QString& path) {
    QImageReader reader(path);
    if (path.isEmpty() || !reader.canRead())
        return {};
    // The reader names the format it detected; "jpeg" becomes "jpg" so the suffix reads like a
    // camera's.
    QString suffix = QString::fromLatin1(reader.format());
    if (suffix == QLatin1String("jpeg"))
        suffix = QStringLiteral("jpg");
    QDir album(folder());
    if (!album.mkpath(QStringLiteral(".")))
        return {};
    // Numbered like a camera's pictures, never over an earlier one.
    for (int number = 1;; ++number) {
        const QString target =
            album.filePath(QStringLiteral("IMG_%1.%2").arg(number, 4, 10, QChar(u'0')).arg(suffix));
        if (QFileInfo::exists(target))
            continue;
        // Only the first free number is tried; if the copy fails, the result is empty and no later
        // number is tried.
        return QFile::copy(path, target) ? target : QString();
    }
}

}  // namespace uikit
