#pragma once

#include "Classes/Widgets/GridView/GridViewLayoutStrategyBase.h"

// Items fill columns top to bottom, as many as fit down the bounds; the grid scrolls sideways.
// A grid one item high is a single scrolling row.
class GridViewLayoutHorizontalStrategy : public GridViewLayoutStrategyBase {
  public:
    GridViewLayoutHorizontalStrategy() : GridViewLayoutStrategyBase(1) {}

    void rebaseWithItemCount(int itemCount, const QRectF& bounds) override;
    QPointF originForItemAtPosition(int position) const override;
    int itemPositionFromLocation(const QPointF& location) const override;
    // The columns shown at `offset`, with one column before them and one after.
    GridPositionRange rangeOfPositionsInBoundsFromOffset(const QPointF& offset) const override;

    int numberOfItemsPerColumn() const { return numberOfItemsPerColumn_; }

  protected:
    explicit GridViewLayoutHorizontalStrategy(int type) : GridViewLayoutStrategyBase(type) {}

    int numberOfItemsPerColumn_ = 0;
};
