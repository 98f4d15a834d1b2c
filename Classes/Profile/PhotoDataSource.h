#pragma once

#include <variant>
#include <vector>

#include "Classes/Profile/PhotoBrowserDataSource.h"

// The photo browser's model over a list the opening screen hands it: a conversation's picture
// messages (style 0) or an album's photo records (style 1). It neither deletes nor exports.
class PhotoDataSource : public PhotoBrowserDataSource {
  public:
    enum Style { ChatPictures = 0, AlbumPhotos = 1 };

    int dataStyle = ChatPictures;
    // The message rows of style 0 or the records of style 1.
    std::variant<coredata::ConstObjectList, std::vector<UserPhotoInfoPtr>> photoData;

    int browserStyle() const override { return dataStyle; }
    int numberOfPhotos() const override;
    // Style 1 pages show the record, style 0 pages the message; other styles leave the page.
    bool imageAtIndex(int index, KTPhotoView& page) override;
    coredata::ConstObjectPtr messageAtIndex(int index) const override;
    UserPhotoInfoPtr photoInfoAtIndex(int index) const override;
};
