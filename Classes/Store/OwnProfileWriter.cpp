/*
 * Writes the own profile's data: the profile map goes to a property-list file in the documents
 * folder, and PhotoInfos rows are inserted, reordered or deleted through the store's main-thread
 * context. Lookups go through photoRows, which asks DBManager with a predicate. Each row change
 * ends in save(), which returns false when the store has no context or the save fails.
 */
#include "Classes/Store/OwnProfileWriter.h"

#include "Classes/Store/DBManager.h"
#include "Classes/Store/PhotoInfoTable.h"
#include "Classes/Store/StoreEntities.h"
#include "platform/coredata/ManagedObjectContext.h"
#include "platform/coredata/Predicate.h"
#include "platform/foundation/DocumentsFolder.h"
#include "platform/foundation/PropertyList.h"

namespace {

// The fetch's error is dropped, so a failed lookup reads as an empty list and the callers' loops
// simply do nothing.
coredata::ObjectList photoRows(DBManager& store, const coredata::Predicate& predicate) {
    std::optional<coredata::ObjectList> rows;
    std::optional<DBManager::Error> error;
    store.findObjectsInEntityWithPredicate(StoreEntity::PhotoInfos, predicate, rows, error);
    return rows.value_or(coredata::ObjectList{});
}

}  // namespace

bool OwnProfileWriter::writeProfile(const QVariantMap& profile) {
    return foundation::PropertyList::writeFile(
        foundation::DocumentsFolder::pathFor("UserInfo.plist"), profile);
}

bool OwnProfileWriter::recordUploadedPhoto(const QString& jid, const QString& hash, qint64 fileSize,
                                           const QString& path, const QString& pathHD) {
    coredata::ManagedObjectContext* context = store_.objectContext();
    // An empty hash returns false before any row is inserted.
    if (context == nullptr || hash.isEmpty())
        return false;
    auto row = std::static_pointer_cast<PhotoInfoTable>(
        context->insertNewObject(PhotoInfoTable::EntityName));
    if (!row)
        return false;
    row->setUserJid(jid);
    row->setPhotoHash(hash);
    row->setPhotoFileSize(fileSize);
    row->setPhotoPath(path);
    row->setPhotoPathHD(pathHD);
    return save();
}

bool OwnProfileWriter::writeAlbumOrder(const QString& jid, const QStringList& hashes) {
    // The position is the hash's index in the list. For ["a","b"], rows of "a" get 0 and rows of
    // "b" get 1. A hash listed twice keeps its last position, a hash with no row of `jid` is
    // skipped, and rows not named keep their old index.
    for (int position = 0; position < hashes.size(); ++position) {
        for (const auto& row :
             photoRows(store_, coredata::Predicate::format("(photoHash==%@)AND(userJid==%@)",
                                                           {hashes.at(position), jid})))
            std::static_pointer_cast<PhotoInfoTable>(row)->setPhotoIndex(position);
    }
    return save();
}

bool OwnProfileWriter::removePhoto(const QString& hash) {
    coredata::ManagedObjectContext* context = store_.objectContext();
    if (context == nullptr)
        return false;
    // The predicate holds no jid, so rows with this hash are deleted for every user.
    for (const auto& row : photoRows(store_, coredata::Predicate::format("photoHash==%@", {hash})))
        context->deleteObject(row);
    return save();
}

bool OwnProfileWriter::save() {
    coredata::ManagedObjectContext* context = store_.objectContext();
    return context != nullptr && context->save(nullptr);
}
