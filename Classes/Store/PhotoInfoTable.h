/*
 * A typed view of one PhotoInfos row. Each getter and setter reads or writes the attribute of the
 * same name through ManagedObject's value access, with the reader that fits the type declared in
 * entityDescription(). A misspelt key here would not match the entity's attributes.
 */
#pragma once

#include "platform/coredata/ManagedObject.h"
#include "Classes/Store/StoreEntities.h"

// One photo of a user's album.
class PhotoInfoTable : public coredata::ManagedObject {
  public:
    // Taken from StoreEntity, so insertNewObject(EntityName) and fetches by
    // StoreEntity::PhotoInfos name the same entity.
    static constexpr const char* EntityName = StoreEntity::PhotoInfos;
    // The entity as the data model describes it.
    static coredata::EntityDescription entityDescription();

    QString userJid() const { return stringValue("userJid"); }
    void setUserJid(const QString& value) { setValue("userJid", value); }
    QString photoHash() const { return stringValue("photoHash"); }
    void setPhotoHash(const QString& value) { setValue("photoHash", value); }
    QString photoPath() const { return stringValue("photoPath"); }
    void setPhotoPath(const QString& value) { setValue("photoPath", value); }
    QString photoPathHD() const { return stringValue("photoPathHD"); }
    void setPhotoPathHD(const QString& value) { setValue("photoPathHD", value); }
    // The album position written by OwnProfileWriter::writeAlbumOrder. recordUploadedPhoto does
    // not set it.
    qint64 photoIndex() const { return integerValue("photoIndex"); }
    void setPhotoIndex(qint64 value) { setValue("photoIndex", value); }
    qint64 photoFileSize() const { return integerValue("photoFileSize"); }
    void setPhotoFileSize(qint64 value) { setValue("photoFileSize", value); }
};
