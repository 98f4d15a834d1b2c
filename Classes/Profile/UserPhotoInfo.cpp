/*
 * Builds an album record from a stored photo row, and clones a record without its server file size
 * or loading state.
 */
#include "Classes/Profile/UserPhotoInfo.h"

UserPhotoInfo::UserPhotoInfo(const PhotoRecord& stored)
    : userJid(stored.userJid),
      photoHash(stored.hash),
      photoPath(stored.path),
      photoHDPath(stored.fullSizePath),
      photoFileSize(stored.fileSize),
      photoIndex(stored.index) {}

std::shared_ptr<UserPhotoInfo> UserPhotoInfo::copy() const {
    auto record = std::make_shared<UserPhotoInfo>(*this);
    record->photoFileSize = QVariant();
    record->isLoading = false;
    return record;
}
