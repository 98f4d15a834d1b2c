#pragma once

#include <QRectF>

class GridView;
class GridViewCell;

// What a grid tells while the user reorders it; the grid has already moved its views, the
// delegate changes its own list to match.
class GridViewSortingDelegate {
  public:
    virtual ~GridViewSortingDelegate() = default;

    // Push style: the item at `from` now stands at `to`, the ones between shifted by one.
    virtual void moveItemAtIndex(GridView& gridView, int from, int to) = 0;
    // Swap style: the items at the two indexes changed places.
    virtual void exchangeItemAtIndex(GridView& gridView, int index1, int index2) = 0;

    virtual void didStartMovingCell(GridView&, GridViewCell*) {}
    // The drag is over; with replaceWithAvatar set the cell still lies where it was dropped and
    // the delegate is expected to call GridView::replaceMoveItemWithTheOutsideCell.
    virtual void didEndMovingCell(GridView&, GridViewCell*) {}
    // Whether the dragged cell rocks; yes by default.
    virtual bool shouldAllowShakingBehaviorWhenMovingCell(GridView&, GridViewCell*, int) {
        return true;
    }
    // With canMoveOutside set: the dragged cell's frame in the main super view, on every move.
    virtual void theMoveItemFrame(GridView&, const QRectF&) {}
};
