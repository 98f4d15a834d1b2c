#include "Classes/Profile/StoredAlbum.h"

#include <algorithm>
#include <optional>

#include "Classes/Store/DBManager.h"
#include "Classes/Store/StoreEntities.h"
#include "core/IXmppClient.h"
#include "platform/coredata/Predicate.h"

UserPhotoAlbum storedAlbum(DBManager& store, IXmppClient& client, const QString& jid,
                           bool* downloading) {
    std::optional<coredata::ObjectList> rows;
    std::optional<DBManager::Error> error;
    store.findObjectsInEntityWithPredicate(
        StoreEntity::PhotoInfos, coredata::Predicate::format("(userJid==%@)", {jid}), rows, error);
    UserPhotoAlbum album;
    bool asked = false;
    for (const auto& row : rows.value_or(coredata::ObjectList{})) {
        auto photo = std::make_shared<UserPhotoInfo>(row);
        if (photo->photoPath.isEmpty()) {
            client.DownloadPhoto(jid.toUtf8().constData(), photo->photoHash.toUtf8().constData(),
                                 photo->photoFileSize.toUInt(), 1);
            asked = true;
        }
        album.push_back(photo);
    }
    std::stable_sort(album.begin(), album.end(), [](const auto& a, const auto& b) {
        return a->photoIndex.toInt() < b->photoIndex.toInt();
    });
    if (downloading != nullptr)
        *downloading = asked;
    return album;
}
