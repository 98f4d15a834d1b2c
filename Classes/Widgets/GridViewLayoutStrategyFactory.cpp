/*
 * Turns a layout type number into a new strategy owned by the caller through the unique_ptr: 0
 * vertical, 1 horizontal, 2 and 3 the two paged layouts. Any other number gives null, so callers
 * have to test the result before using it.
 */
#include "Classes/Widgets/GridViewLayoutStrategyFactory.h"

#include "Classes/Widgets/GridViewLayoutHorizontalPagedLTRStrategy.h"
#include "Classes/Widgets/GridViewLayoutHorizontalPagedTTBStrategy.h"
#include "Classes/Widgets/GridViewLayoutHorizontalStrategy.h"
#include "Classes/Widgets/GridViewLayoutVerticalStrategy.h"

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
