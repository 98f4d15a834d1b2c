#pragma once

#include <QString>
#include <QVariant>

namespace coredata {
class ManagedObject;
}

// What a screen reads of one stored photo of a user's album, by value.
struct PhotoRecord {
    QString userJid;
    QString hash;  // the server's identifier of the photo
    QString path;  // the thumbnail
    QString fullSizePath;
    QVariant fileSize;  // unset: not known
    QVariant index;     // the position in the album; unset: not known

    // Reads a row of the photos' entity.
    static PhotoRecord of(const coredata::ManagedObject& row);
};
