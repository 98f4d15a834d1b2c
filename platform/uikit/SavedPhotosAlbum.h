#pragma once

#include <QString>

namespace uikit {

// The device's saved-photos album: the folder "Saved Photos" in the documents folder. A
// picture saved there keeps its file's bytes (the full picture, not what a screen shows of it).
class SavedPhotosAlbum {
  public:
    // The album's folder (not made by asking).
    static QString folder();
    // Copies the picture in `path` into the album under a new name; the saved file's path, or
    // empty when `path` is no readable picture or the copy failed.
    static QString saveImageFile(const QString& path);
};

}  // namespace uikit
