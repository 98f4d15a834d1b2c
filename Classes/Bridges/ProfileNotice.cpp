/*
 * Reads a profile notice's album and place keys.
 */
#include "Classes/Bridges/ProfileNotice.h"

#include <QStringList>

#include "Classes/Bridges/NotificationNames.h"

namespace ProfileNotice {

// Each element is a [hash, number] list, and a missing number reads as 0. Empty hashes are skipped
// yet still counted, so with the avatar first and another picture second, they get 0 and 2.
std::vector<AlbumEntry> albumEntries(const QVariantMap& info) {
    const QString avatarHash = info.value(NoteKey::PhotoHash).toString();
    const QVariantList listed = info.value(NoteKey::UserPhotos).toList();
    std::vector<AlbumEntry> entries;
    for (int position = 0; position < listed.size(); ++position) {
        const QStringList entry = listed.at(position).toStringList();
        const QString hash = entry.value(0);
        if (hash.isEmpty())
            continue;
        entries.push_back(
            {hash, hash == avatarHash ? 0 : position + 1, entry.value(1).toLongLong()});
    }
    return entries;
}

// Province "P" and city "C" give "P C"; an empty province, or one equal to the city, gives the
// city alone.
QString area(const QVariantMap& info) {
    const QString province = info.value(NoteKey::Province).toString();
    const QString city = info.value(NoteKey::City).toString();
    return !province.isEmpty() && province != city ? province + QStringLiteral(" ") + city : city;
}

}  // namespace ProfileNotice
