#pragma once

#include <QString>
#include <QVariantMap>

#include <vector>

// Readings of a fetched profile (UpdateRosterInfoNotification's userInfo) that the roster
// writer and the profile screen share.
namespace ProfileNotice {

// One photo of the profile's album.
struct AlbumEntry {
    QString hash;
    // The photo's place: 0 for the avatar, else its position in the list counted from 1.
    int index = 0;
    qint64 fileSize = 0;
};

// The album in the order the service listed it; entries without a hash are left out.
std::vector<AlbumEntry> albumEntries(const QVariantMap& info);

// The area as profiles show it: the province before the city when it differs from it.
QString area(const QVariantMap& info);

}  // namespace ProfileNotice
