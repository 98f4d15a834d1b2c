#pragma once

#include <QString>
#include <QStringList>
#include <QVariantMap>

class DBManager;

// What the own profile screen keeps of the user's profile and album: the profile file that the
// screens read at start, the rows of photos whose upload has ended, the album's order once it
// was published, and the rows of photos the server confirmed deleted. Each change is saved at
// once. Main thread only.
class OwnProfileWriter {
  public:
    explicit OwnProfileWriter(DBManager& store) : store_(store) {}

    // Replaces "UserInfo.plist" in the documents folder with `profile` (its keys as they are);
    // false when it could not be written.
    bool writeProfile(const QVariantMap& profile);
    // Records an uploaded photo of `jid`'s album (its place comes with the published order);
    // false when the save failed.
    bool recordUploadedPhoto(const QString& jid, const QString& hash, qint64 fileSize,
                             const QString& path, const QString& pathHD);
    // Gives each of `jid`'s photo rows its place in `hashes` (0 = the avatar); false when the
    // save failed.
    bool writeAlbumOrder(const QString& jid, const QStringList& hashes);
    // Deletes the rows of the photo `hash`; false when the save failed.
    bool removePhoto(const QString& hash);

  private:
    bool save();

    DBManager& store_;
};
