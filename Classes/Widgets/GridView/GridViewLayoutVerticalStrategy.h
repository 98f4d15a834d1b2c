#pragma once

#include "Classes/Widgets/GridView/GridViewLayoutStrategyBase.h"

// Items fill rows left to right, as many as fit across the bounds; the grid scrolls down.
class GridViewLayoutVerticalStrategy : public GridViewLayoutStrategyBase {
  public:
    GridViewLayoutVerticalStrategy() : GridViewLayoutStrategyBase(0) {}

    void rebaseWithItemCount(int itemCount, const QRectF& bounds) override;
    QPointF originForItemAtPosition(int position) const override;
    int itemPositionFromLocation(const QPointF& location) const override;
    // The rows shown at `offset`, with one row above them and one below.
    GridPositionRange rangeOfPositionsInBoundsFromOffset(const QPointF& offset) const override;

    int numberOfItemsPerRow() const { return numberOfItemsPerRow_; }

  private:
    int numberOfItemsPerRow_ = 0;
};
