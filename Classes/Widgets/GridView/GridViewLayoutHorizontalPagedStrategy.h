#pragma once

#include "Classes/Widgets/GridView/GridViewLayoutHorizontalStrategy.h"

// Items on pages of the grid's bounds, side by side; each page holds as many rows and columns as
// fit. The subclasses say in which order a page fills.
class GridViewLayoutHorizontalPagedStrategy : public GridViewLayoutHorizontalStrategy {
  public:
    bool requiresEnablingPaging() const override { return true; }

    void rebaseWithItemCount(int itemCount, const QRectF& bounds) override;
    QPointF originForItemAtPosition(int position) const override;
    int itemPositionFromLocation(const QPointF& location) const override;
    // The page shown at `offset` and the pages on either side of it, within the count.
    GridPositionRange rangeOfPositionsInBoundsFromOffset(const QPointF& offset) const override;

    // The page that holds `position` (0 for positions before the first).
    int pageForItemAtPosition(int position) const;
    int numberOfItemsPerRow() const { return numberOfItemsPerRow_; }
    int numberOfItemsPerPage() const { return numberOfItemsPerPage_; }
    int numberOfPages() const { return numberOfPages_; }

  protected:
    explicit GridViewLayoutHorizontalPagedStrategy(int type)
        : GridViewLayoutHorizontalStrategy(type) {}

    // The column and row of `indexOnPage` (0 .. per page - 1) on its page.
    virtual void columnAndRowForIndexOnPage(int indexOnPage, int& column, int& row) const = 0;
    // The position at `column` and `row` of `page`.
    virtual int positionForColumnAndRow(int column, int row, int page) const = 0;

  private:
    QPointF originForColumnAndRow(int column, int row, int page) const;

    int numberOfItemsPerRow_ = 0;
    int numberOfItemsPerPage_ = 0;
    int numberOfPages_ = 0;
};
