#pragma once

#include "Classes/Widgets/GridView/GridViewLayoutHorizontalPagedStrategy.h"

// A paged grid: Each page fills row by row, left to right.
class GridViewLayoutHorizontalPagedLTRStrategy : public GridViewLayoutHorizontalPagedStrategy {
  public:
    GridViewLayoutHorizontalPagedLTRStrategy() : GridViewLayoutHorizontalPagedStrategy(2) {}

  protected:
    void columnAndRowForIndexOnPage(int indexOnPage, int& column, int& row) const override;
    int positionForColumnAndRow(int column, int row, int page) const override;
};
