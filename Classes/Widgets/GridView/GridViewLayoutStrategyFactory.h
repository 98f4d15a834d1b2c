#pragma once

#include "Classes/Widgets/GridView/GridViewLayoutStrategyBase.h"

#include <memory>

// Makes the grid's layout strategies by type number.
class GridViewLayoutStrategyFactory {
  public:
    // 0 vertical, 1 horizontal, 2 paged left to right, 3 paged top to bottom; null for others.
    static std::unique_ptr<GridViewLayoutStrategyBase> strategyFromType(int type);
};
