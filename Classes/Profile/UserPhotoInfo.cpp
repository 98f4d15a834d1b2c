#include "Classes/Profile/UserPhotoInfo.h"

UserPhotoInfo::UserPhotoInfo(const coredata::ManagedObjectPtr& row) {
    if (!row)
        return;
    userJid = row->value("userJid").toString();
    photoHash = row->value("photoHash").toString();
    photoPath = row->value("photoPath").toString();
    photoHDPath = row->value("photoPathHD").toString();
    photoFileSize = row->value("photoFileSize");
    photoIndex = row->value("photoIndex");
}

std::shared_ptr<UserPhotoInfo> UserPhotoInfo::copy() const {
    auto record = std::make_shared<UserPhotoInfo>(*this);
    record->photoFileSize = QVariant();
    record->isLoading = false;
    return record;
}
