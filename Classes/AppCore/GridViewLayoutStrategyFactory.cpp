#include "Classes/AppCore/GridViewLayoutStrategyFactory.h"

#include "Classes/AppCore/GridViewLayoutHorizontalPagedLTRStrategy.h"
#include "Classes/AppCore/GridViewLayoutHorizontalPagedTTBStrategy.h"
#include "Classes/AppCore/GridViewLayoutHorizontalStrategy.h"
#include "Classes/AppCore/GridViewLayoutVerticalStrategy.h"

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
