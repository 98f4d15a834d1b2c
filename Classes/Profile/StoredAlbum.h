#pragma once

#include <QString>

#include "Classes/Profile/UserPhotoAlbum.h"

class StoreQueries;
class IXmppClient;

// The album of `jid` as the store keeps it, in its order (the avatar first). The photos whose
// thumbnail is not on this device yet are asked of the service; `downloading` (when given)
// tells whether any was.
UserPhotoAlbum storedAlbum(const StoreQueries& store, IXmppClient& client, const QString& jid,
                           bool* downloading = nullptr);
