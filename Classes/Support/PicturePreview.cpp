#include "Classes/Support/PicturePreview.h"

#include <QDir>
#include <QFileInfo>

QString PicturePreview::pathFor(const QString& picturePath) {
    const QFileInfo picture(picturePath);
    return QDir(picture.path()).filePath(picture.completeBaseName() + QStringLiteral("P.jpg"));
}
