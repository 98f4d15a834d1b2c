/*
 * Turns the stored photo records of `jid` into an album sorted by their photo index. Each record
 * with no local path triggers a download request but still goes into the album.
 */
#include "Classes/Profile/StoredAlbum.h"

#include <algorithm>
#include <optional>

#include "Classes/Store/StoreQueries.h"
#include "core/IXmppClient.h"

UserPhotoAlbum storedAlbum(const StoreQueries& store, IXmppClient& client, const QString& jid,
                           bool* downloading) {
    UserPhotoAlbum album;
    bool asked = false;
    for (const PhotoRecord& stored : store.photosOf(jid)) {
        auto photo = std::make_shared<UserPhotoInfo>(stored);
        // An empty path means the thumbnail is not on this device yet.
        if (photo->photoPath.isEmpty()) {
            client.DownloadPhoto(jid.toUtf8().constData(), photo->photoHash.toUtf8().constData(),
                                 photo->photoFileSize.toUInt(), 1);
            asked = true;
        }
        album.push_back(photo);
    }
    // The sort is stable, so equal indexes keep the store's order; an index that is not a number
    // reads as 0 and sorts first.
    std::stable_sort(album.begin(), album.end(), [](const auto& a, const auto& b) {
        return a->photoIndex.toInt() < b->photoIndex.toInt();
    });
    if (downloading != nullptr)
        *downloading = asked;
    return album;
}
