#pragma once

#include <QMarginsF>
#include <QPointF>
#include <QRectF>
#include <QSizeF>

// A run of grid positions: `location` and the `length` positions after it. The run may reach past
// the item count; positions at or beyond it hold no item.
struct GridPositionRange {
    int location = 0;
    int length = 0;
    int end() const { return location + length; }
    bool operator==(const GridPositionRange&) const = default;
};

// The geometry of a grid: where item n goes, which item lies under a point, which positions a
// scroll offset needs loaded, and how large the content is. Positions count from 0; -1 is "none".
// The insets use QMarginsF's order (left, top, right, bottom).
class GridViewLayoutStrategyBase {
  public:
    virtual ~GridViewLayoutStrategyBase() = default;

    // 0 vertical, 1 horizontal, 2 paged left to right, 3 paged top to bottom.
    int type() const { return type_; }
    // Whether the scroll view showing this layout settles on whole pages.
    virtual bool requiresEnablingPaging() const { return false; }

    // Stores the item size, the spacing between items, the smallest insets around the grid and
    // whether the grid is centred in its bounds.
    void setupItemSize(const QSizeF& itemSize, int itemSpacing, const QMarginsF& minEdgeInsets,
                       bool centeredGrid);
    // Lays `itemCount` items out inside `bounds`: items per row or column, insets, content size.
    virtual void rebaseWithItemCount(int itemCount, const QRectF& bounds) = 0;

    // The top left corner of the item at `position` in content coordinates.
    virtual QPointF originForItemAtPosition(int position) const = 0;
    // The position of the item under `location` (content coordinates), or -1 for none (outside
    // the items, in the spacing, or past the count).
    virtual int itemPositionFromLocation(const QPointF& location) const = 0;
    // The positions to keep loaded while the content is scrolled to `offset`.
    virtual GridPositionRange rangeOfPositionsInBoundsFromOffset(const QPointF& offset) const = 0;

    QSizeF itemSize() const { return itemSize_; }
    int itemSpacing() const { return itemSpacing_; }
    QMarginsF minEdgeInsets() const { return minEdgeInsets_; }
    bool centeredGrid() const { return centeredGrid_; }
    int itemCount() const { return itemCount_; }
    // The insets in use after centring.
    QMarginsF edgeInsets() const { return edgeInsets_; }
    QRectF gridBounds() const { return gridBounds_; }
    QSizeF contentSize() const { return contentSize_; }

  protected:
    explicit GridViewLayoutStrategyBase(int type) : type_(type) {}

    // The distance from one item's origin to the next, across and down.
    double pitchX() const { return itemSize_.width() + itemSpacing_; }
    double pitchY() const { return itemSize_.height() + itemSpacing_; }
    // How many items of `pitch` fit in `room` (never fewer than one).
    int itemsFitting(double room, double pitch) const;
    // Sets the insets and the content size around items covering `absoluteSize`.
    void setEdgeInsetsAndContentSize(const QSizeF& absoluteSize);
    // Whether `location` lies on the item at `position` (not in the spacing around it).
    bool locationIsOnItem(const QPointF& location, int position) const;
    void storeRebase(int itemCount, const QRectF& bounds);

    QMarginsF edgeInsets_;
    QSizeF contentSize_;

  private:
    int type_;
    QSizeF itemSize_;
    int itemSpacing_ = 0;
    QMarginsF minEdgeInsets_;
    bool centeredGrid_ = false;
    int itemCount_ = 0;
    QRectF gridBounds_;
};
