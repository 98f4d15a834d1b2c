/*
 * Turns a type number into a new strategy owned by the caller through the unique_ptr. Any number
 * without a case gives null, so callers have to test the result before using it.
 */
#include "Classes/Widgets/GridView/GridViewLayoutStrategyFactory.h"

#include "Classes/Widgets/GridView/GridViewLayoutHorizontalPagedLTRStrategy.h"
#include "Classes/Widgets/GridView/GridViewLayoutHorizontalPagedTTBStrategy.h"
#include "Classes/Widgets/GridView/GridViewLayoutHorizontalStrategy.h"
#include "Classes/Widgets/GridView/GridViewLayoutVerticalStrategy.h"

std::unique_ptr<GridViewLayoutStrategyBase> GridViewLayoutStrategyFactory::strategyFromType(
    int type) {
    switch (type) {
        case 0:
            return std::make_unique<GridViewLayoutVerticalStrategy>();
        case 1:
            return std::make_unique<GridViewLayoutHorizontalStrategy>();
        case 2:
            return std::make_unique<GridViewLayoutHorizontalPagedLTRStrategy>();
        case 3:
            return std::make_unique<GridViewLayoutHorizontalPagedTTBStrategy>();
        default:
            return nullptr;
    }
}
