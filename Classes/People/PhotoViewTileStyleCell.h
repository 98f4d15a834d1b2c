#pragma once

#include <QList>

#include <array>
#include <functional>
#include <memory>

#include "Classes/Bridges/UserObjectInfo.h"
#include "platform/uikit/TableViewCell.h"

class AvatarCache;
class PhotoView;

// One row of the people wall in its tile style: four square tiles side by side, tagged -6 to
// -3 from the left.
class PhotoViewTileStyleCell : public uikit::TableViewCell {
    Q_OBJECT

  public:
    static constexpr int TilesPerRow = 4;

    // The tiles decode their avatars through `avatars` when given.
    PhotoViewTileStyleCell(const QString& reuseIdentifier, double width,
                           std::function<void(const UserObjectInfo&)> onSelect,
                           std::shared_ptr<AvatarCache> avatars = nullptr);

    // Tile i shows the i-th record; the tiles past the records are emptied.
    void setItemFromArray(const QList<UserObjectInfo>& users);
    // Updates the tile of the list's record `index` (its place in the row is index mod 4).
    void reloadCellForUserInfo(const UserObjectInfo& user, int index);
    PhotoView* tile(int i) const { return tiles_.at(i); }

  private:
    std::array<PhotoView*, TilesPerRow> tiles_{};
};
