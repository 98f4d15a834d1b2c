#pragma once

#include <functional>
#include <vector>

// What stands at a grid position while an item is dragged over it.
enum class GridSlot {
    Empty,    // no item view holds the position (not loaded)
    Movable,  // an item that a drag may displace
    Fixed,    // an item that stays where it is
};

// One item view's new place: the view standing at `from` now stands at `to`.
struct GridRetag {
    int from = 0;
    int to = 0;
    bool operator==(const GridRetag&) const = default;
};

// What one move of the dragged item over the grid changed.
struct GridMoveStep {
    enum class Kind {
        None,      // nothing moved
        Exchange,  // the item at `toIndex` went to `fromIndex` (swap style)
        Move,      // the items between shifted by one towards `fromIndex` (push style)
    };
    Kind kind = Kind::None;
    int fromIndex = -1;
    int toIndex = -1;
    // The views that took new positions (never the dragged one).
    std::vector<GridRetag> retags;
};

// The positions of a reordering drag, without any view: where the dragged item would land, and
// which other items make room for it as it passes over them.
class GridViewReorderModel {
  public:
    enum class Style { Push = 0, Swap = 1 };

    explicit GridViewReorderModel(Style style = Style::Swap) : style_(style) {}

    Style style() const { return style_; }
    void setStyle(Style style) { style_ = style; }

    // A drag starts with the item at `position` of a grid of `itemCount` items.
    void begin(int position, int itemCount);
    bool isMoving() const { return futurePosition_ >= 0; }
    // Where the dragged item would land now; -1 when no drag.
    int futurePosition() const { return futurePosition_; }

    // The drag passes over `position` (-1: over no item). `slotAt` tells what stands at a
    // position. An unmovable item there changes nothing; outside the items or past the count
    // nothing changes either, so a drop there lands at the last position passed over.
    GridMoveStep moveTo(int position, const std::function<GridSlot(int)>& slotAt);
    // The drag ends: the landing position, and no drag afterwards.
    int end();

  private:
    GridMoveStep shiftBetween(int from, int to) const;

    Style style_;
    int futurePosition_ = -1;
    int itemCount_ = 0;
};
