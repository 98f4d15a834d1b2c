#pragma once

#include <QString>
#include <QVariant>

#include <memory>

#include "Classes/Store/PhotoRecord.h"

// One photo of a user's album, shared by the profile screens, their photo grids and the photo
// browser. Records have no equality of their own: they are held by pointer, and screens match
// them by comparing photoHash.
class UserPhotoInfo {
  public:
    UserPhotoInfo() = default;
    // The photo of the stored album; every flag is cleared.
    explicit UserPhotoInfo(const PhotoRecord& stored);

    // A new record with the same fields, except that the file size is unset and the record is
    // not loading.
    std::shared_ptr<UserPhotoInfo> copy() const;

    QString userJid;
    // The server's identifier of the photo: the key of every lookup.
    QString photoHash;
    // The thumbnail shown in the grids (for the add item, the add button's picture).
    QString photoPath;
    // The full-size picture; empty until it was downloaded (or, for a new own photo, written).
    QString photoHDPath;
    // The full-size file's size on the server (unset: not known).
    QVariant photoFileSize;
    // The photo's position in the album (unset: not known).
    QVariant photoIndex;
    // The placeholder that adds a photo to the own album in edit mode.
    bool isAddObjectBtn = false;
    // Picked on this device and not yet handed to the upload (again after a failed upload).
    bool isNewPhoto = false;
    // The full-size picture is being downloaded.
    bool isLoading = false;
    // Handed to the upload, whose end is not reported yet.
    bool isUploading = false;
};

using UserPhotoInfoPtr = std::shared_ptr<UserPhotoInfo>;
