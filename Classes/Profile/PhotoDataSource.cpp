/*
 * Answers the browser's questions from the variant list. The style chooses which accessor answers,
 * and each accessor also checks that the variant holds the matching kind of list, so a style that
 * does not match the stored list gives null. A cast to the wrong element type cannot happen.
 */
#include "Classes/Profile/PhotoDataSource.h"

#include "Classes/Profile/KTPhotoView.h"

namespace {

// Returns a null element for a negative or too-large index; List::value_type must be constructible
// from nullptr.
template <typename List>
auto itemAt(const List& list, int index) -> typename List::value_type {
    return index >= 0 && index < int(list.size()) ? list[size_t(index)] : nullptr;
}

}  // namespace

int PhotoDataSource::numberOfPhotos() const {
    return std::visit([](const auto& list) { return int(list.size()); }, photoData);
}

bool PhotoDataSource::imageAtIndex(int index, KTPhotoView& page) {
    if (dataStyle == AlbumPhotos)
        page.setImageWithUserPhotoInfo(photoInfoAtIndex(index));
    else if (dataStyle == ChatPictures)
        page.setImageWithMessage(messageAtIndex(index));
    // The result is always true, even for an unknown style, so the browser never falls back to
    // imageAtIndex(int) for this model.
    return true;
}

coredata::ConstObjectPtr PhotoDataSource::messageAtIndex(int index) const {
    const auto* messages = std::get_if<coredata::ConstObjectList>(&photoData);
    return dataStyle == ChatPictures && messages ? itemAt(*messages, index) : nullptr;
}

UserPhotoInfoPtr PhotoDataSource::photoInfoAtIndex(int index) const {
    const auto* photos = std::get_if<std::vector<UserPhotoInfoPtr>>(&photoData);
    return dataStyle == AlbumPhotos && photos ? itemAt(*photos, index) : nullptr;
}
