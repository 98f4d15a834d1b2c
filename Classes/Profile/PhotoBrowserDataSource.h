#pragma once

#include <QColor>

#include <optional>

#include "Classes/Profile/UserPhotoInfo.h"
#include "platform/coredata/ManagedObject.h"
#include "platform/uikit/Image.h"

class KTPhotoView;

// What the photo browser asks of its model. The style and the count are required; every other
// operation is optional, its default telling the browser that the model has none.
class PhotoBrowserDataSource {
  public:
    virtual ~PhotoBrowserDataSource() = default;

    // A PhotoDataSource::Style: a conversation's picture messages or an album's photos.
    virtual int browserStyle() const = 0;
    virtual int numberOfPhotos() const = 0;

    // Fills `page` with the photo at `index`; false when the model leaves that to imageAtIndex.
    virtual bool imageAtIndex(int /*index*/, KTPhotoView& /*page*/) { return false; }
    // The picture at `index`, for models that do not fill pages themselves.
    virtual uikit::Image imageAtIndex(int /*index*/) { return {}; }

    // The message row (style 0) or album record (style 1) at `index`; null for another style.
    virtual coredata::ConstObjectPtr messageAtIndex(int /*index*/) const { return nullptr; }
    virtual UserPhotoInfoPtr photoInfoAtIndex(int /*index*/) const { return nullptr; }

    // Deleting and exporting: the browser shows the trash and export buttons only for a model
    // that can.
    virtual bool canDeleteImages() const { return false; }
    virtual void deleteImageAtIndex(int /*index*/) {}
    virtual bool canExportImages() const { return false; }
    virtual void exportImageAtIndex(int /*index*/) {}

    // The colour behind the pictures (black when empty).
    virtual std::optional<QColor> imageBackgroundColor() const { return std::nullopt; }
};
