#pragma once

#include "Classes/Widgets/GridView/GridViewLayoutHorizontalPagedStrategy.h"

// A paged grid: Each page fills column by column, top to bottom.
class GridViewLayoutHorizontalPagedTTBStrategy : public GridViewLayoutHorizontalPagedStrategy {
  public:
    GridViewLayoutHorizontalPagedTTBStrategy() : GridViewLayoutHorizontalPagedStrategy(3) {}

  protected:
    void columnAndRowForIndexOnPage(int indexOnPage, int& column, int& row) const override;
    int positionForColumnAndRow(int column, int row, int page) const override;
};
