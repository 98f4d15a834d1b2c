/*
 * Lays out one row of the people wall as four square tiles and passes a slice of the list's
 * records to them. Every tile shares the row's select callback and avatar cache, so a tap or a
 * decode goes to the same wall whichever row the cell is reused for.
 */
#include "Classes/People/PhotoViewTileStyleCell.h"

#include "Classes/People/PhotoView.h"

PhotoViewTileStyleCell::PhotoViewTileStyleCell(const QString& reuseIdentifier, double width,
                                               std::function<void(const UserObjectInfo&)> onSelect,
                                               std::shared_ptr<AvatarCache> avatars)
    : uikit::TableViewCell(uikit::TableViewCell::Style::Default, reuseIdentifier) {
    setSelectionStyle(SelectionStyle::None);
    // For a 320-point table the slot is 80, so tile i stands at x = 80i + 1 and is 78 by 78,
    // leaving a 2-point gap between tiles.
    const double slot = width / TilesPerRow;
    for (int i = 0; i < TilesPerRow; ++i) {
        auto* tile = new PhotoView(QRectF(i * slot + 1, 1, slot - 2, slot - 2), contentView());
        // With i from 0 to 3 the tags run -6, -5, -4, -3.
        tile->setTag(i - 6);
        tile->setOnSelect(onSelect);
        tile->setAvatarCache(avatars);
        tiles_[i] = tile;
    }
}

void PhotoViewTileStyleCell::setItemFromArray(const QList<UserObjectInfo>& users) {
    for (int i = 0; i < TilesPerRow; ++i)
        tiles_[i]->setUserInfo(i < users.size() ? std::optional(users[i]) : std::nullopt);
}

void PhotoViewTileStyleCell::reloadCellForUserInfo(const UserObjectInfo& user, int index) {
    // The index is the record's place in the whole list: record 9 lands in tile 1 of its row,
    // whichever row the cell is showing.
    tiles_[index % TilesPerRow]->setUserInfo(user);
}
