/*
 * Drives GridViewReorderModel through whole drags in its Push and Swap styles. After every step,
 * the data-source order and the views must agree. DraggedGrid acts as both grid and data source:
 * it tells the model whether each position is empty, fixed or movable, then applies the view
 * retags and the Exchange or Move step the model returns. begin opens a drag, moveTo is called for
 * each position passed over, and end returns the landing position.
 */
#include "Classes/Widgets/GridView/GridViewLayoutStrategyFactory.h"
#include "Classes/Widgets/GridView/GridViewReorderModel.h"

#include <gtest/gtest.h>

#include <map>
#include <numeric>
#include <set>
#include <string>
#include <vector>

namespace {

using Style = GridViewReorderModel::Style;

// A grid's items as its data source keeps them, and which item each view shows where; both
// follow every step of a drag as the grid and its sorting delegate would.
struct DraggedGrid {
    // Every position except start gets a view showing its own item. The dragged item has no entry
    // in shown, so its old place is the gap.
    DraggedGrid(Style style, int count, int start, std::set<int> fixed = {})
        : model(style), items(count), fixed(std::move(fixed)), dragged(start) {
        std::iota(items.begin(), items.end(), 0);
        for (int position = 0; position < count; ++position) {
            if (position != start) {
                shown[position] = position;
            }
        }
        model.begin(start, count);
    }

    void dragOver(int position) {
        // A position without a view, whether the gap or unloaded, is Empty. A view showing an item
        // from fixed is Fixed, and any other is Movable.
        GridMoveStep step = model.moveTo(position, [this](int p) {
            if (!shown.contains(p)) {
                return GridSlot::Empty;
            }
            return fixed.contains(shown.at(p)) ? GridSlot::Fixed : GridSlot::Movable;
        });
        // Retags are applied in two passes: targets are read from the old map first, and all
        // sources are erased before merging. In a chain of shifts one retag's target is another's
        // source, so updating in place would read a view that had already moved.
        std::map<int, int> moved;
        for (const GridRetag& retag : step.retags) {
            moved[retag.to] = shown.at(retag.from);
        }
        for (const GridRetag& retag : step.retags) {
            shown.erase(retag.from);
        }
        shown.merge(moved);
        // Exchange swaps two items of the data source. Move takes one out and reinserts it at
        // toIndex, shifting the items between by one.
        if (step.kind == GridMoveStep::Kind::Exchange) {
            std::swap(items[step.fromIndex], items[step.toIndex]);
        } else if (step.kind == GridMoveStep::Kind::Move) {
            int item = items[step.fromIndex];
            items.erase(items.begin() + step.fromIndex);
            items.insert(items.begin() + step.toIndex, item);
        }
    }

    // The views show what the data source holds, with a gap where the dragged item would land.
    void expectViewsMatchItems(const std::string& what) const {
        for (int position = 0; position < int(items.size()); ++position) {
            if (position == model.futurePosition()) {
                EXPECT_EQ(items[position], dragged) << what;
                EXPECT_FALSE(shown.contains(position)) << what;
            } else {
                ASSERT_TRUE(shown.contains(position)) << what << " at " << position;
                EXPECT_EQ(shown.at(position), items[position]) << what << " at " << position;
            }
        }
    }

    GridViewReorderModel model;
    std::vector<int> items;
    std::set<int> fixed;
    std::map<int, int> shown;
    int dragged;
};

// Swap exchanges with the item passed over, while Push shifts the items in between. A jump from 0
// to 3 gives 3, 1, 2, 0 by swapping but 1, 2, 3, 0 by pushing. Passing over a fixed item or a
// position beyond the six items changes nothing, and the drag continues from where it was. -1
// keeps the last position reached as the landing.
TEST(GridViewReorderModelTest, DragsInBothStyles) {
    const struct {
        const char* what;
        Style style;
        int start;
        std::vector<int> path;  // positions passed over; -1 is outside every item
        std::set<int> fixed;
        std::vector<int> order;
        int landing;
    } cases[] = {
        {"swap, step by step forward", Style::Swap, 0, {1, 2, 3}, {}, {1, 2, 3, 0, 4, 5}, 3},
        {"push, step by step forward", Style::Push, 0, {1, 2, 3}, {}, {1, 2, 3, 0, 4, 5}, 3},
        {"swap, a jump forward", Style::Swap, 0, {3}, {}, {3, 1, 2, 0, 4, 5}, 3},
        {"push, a jump forward", Style::Push, 0, {3}, {}, {1, 2, 3, 0, 4, 5}, 3},
        {"push, a jump back", Style::Push, 5, {2}, {}, {0, 1, 5, 2, 3, 4}, 2},
        {"push, forth and back", Style::Push, 1, {4, 0}, {}, {1, 0, 2, 3, 4, 5}, 0},
        {"swap, back to the start", Style::Swap, 2, {4, 2}, {}, {0, 1, 2, 3, 4, 5}, 2},
        {"dropped outside, lands where it last was",
         Style::Push,
         0,
         {2, -1},
         {},
         {1, 2, 0, 3, 4, 5},
         2},
        {"past the count changes nothing", Style::Swap, 1, {6, 9}, {}, {0, 1, 2, 3, 4, 5}, 1},
        {"an unmovable item stays", Style::Swap, 3, {0}, {0}, {0, 1, 2, 3, 4, 5}, 3},
        {"after an unmovable item the drag goes on",
         Style::Swap,
         3,
         {0, 1},
         {0},
         {0, 3, 2, 1, 4, 5},
         1},
        {"push past an unmovable target", Style::Push, 5, {0, 1}, {0}, {0, 5, 1, 2, 3, 4}, 1},
    };
    for (const auto& c : cases) {
        DraggedGrid grid(c.style, 6, c.start, c.fixed);
        for (int position : c.path) {
            grid.dragOver(position);
            grid.expectViewsMatchItems(c.what);
        }
        EXPECT_EQ(grid.items, c.order) << c.what;
        EXPECT_EQ(grid.model.end(), c.landing) << c.what;
        EXPECT_FALSE(grid.model.isMoving()) << c.what;
    }
}

// In the paged layout, (330, 10) is position 8, (400, 10) lies in the spacing and gives -1, and
// (650, 10) is position 16. In either style, item 2 ends at position 16.
TEST(GridViewReorderModelTest, AcrossPagesOfAPagedGrid) {
    auto strategy = GridViewLayoutStrategyFactory::strategyFromType(2);
    strategy->setupItemSize(QSizeF(74, 74), 2, QMarginsF(5, 5, 5, 5), false);
    strategy->rebaseWithItemCount(20, QRectF(0, 0, 320, 200));
    for (Style style : {Style::Push, Style::Swap}) {
        DraggedGrid grid(style, 20, 2);
        // Over the second page's first item, the spacing, then the third page's first item.
        for (QPointF point : {QPointF(330, 10), QPointF(400, 10), QPointF(650, 10)}) {
            grid.dragOver(strategy->itemPositionFromLocation(point));
            grid.expectViewsMatchItems("across pages");
        }
        EXPECT_EQ(grid.items[16], 2);
        EXPECT_EQ(grid.model.end(), 16);
    }
}

// When every slot is Empty, the model still records 30 as the future position, but no view or item
// moves. After end, moveTo returns None and futurePosition is -1.
TEST(GridViewReorderModelTest, AnUnloadedPositionTakesTheDragWithoutMovingViews) {
    GridViewReorderModel model(Style::Push);
    model.begin(0, 40);
    GridMoveStep step = model.moveTo(30, [](int) { return GridSlot::Empty; });
    EXPECT_EQ(step.kind, GridMoveStep::Kind::None);
    EXPECT_TRUE(step.retags.empty());
    EXPECT_EQ(model.futurePosition(), 30);
    // Without a drag nothing moves.
    EXPECT_EQ(model.end(), 30);
    EXPECT_EQ(model.moveTo(3, [](int) { return GridSlot::Movable; }).kind,
              GridMoveStep::Kind::None);
    EXPECT_EQ(model.futurePosition(), -1);
}

}  // namespace
