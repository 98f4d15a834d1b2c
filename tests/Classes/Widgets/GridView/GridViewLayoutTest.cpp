/*
 * Checks the grid layout strategies the factory makes: vertical (type 0), horizontal (1) and two
 * paged ones (2 and 3). laidOut builds a strategy, sets its item size, spacing, insets and
 * centring, then lays out a number of items in bounds placed at the origin. The tests read per-row
 * counts, insets, content size, item origins, hit tests and the range of positions to load. The
 * expected numbers come from 76-point steps (a 74-point item plus 2 points of spacing) starting
 * after the 5-point inset.
 */
#include "Classes/Widgets/GridView/GridViewLayoutHorizontalPagedStrategy.h"
#include "Classes/Widgets/GridView/GridViewLayoutHorizontalStrategy.h"
#include "Classes/Widgets/GridView/GridViewLayoutStrategyFactory.h"
#include "Classes/Widgets/GridView/GridViewLayoutVerticalStrategy.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// The album grid's measures: 74-point items, 2 points apart, 5 points from every edge.
const QSizeF kItem(74, 74);
constexpr int kSpacing = 2;
const QMarginsF kInsets(5, 5, 5, 5);

// Returns the strategy as its base type. Tests that need a type's own counts cast it to the class
// the factory makes for that type number.
std::unique_ptr<GridViewLayoutStrategyBase> laidOut(int type, int count, const QSizeF& bounds,
                                                    bool centred = false,
                                                    const QMarginsF& insets = kInsets,
                                                    const QSizeF& item = kItem) {
    auto strategy = GridViewLayoutStrategyFactory::strategyFromType(type);
    strategy->setupItemSize(item, kSpacing, insets, centred);
    strategy->rebaseWithItemCount(count, QRectF(QPointF(), bounds));
    return strategy;
}

// Only types 2 and 3 need paging. Numbers outside 0 to 3 give no strategy at all rather than a
// default one.
TEST(GridViewLayoutStrategyFactoryTest, MakesEachKnownTypeAndNothingElse) {
    const struct {
        int type;
        bool paging;
    } known[] = {{0, false}, {1, false}, {2, true}, {3, true}};
    for (const auto& c : known) {
        auto strategy = GridViewLayoutStrategyFactory::strategyFromType(c.type);
        ASSERT_NE(strategy, nullptr) << c.type;
        EXPECT_EQ(strategy->type(), c.type);
        EXPECT_EQ(strategy->requiresEnablingPaging(), c.paging) << c.type;
    }
    EXPECT_NE(dynamic_cast<GridViewLayoutVerticalStrategy*>(
                  GridViewLayoutStrategyFactory::strategyFromType(0).get()),
              nullptr);
    EXPECT_EQ(GridViewLayoutStrategyFactory::strategyFromType(4), nullptr);
    EXPECT_EQ(GridViewLayoutStrategyFactory::strategyFromType(-1), nullptr);
}

// With no items, the content is 0 x 76 - 2 + 10 = 8 each way. Centring splits the spare room: (320
// - 302) / 2 = 9 on each side, and (480 - 226) / 2 = 127 above and below three rows, after which
// the content fills the bounds. At 60 wide, one item still goes in each row, making the content 74
// + 10 = 84 wide. With no spare width, centring keeps the 5-point side insets.
TEST(GridViewLayoutVerticalTest, RowsContentAndInsets) {
    const struct {
        const char* what;
        int count;
        QSizeF bounds;
        bool centred;
        int perRow;
        QMarginsF insets;
        QSizeF content;
    } cases[] = {
        // 4 x 76 - 2 = 302 fits in 310, 5 x 76 - 2 = 378 does not.
        {"ten items, three rows", 10, {320, 480}, false, 4, kInsets, {312, 236}},
        {"no items", 0, {320, 480}, false, 4, kInsets, {8, 8}},
        {"centred", 10, {320, 480}, true, 4, {9, 127, 9, 127}, {320, 480}},
        {"narrower than an item", 3, {60, 480}, false, 1, kInsets, {84, 236}},
        {"centred but narrower than the items", 3, {60, 480}, true, 1, {5, 127, 5, 127}, {84, 480}},
    };
    for (const auto& c : cases) {
        auto strategy = laidOut(0, c.count, c.bounds, c.centred);
        auto* vertical = static_cast<GridViewLayoutVerticalStrategy*>(strategy.get());
        EXPECT_EQ(vertical->numberOfItemsPerRow(), c.perRow) << c.what;
        EXPECT_EQ(strategy->edgeInsets(), c.insets) << c.what;
        EXPECT_EQ(strategy->contentSize(), c.content) << c.what;
    }
}

TEST(GridViewLayoutVerticalTest, OriginsAndPositionsUnderPoints) {
    auto strategy = laidOut(0, 10, {320, 480});
    // Position p sits at column p % 4 and row p / 4. Position 9 is column 1, row 2, at (5 + 76, 5
    // + 152) = (81, 157). A negative position gives (0, 0).
    EXPECT_EQ(strategy->originForItemAtPosition(0), QPointF(5, 5));
    EXPECT_EQ(strategy->originForItemAtPosition(5), QPointF(81, 81));
    EXPECT_EQ(strategy->originForItemAtPosition(9), QPointF(81, 157));
    EXPECT_EQ(strategy->originForItemAtPosition(-1), QPointF(0, 0));

    const struct {
        QPointF point;
        int position;
    } points[] = {
        {{5, 5}, 0},      {{78.5, 78.5}, 0},  // the item's corners
        {{79, 10}, -1},   {{80, 10}, -1},     // the spacing between items 0 and 1
        {{81, 10}, 1},    {{100, 160}, 9},    // the last item, in the last row
        {{160, 160}, -1},                     // the empty end of the last row
        {{310, 10}, -1},                      // right of the last column
        {{4, 4}, -1},                         // the edge inset
        {{100, 240}, -1},                     // below the last row
    };
    // Items cover 74 points from their origin, so x = 79 and 80 fall in the spacing. A slot past
    // the count, such as position 10 at column 2 of row 2, gives -1 just like insets and spacing
    // do.
    for (const auto& c : points) {
        EXPECT_EQ(strategy->itemPositionFromLocation(c.point), c.position)
            << c.point.x() << "," << c.point.y();
    }
}

// From offset 0, rows 0 to 6 show (row 6 starts at 461). One more row below makes 8 rows, or 32
// items. The range is written as first position and length, and a negative offset gives the same
// range as 0.
TEST(GridViewLayoutVerticalTest, LoadsTheVisibleRowsAndOneOnEitherSide) {
    auto strategy = laidOut(0, 100, {320, 480});
    EXPECT_EQ(strategy->rangeOfPositionsInBoundsFromOffset({0, 0}), (GridPositionRange{0, 32}));
    EXPECT_EQ(strategy->rangeOfPositionsInBoundsFromOffset({0, -50}), (GridPositionRange{0, 32}));
    // Rows 2 to 8 are visible at 200; row 1 and row 9 are kept as well.
    EXPECT_EQ(strategy->rangeOfPositionsInBoundsFromOffset({0, 200}), (GridPositionRange{4, 36}));
}

// The height left is 80 - 4 = 76, so one item fits per column, and items run left to right 78
// points apart. Position 3 is at 5 + 3 x 78 = 239, and the content is 5 x 78 - 2 + 10 = 398 wide.
// From offset 100, columns 1 to 5 lie in 100..420; with one more on each side the range holds 7
// positions, more than the 5 items, so it isn't cut to the count.
TEST(GridViewLayoutHorizontalTest, OneItemHighIsASingleRow) {
    auto strategy = laidOut(1, 5, {320, 80}, false, QMarginsF(5, 2, 5, 2), {76, 76});
    auto* horizontal = static_cast<GridViewLayoutHorizontalStrategy*>(strategy.get());
    EXPECT_EQ(horizontal->numberOfItemsPerColumn(), 1);  // 2 x 78 - 2 = 154 > 76
    EXPECT_EQ(strategy->contentSize(), QSizeF(398, 80));
    EXPECT_EQ(strategy->originForItemAtPosition(3), QPointF(239, 2));
    EXPECT_EQ(strategy->itemPositionFromLocation({249, 10}), 3);
    EXPECT_EQ(strategy->itemPositionFromLocation({238, 10}), -1);  // spacing
    EXPECT_EQ(strategy->itemPositionFromLocation({400, 10}), -1);  // past the last item
    EXPECT_EQ(strategy->rangeOfPositionsInBoundsFromOffset({100, 0}), (GridPositionRange{0, 7}));
}

// 160 - 4 = 156 fits 2 x 78 - 2 = 154, so items fill each column top to bottom before the next:
// position 4 starts column 2 at (161, 2). The content is 3 x 78 - 2 + 10 = 242 wide and 158 high,
// two rows plus insets, less than the 160-point bounds.
TEST(GridViewLayoutHorizontalTest, TwoItemsHighFillColumnsTopToBottom) {
    auto strategy = laidOut(1, 5, {320, 160}, false, QMarginsF(5, 2, 5, 2), {76, 76});
    EXPECT_EQ(
        static_cast<GridViewLayoutHorizontalStrategy*>(strategy.get())->numberOfItemsPerColumn(),
        2);
    EXPECT_EQ(strategy->originForItemAtPosition(1), QPointF(5, 80));
    EXPECT_EQ(strategy->originForItemAtPosition(3), QPointF(83, 80));
    EXPECT_EQ(strategy->originForItemAtPosition(4), QPointF(161, 2));
    EXPECT_EQ(strategy->itemPositionFromLocation({170, 100}), -1);  // below the last item
    EXPECT_EQ(strategy->contentSize(), QSizeF(242, 158));
}

// 200 - 10 = 190 fits two rows (150) but not three (226), so a page holds 4 x 2 items. Twenty
// items take three 320-point pages, 960 in all. Type 2 fills each page row by row, type 3 column
// by column. Position 5 is therefore column 1, row 1 at (81, 81) in type 2, but column 2 (5 / 2),
// row 1 (5 % 2) at (157, 81) in type 3.
TEST(GridViewLayoutPagedTest, PagesOfTwentyItemsInBothOrders) {
    // Pages of 4 x 2 items: the third page holds the last 4 of 20.
    const struct {
        int type;
        int position;
        QPointF origin;
    } origins[] = {
        {2, 0, {5, 5}}, {2, 5, {81, 81}},  {2, 8, {325, 5}}, {2, 16, {645, 5}},  {2, 19, {873, 5}},
        {3, 0, {5, 5}}, {3, 5, {157, 81}}, {3, 8, {325, 5}}, {3, 19, {721, 81}},
    };
    for (const auto& c : origins) {
        auto strategy = laidOut(c.type, 20, {320, 200});
        auto* paged = static_cast<GridViewLayoutHorizontalPagedStrategy*>(strategy.get());
        EXPECT_EQ(paged->numberOfItemsPerRow(), 4);
        EXPECT_EQ(paged->numberOfItemsPerPage(), 8);
        EXPECT_EQ(paged->numberOfPages(), 3);
        EXPECT_EQ(strategy->contentSize(), QSizeF(960, 200));
        EXPECT_EQ(strategy->originForItemAtPosition(c.position), c.origin)
            << "type " << c.type << " position " << c.position;
        // Every origin is found again from a point inside its item.
        EXPECT_EQ(strategy->itemPositionFromLocation(c.origin + QPointF(30, 30)), c.position)
            << "type " << c.type << " position " << c.position;
    }
}

// (700, 90) is column 0, row 1 of the third page. In row order that is index 4 there, position 20,
// which is past the count. In column order it is index 1, position 17. x = 320 still belongs to
// the first page, where it lies in the right margin.
TEST(GridViewLayoutPagedTest, PositionsUnderPointsOnEachPage) {
    const struct {
        int type;
        QPointF point;
        int position;
    } points[] = {
        {2, {330, 10}, 8},    // the first item of the second page
        {2, {700, 90}, -1},   // the last page's empty second row
        {3, {700, 90}, 17},   // the same place, filled top to bottom
        {2, {315, 10}, -1},   // the right margin of the first page
        {2, {320, 10}, -1},   // the page's edge belongs to the page before
        {2, {1000, 10}, -1},  // past the last page
        {2, {-3, 10}, -1},
    };
    for (const auto& c : points) {
        auto strategy = laidOut(c.type, 20, {320, 200});
        EXPECT_EQ(strategy->itemPositionFromLocation(c.point), c.position)
            << "type " << c.type << " at " << c.point.x() << "," << c.point.y();
    }
}

// Loading starts one page before the shown page, or at the first page, spans three pages and is
// cut to the item count. From 0 that is pages 0 to 2 (items 0 to 19). From 640 it is pages 1 and 2
// (items 8 to 19). With 100 items from 960, it is pages 2 to 4 (items 16 to 39).
TEST(GridViewLayoutPagedTest, LoadsTheShownPageAndItsNeighbours) {
    auto strategy = laidOut(2, 20, {320, 200});
    auto* paged = static_cast<GridViewLayoutHorizontalPagedStrategy*>(strategy.get());
    EXPECT_EQ(strategy->rangeOfPositionsInBoundsFromOffset({0, 0}), (GridPositionRange{0, 20}));
    EXPECT_EQ(strategy->rangeOfPositionsInBoundsFromOffset({640, 0}), (GridPositionRange{8, 12}));
    EXPECT_EQ(strategy->rangeOfPositionsInBoundsFromOffset({-40, 0}), (GridPositionRange{0, 20}));
    auto many = laidOut(2, 100, {320, 200});
    EXPECT_EQ(many->rangeOfPositionsInBoundsFromOffset({960, 0}), (GridPositionRange{16, 24}));

    // A position's page is position / 8, with -1 counted as page 0.
    const int pages[][2] = {{-1, 0}, {0, 0}, {7, 0}, {8, 1}, {19, 2}};
    for (const auto& c : pages) {
        EXPECT_EQ(paged->pageForItemAtPosition(c[0]), c[1]) << c[0];
    }
}

// Centring gives (320 - 302) / 2 = 9 and (200 - 150) / 2 = 25 as insets, repeated on every page,
// so position 8 starts at 320 + 9. With no items there are no pages, and the content is 0 wide.
TEST(GridViewLayoutPagedTest, CentredPagesShareTheSpareRoom) {
    auto strategy = laidOut(2, 20, {320, 200}, true);
    EXPECT_EQ(strategy->edgeInsets(), QMarginsF(9, 25, 9, 25));
    EXPECT_EQ(strategy->originForItemAtPosition(0), QPointF(9, 25));
    EXPECT_EQ(strategy->originForItemAtPosition(8), QPointF(329, 25));
    auto empty = laidOut(3, 0, {320, 200});
    EXPECT_EQ(empty->contentSize(), QSizeF(0, 200));
    EXPECT_EQ(empty->itemPositionFromLocation({10, 10}), -1);
}

TEST(GridViewLayoutStrategiesTest, AGridWithoutAnItemSizeYetStillLaysOut) {
    // Before the data source answers, the item size is zero; with no spacing either, counting
    // the items that fit must still end.
    for (int type = 0; type <= 3; ++type) {
        auto strategy = GridViewLayoutStrategyFactory::strategyFromType(type);
        strategy->setupItemSize(QSizeF(0, 0), 0, kInsets, false);
        strategy->rebaseWithItemCount(4, QRectF(0, 0, 320, 480));
        EXPECT_EQ(strategy->itemPositionFromLocation({10, 10}), -1) << type;
        EXPECT_GE(strategy->rangeOfPositionsInBoundsFromOffset({0, 0}).length, 0) << type;
    }
}

}  // namespace
