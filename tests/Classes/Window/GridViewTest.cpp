/*
 * Drives the grid view widget in a real window through its data source, action and sorting
 * delegates. Album plays all three roles at once: it keeps photo numbers in order and records
 * every callback. GridScreen places a grid over an Album in a 320 x 480 root view and sends
 * presses, drags and drops with QTest mouse events at item centres computed from the layout
 * strategy. Each check compares what the grid shows with Album's photos, so a test first changes
 * the album and then tells the grid, or lets a drop call moveItemAtIndex or exchangeItemAtIndex
 * back.
 */
#include <gtest/gtest.h>

#include "Classes/Widgets/GridView/GridView.h"
#include "Classes/Widgets/GridView/GridViewActionDelegate.h"
#include "Classes/Widgets/GridView/GridViewCell.h"
#include "Classes/Widgets/GridView/GridViewDataSource.h"
#include "Classes/Widgets/GridView/GridViewLayoutStrategyFactory.h"
#include "Classes/Widgets/GridView/GridViewSortingDelegate.h"
#include "Classes/Widgets/GridView/ViewGridAdditions.h"
#include "platform/uikit/ImageView.h"
#include "platform/uikit/LongPressGestureRecognizer.h"
#include "platform/uikit/ScrollViewDelegate.h"
#include "platform/uikit/View.h"
#include "tests/support/ui/Screenshot.h"

#include <QPainter>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <functional>
#include <set>
#include <vector>

namespace {

using uikit::View;

// Upper bound for each qWaitFor below; the waits return as soon as their condition holds, so this
// only limits how long a failing test hangs.
constexpr int kWaitMilliseconds = 5000;

// A small photo: a colour of its own and its number, so a screenshot shows the order.
QImage photo(int number) {
    // 74 x 74 matches the size the album reports for every item, so the image fills a cell
    // exactly.
    QImage pixels(74, 74, QImage::Format_ARGB32);
    // The multiplication comes before the division, so the hue steps 18 degrees per number and
    // wraps after 20: photo 3 gets hue 54, and photo 23 gets 8280 / 20 = 414, % 360 = 54 as well,
    // so past 20 only the drawn number tells photos apart.
    pixels.fill(QColor::fromHsv(number * 360 / 20 % 360, 150, 220));
    QPainter painter(&pixels);
    painter.setPen(Qt::black);
    QFont font = painter.font();
    font.setPixelSize(28);
    font.setBold(true);
    painter.setFont(font);
    painter.drawText(pixels.rect(), Qt::AlignCenter, QString::number(number));
    return pixels;
}

// An album as a screen keeps it: the photos in their order, cells made or reused for them,
// and every tap, move and exchange the grid reports.
struct Album : GridViewDataSource, GridViewActionDelegate, GridViewSortingDelegate {
    // Photo numbers start equal to their positions, 0 to count - 1, which is what
    // GridScreen::order builds its expected lists on.
    explicit Album(int count) {
        for (int i = 0; i < count; ++i) {
            photos.push_back(i);
        }
    }

    int numberOfItemsInGridView(GridView&) override { return int(photos.size()); }
    QSizeF sizeForItemsInGridView(GridView&) override { return {74, 74}; }
    // Takes a cell from the grid's reuse queue and makes a new one only when the queue is empty,
    // counting each new one in cellsMade so tests can bound how many cells the grid ever needed.
    GridViewCell* cellForItemAtIndex(GridView& grid, int index) override {
        GridViewCell* cell = grid.dequeueReusableCell();
        if (cell == nullptr) {
            cell = new GridViewCell(QRectF(0, 0, 74, 74));
            ++cellsMade;
        }
        // at() throws on an index past the album, so a grid asking beyond numberOfItemsInGridView
        // makes the test fail at once.
        int number = photos.at(index);
        cell->getImageView()->setImage(uikit::Image(photo(number)));
        // The photo number stored on the cell is what expectCellsShowTheAlbum compares with the
        // album; the drawn image itself is never read back.
        cell->setProperty("photo", number);
        // Movability is set each time a cell is configured, so after changing fixedPhotos the grid
        // must reload before cells already on screen follow it.
        cell->setCanMove(!fixedPhotos.contains(number));
        return cell;
    }
    bool canDeleteItemAtIndex(GridView&, int) override { return true; }

    // Taps on items are kept by position; -1 marks a tap on empty space, so one vector records
    // both kinds in order.
    void didTapOnItemAtIndex(GridView&, int index) override { taps.push_back(index); }
    void didTapOnEmptySpace(GridView&) override { taps.push_back(-1); }
    bool handlesDeleteAction() const override { return deletes; }

    // Erases before inserting, so `to` is the final position whichever way the photo goes: moving
    // 0 to 2 in {0, 1, 2} erases to {1, 2} and inserts at 2, giving {1, 2, 0}.
    void moveItemAtIndex(GridView&, int from, int to) override {
        int number = photos.at(from);
        photos.erase(photos.begin() + from);
        photos.insert(photos.begin() + to, number);
    }
    // A plain exchange of two positions: exchanging 1 and 3 in {0, 1, 2, 3} gives {0, 3, 2, 1},
    // the others untouched.
    void exchangeItemAtIndex(GridView&, int index1, int index2) override {
        std::swap(photos.at(index1), photos.at(index2));
    }
    void didStartMovingCell(GridView&, GridViewCell* cell) override { started.push_back(cell); }
    // onEnded, when set, runs after the cell is recorded and while the grid is still inside its
    // end-of-move call, so a test can act on the cell before the grid finishes the move.
    void didEndMovingCell(GridView& grid, GridViewCell* cell) override {
        ended.push_back(cell);
        if (onEnded) {
            onEnded(grid, cell);
        }
    }
    // Every frame the grid reports for the moving item, latest last; the drop-outside test
    // compares the last one with the drop frame.
    void theMoveItemFrame(GridView&, const QRectF& frame) override { movedFrames.push_back(frame); }

    std::vector<int> photos;
    std::set<int> fixedPhotos;
    // The answer handlesDeleteAction gives; the editing test turns it on to let the grid enter
    // editing at all.
    bool deletes = false;
    int cellsMade = 0;
    std::vector<int> taps;
    std::vector<GridViewCell*> started;
    std::vector<GridViewCell*> ended;
    std::vector<QRectF> movedFrames;
    std::function<void(GridView&, GridViewCell*)> onEnded;
};

// A 320 x 480 screen filled by a grid of the album.
struct GridScreen {
    // The strategy type is handed to the layout factory; type 2 with a 320 x 200 frame gives the
    // paged layout the paging tests rely on.
    explicit GridScreen(int count, int strategyType = 0, QRectF gridFrame = {0, 0, 320, 480})
        : album(count) {
        root.setBackgroundColor(Qt::white);
        // The frame is in root's coordinates; the drop-outside test moves the grid down to y = 300
        // to leave room above it.
        grid = new GridView(gridFrame, &root);
        grid->setLayoutStrategy(GridViewLayoutStrategyFactory::strategyFromType(strategyType));
        grid->setActionDelegate(&album);
        grid->setSortingDelegate(&album);
        grid->setDataSource(&album);
        root.show();
        // The window must be exposed before any press, drag or screenshot the tests send to it.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&root));
        // Lays the grid out at once, so item views exist before a test's first query instead of on
        // a later event-loop turn.
        grid->layoutIfNeeded();
    }

    // The centre of the item at `position`, in the grid's own (visible) coordinates.
    QPoint centreOf(int position) const {
        QPointF origin = grid->layoutStrategy()->originForItemAtPosition(position);
        // Item origins are in content coordinates; adding half the 74-point item and subtracting
        // the scroll offset gives widget coordinates, e.g. item 2 at origin (157, 5) with no
        // scroll is centred at (194, 42).
        return (origin + QPointF(37, 37) - grid->contentOffset()).toPoint();
    }

    // Presses on the item at `position` until the grid picks it up.
    bool pickUp(int position) {
        QTest::mousePress(grid, Qt::LeftButton, {}, centreOf(position));
        // Succeeds only after the grid's long-press timer has fired, so it takes at least the
        // grid's minimum press duration; the button stays down for the drags that follow.
        return QTest::qWaitFor([this] { return grid->movingItem() != nullptr; }, kWaitMilliseconds);
    }
    // Holds a press on the item at `position` until well past the time that picks an item up,
    // watched by a slower long press of the test's own; true when it was held that long.
    bool holdPastPickUpTime(int position) {
        // A second recognizer at twice the grid's press duration fires only after the grid's own
        // would already have fired.
        auto* watcher = new uikit::LongPressGestureRecognizer();
        watcher->setMinimumPressDuration(grid->minimumPressDuration() * 2);
        // Not cancelling touches lets the grid keep receiving the same press while this watcher
        // listens to it.
        watcher->setCancelsTouchesInView(false);
        bool held = false;
        // The callback only sets the flag that the wait below polls.
        watcher->addTarget(nullptr, [&held](uikit::GestureRecognizer*) { held = true; });
        grid->addGestureRecognizer(watcher);
        QTest::mousePress(grid, Qt::LeftButton, {}, centreOf(position));
        bool waited = QTest::qWaitFor([&held] { return held; }, kWaitMilliseconds);
        // Released only after the wait, so the press spans the watcher's whole, longer duration.
        QTest::mouseRelease(grid, Qt::LeftButton, {}, centreOf(position));
        grid->removeGestureRecognizer(watcher);
        return waited;
    }
    // dragTo moves with the button still held from pickUp; drop releases it there, which ends the
    // move and triggers the sorting callbacks.
    void dragTo(QPoint point) { QTest::mouseMove(grid, point); }
    void drop(QPoint point) { QTest::mouseRelease(grid, Qt::LeftButton, {}, point); }

    // Every item with a view shows the photo the album has at its position.
    void expectCellsShowTheAlbum() const {
        // Only items that currently have views are checked; items scrolled out of range have none.
        for (GridViewCell* cell : grid->itemSubviews()) {
            int position = grid->positionForItemSubview(cell);
            // A listed view without a position would make the lookups below meaningless, so the
            // check stops at the first one.
            ASSERT_GE(position, 0);
            EXPECT_EQ(cell->property("photo").toInt(), album.photos.at(position))
                << "at " << position;
            // Also catches views left at a stale place after a move, insert or reload.
            EXPECT_EQ(cell->frame().topLeft(),
                      grid->layoutStrategy()->originForItemAtPosition(position))
                << "at " << position;
        }
    }

    // Builds an expected album: `first` followed by the remaining numbers in order, e.g. order({1,
    // 2, 0}, 5) gives {1, 2, 0, 3, 4}.
    std::vector<int> order(std::initializer_list<int> first, int count) const {
        std::vector<int> all(first);
        for (int i = int(all.size()); i < count; ++i) {
            all.push_back(i);
        }
        return all;
    }

    // Declared before root, so it is destroyed after root and the grid under it, which still hold
    // it as data source and delegates.
    Album album;
    View root{QRectF(0, 0, 320, 480)};
    GridView* grid;
};

TEST(GridCellTest, ImageViewEditingAndReuse) {
    GridViewCell cell(QRectF(0, 0, 74, 74));
    uikit::ImageView* image = cell.getImageView();
    // The image view is made once and the same one is returned on each call.
    EXPECT_EQ(cell.getImageView(), image);
    EXPECT_EQ(image->frame(), QRectF(0, 0, 74, 74));

    // A cell that cannot move never edits nor rocks.
    cell.setEditing(true);
    EXPECT_FALSE(cell.isEditing());
    EXPECT_FALSE(ViewGridAdditions::isShaking(&cell));

    // Once movable, entering editing is accepted and starts the rock, which shows as a graphics
    // effect on the cell.
    cell.setCanMove(true);
    cell.setEditing(true);
    EXPECT_TRUE(cell.isEditing());
    EXPECT_TRUE(ViewGridAdditions::isShaking(&cell));
    EXPECT_NE(cell.graphicsEffect(), nullptr);
    // The end of a drag leaves the editing rock alone.
    cell.shake(true);
    cell.shake(false);
    EXPECT_TRUE(ViewGridAdditions::isShaking(&cell));

    // prepareForReuse clears editing, any drag shake and the effect, so a reused cell starts still
    // whatever state it was left in.
    cell.prepareForReuse();
    EXPECT_FALSE(cell.isEditing());
    EXPECT_FALSE(cell.isInShakingMode());
    EXPECT_FALSE(ViewGridAdditions::isShaking(&cell));
    EXPECT_EQ(cell.graphicsEffect(), nullptr);

    // Stilling a view that does not rock changes nothing; a faded view keeps its fade.
    View faded(QRectF(0, 0, 10, 10));
    // Alpha below 1 installs an opacity effect; stilling or starting a shake on this plain view
    // must leave that very effect in place.
    faded.setAlpha(0.5);
    QGraphicsEffect* fade = faded.graphicsEffect();
    ViewGridAdditions::shakeStatus(&faded, false);
    ViewGridAdditions::shakeStatus(&faded, true);
    EXPECT_EQ(faded.graphicsEffect(), fade);
    // Back at full alpha, stilling the view drops the effect entirely.
    faded.setAlpha(1);
    ViewGridAdditions::shakeStatus(&faded, false);
    EXPECT_EQ(faded.graphicsEffect(), nullptr);
}

TEST(GridViewTest, ScrollingReusesCellsAndKeepsOnlyTheRowsNearTheScreen) {
    GridScreen screen(100);
    GridView* grid = screen.grid;
    // Item height 74 plus the 2-point gap between rows.
    const double pitch = 76;
    const int perRow = 4;
    // Rows that may show at once (partly at both ends), and one row kept on either side.
    const int mostRows = int(std::ceil(480 / pitch)) + 1 + 2;
    double maxOffset = grid->maximumContentOffset().y();
    // 100 items are 25 rows, 25 * 76 - 2 + 10 = 1908 points of content, leaving a bottom offset of
    // 1428, well past 1000.
    ASSERT_GT(maxOffset, 1000);
    auto check = [&](double y) {
        grid->setContentOffset(QPointF(0, y));
        QRectF visible(grid->contentOffset(), QSizeF(320, 480));
        // Each item touching the visible rectangle must have a view right after setContentOffset,
        // with no event-loop turn in between.
        for (int position = 0; position < 100; ++position) {
            QRectF item(grid->layoutStrategy()->originForItemAtPosition(position), QSizeF(74, 74));
            if (item.intersects(visible)) {
                ASSERT_NE(grid->cellForItemAtIndex(position), nullptr) << position << " at " << y;
            }
        }
        // The view count shows that rows far from the screen were let go rather than kept.
        EXPECT_LE(int(grid->itemSubviews().size()), mostRows * perRow) << y;
    };
    // Steps of 29 and, below, 53 points do not divide the 76-point pitch, so rows enter and leave
    // at many different fractions.
    for (double y = 0; y <= maxOffset; y += 29) {
        check(y);
    }
    for (double y = maxOffset; y >= 0; y -= 53) {
        check(y);
    }
    // A jump with nothing between the two offsets must still fill the screen and drop every old
    // row.
    check(maxOffset);  // a jump from the top to the bottom
    check(0);
    // cellsMade bounds every view ever made, so scrolling all the way down and up reused cells
    // rather than making new ones.
    EXPECT_LE(screen.album.cellsMade, mostRows * perRow);
    screen.expectCellsShowTheAlbum();
}

TEST(GridViewTest, ReloadKeepsTheOffsetWhereItStillFits) {
    GridScreen screen(100);
    screen.grid->setContentOffset(QPointF(0, 1000));
    screen.album.photos.resize(30);  // 8 rows: the most offset is now 618 - 480
    // Reloads with the album cut to 30 photos while the offset is still 1000.
    screen.grid->reloadData();
    EXPECT_EQ(screen.grid->contentOffset(), screen.grid->maximumContentOffset());
    // 30 items are 8 rows, so the expected offset is 8 * 76 - 2 + 10 - 480 = 136, the bottom of
    // the shrunken content.
    EXPECT_DOUBLE_EQ(screen.grid->contentOffset().y(), 8 * 76 - 2 + 10 - 480);
    screen.expectCellsShowTheAlbum();
    // The last item is on screen at the clamped offset, so it has a view.
    EXPECT_NE(screen.grid->cellForItemAtIndex(29), nullptr);
}

TEST(GridViewTest, TapsReachTheActionDelegate) {
    GridScreen screen(6);
    QTest::mouseClick(screen.grid, Qt::LeftButton, {}, screen.centreOf(5));
    // Six items fill rows 0 and 1 only, which end at y = 5 + 76 + 74 = 155, so (300, 400) is empty
    // space.
    QTest::mouseClick(screen.grid, Qt::LeftButton, {}, QPoint(300, 400));  // no item there
    // Item 0 spans x 5 to 79 and item 1 starts at 81, so x = 80 is the 2-point gap and also counts
    // as empty space.
    QTest::mouseClick(screen.grid, Qt::LeftButton, {}, QPoint(80, 40));    // the spacing
    EXPECT_EQ(screen.album.taps, (std::vector<int>{5, -1, -1}));
}

TEST(GridViewTest, ALongPressPicksAnItemUpAndADropSwapsIt) {
    GridScreen screen(20);
    // Holds the press until the long press picks item 0 up; the button stays down for the drags
    // below.
    ASSERT_TRUE(screen.pickUp(0));
    GridViewCell* dragged = screen.grid->movingItem();
    EXPECT_EQ(dragged->property("photo").toInt(), 0);
    EXPECT_TRUE(dragged->isInShakingMode());
    // didStartMovingCell fired once, with the very cell the grid now reports as movingItem.
    EXPECT_EQ(screen.album.started, (std::vector<GridViewCell*>{dragged}));
    // A held press is no tap.
    screen.dragTo(screen.centreOf(1));
    // The (5, 3) offset from item 2's centre shows both that the hover still targets item 2 and
    // that the cell keeps the finger's offset.
    screen.dragTo(screen.centreOf(2) + QPoint(5, 3));
    EXPECT_EQ(screen.grid->sortFuturePosition(), 2);
    EXPECT_EQ(screen.grid->contentOffset(), QPointF(0, 0));  // the drag moved no content
    // The dragged cell follows the finger.
    EXPECT_EQ(dragged->frame().topLeft(), QPointF(157 + 5, 5 + 3));
    screen.drop(screen.centreOf(2) + QPoint(5, 3));

    EXPECT_TRUE(screen.album.taps.empty());
    // The result equals moving photo 0 to position 2; the other photos keep their order.
    EXPECT_EQ(screen.album.photos, screen.order({1, 2, 0}, 20));
    EXPECT_EQ(screen.album.ended, (std::vector<GridViewCell*>{dragged}));
    EXPECT_EQ(screen.grid->movingItem(), nullptr);
    EXPECT_EQ(screen.grid->sortFuturePosition(), -1);
    EXPECT_FALSE(dragged->isInShakingMode());
    // The dragged cell itself is now the view at position 2, not a fresh one.
    EXPECT_EQ(screen.grid->cellForItemAtIndex(2), dragged);
    screen.expectCellsShowTheAlbum();
}

TEST(GridViewTest, PushStyleShiftsTheItemsBetweenAndADropOutsideLandsOnTheLastItemPassed) {
    GridScreen screen(20);
    // Push style shifts the items between the old and new place instead of exchanging two.
    screen.grid->setStyle(GridView::Style::Push);
    ASSERT_TRUE(screen.pickUp(5));
    screen.dragTo(screen.centreOf(1));
    screen.dragTo(QPoint(80, 40));    // the spacing between items 0 and 1
    // Below the last row no item is under the finger; the drop still lands at position 1, the last
    // item passed.
    screen.dragTo(QPoint(300, 450));  // below the last row: no item
    screen.drop(QPoint(300, 450));
    // Photo 5 goes to position 1 and photos 1 to 4 each move one place later.
    EXPECT_EQ(screen.album.photos, screen.order({0, 5, 1, 2, 3, 4}, 20));
    screen.expectCellsShowTheAlbum();

    // Forward again, across a row.
    ASSERT_TRUE(screen.pickUp(1));
    screen.dragTo(screen.centreOf(6));
    screen.drop(screen.centreOf(6));
    EXPECT_EQ(screen.album.photos, screen.order({0, 1, 2, 3, 4, 6, 5}, 20));
    screen.expectCellsShowTheAlbum();
}

TEST(GridViewTest, AnUnmovableItemIsNeitherPickedUpNorDisplaced) {
    GridScreen screen(8);
    screen.album.fixedPhotos = {0};
    // fixedPhotos is read only when cells are configured, so a reload applies it to the views
    // already on screen.
    screen.grid->reloadData();
    // Held long past the press duration, the fixed item stays put.
    ASSERT_TRUE(screen.holdPastPickUpTime(0));
    EXPECT_TRUE(screen.album.started.empty());

    ASSERT_TRUE(screen.pickUp(3));
    screen.dragTo(screen.centreOf(0));
    // Hovering over the fixed item does not make it the target: the future position stays at the
    // item's own place, 3.
    EXPECT_EQ(screen.grid->sortFuturePosition(), 3);
    screen.dragTo(screen.centreOf(1));
    screen.drop(screen.centreOf(1));
    // In the default style the drop over position 1 exchanges positions 1 and 3, and the fixed
    // photo 0 keeps its place.
    EXPECT_EQ(screen.album.photos, (std::vector<int>{0, 3, 2, 1, 4, 5, 6, 7}));
    screen.expectCellsShowTheAlbum();
}

TEST(GridViewTest, EditingRocksTheDeletableItemsOnlyWhenDeletesAreCarriedOut) {
    GridScreen screen(6);
    screen.album.fixedPhotos = {0};
    screen.grid->reloadData();
    screen.grid->setEditing(true);
    // With handlesDeleteAction false the grid refuses to enter editing, and no cell edits either.
    EXPECT_FALSE(screen.grid->isEditing());
    EXPECT_FALSE(screen.grid->cellForItemAtIndex(1)->isEditing());

    screen.album.deletes = true;
    screen.grid->setEditing(true);
    EXPECT_TRUE(screen.grid->isEditing());
    // Photo 0 is fixed, and an unmovable cell never edits, as the cell test shows.
    EXPECT_FALSE(screen.grid->cellForItemAtIndex(0)->isEditing());
    EXPECT_TRUE(screen.grid->cellForItemAtIndex(1)->isEditing());
    EXPECT_TRUE(ViewGridAdditions::isShaking(screen.grid->cellForItemAtIndex(5)));
    // No item is picked up while editing.
    ASSERT_TRUE(screen.holdPastPickUpTime(1));
    EXPECT_TRUE(screen.album.started.empty());
    EXPECT_TRUE(screen.album.taps.empty());  // nor tapped

    screen.grid->setEditing(false);
    EXPECT_FALSE(ViewGridAdditions::isShaking(screen.grid->cellForItemAtIndex(5)));
}

TEST(GridViewTest, ASwipePagesAPagedGrid) {
    // Type 2 in a 320 x 200 frame pages horizontally; with 8 items a page, 20 items take 3 pages,
    // 3 * 320 = 960 points wide.
    GridScreen screen(20, 2, QRectF(0, 0, 320, 200));
    GridView* grid = screen.grid;
    EXPECT_TRUE(grid->isPagingEnabled());
    EXPECT_EQ(grid->contentSize(), QSizeF(960, 200));
    // From the page's right margin, where no item can be picked up however slow the swipe.
    QTest::mousePress(grid, Qt::LeftButton, {}, QPoint(312, 100));
    QTest::mouseMove(grid, QPoint(180, 100));
    QTest::mouseMove(grid, QPoint(60, 100));
    // Released 150 ms after the last move, ending a leftward swipe from x 312 to 60.
    QTest::mouseRelease(grid, Qt::LeftButton, {}, QPoint(60, 100), 150);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return grid->contentOffset().x() == 320; }, kWaitMilliseconds));
    EXPECT_EQ(grid->movingItem(), nullptr);
    EXPECT_TRUE(screen.album.taps.empty());
    // The second page's first item sits at the grid's left again.
    QTest::mouseClick(grid, Qt::LeftButton, {}, QPoint(40, 40));
    // Item 8 is the second page's first, at the same place item 0 has on the first page.
    EXPECT_EQ(screen.album.taps, (std::vector<int>{8}));
    // Item 19, on the neighbouring third page, already has a view.
    EXPECT_NE(grid->cellForItemAtIndex(19), nullptr);
    screen.expectCellsShowTheAlbum();
}

TEST(GridViewTest, ADragAcrossPagesScrollsByItselfNearTheEdge) {
    GridScreen screen(20, 2, QRectF(0, 0, 320, 200));
    GridView* grid = screen.grid;
    // Picks up item 1 of the first page.
    ASSERT_TRUE(screen.pickUp(1));
    // Held at the right edge, over item 3 of the first page.
    screen.dragTo(screen.centreOf(3));
    // After this small move the finger rests at the right edge; the wait below passes only if the
    // grid scrolls with no further input.
    screen.dragTo(screen.centreOf(3) + QPoint(2, 0));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return grid->contentOffset().x() >= 320; }, kWaitMilliseconds));
    screen.dragTo(QPoint(40, 40));  // the page's first item, wherever the grid now stands
    int landing = grid->sortFuturePosition();
    // Where the scroll stops is up to the grid, so only a lower bound on the landing is fixed.
    EXPECT_GE(landing, 4);
    screen.drop(QPoint(40, 40));
    // Wherever the drop landed, photo 1 now sits there.
    EXPECT_EQ(screen.album.photos.at(landing), 1);
    screen.expectCellsShowTheAlbum();
}

TEST(GridViewTest, HeldAtTheBottomTheGridScrollsDownToItsEnd) {
    GridScreen screen(40);  // ten rows: 288 points to scroll
    GridView* grid = screen.grid;
    // Records every offset the grid reports through the scroll delegate while it scrolls.
    struct Offsets : uikit::ScrollViewDelegate {
        void scrollViewDidScroll(uikit::ScrollView& view) override {
            seen.push_back(view.contentOffset().y());
        }
        std::vector<double> seen;
    } offsets;
    grid->setDelegate(&offsets);
    ASSERT_TRUE(screen.pickUp(1));
    // y = 470 is 10 points above the grid's bottom edge, where holding the drag makes the grid
    // scroll down.
    screen.dragTo(QPoint(120, 470));
    double end = grid->maximumContentOffset().y();
    // 288 points scrolled at the grid's own pace may take longer than one usual wait, hence four
    // times the bound.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return grid->contentOffset().y() == end; }, 4 * kWaitMilliseconds));
    // It went down, never past its end, and the dragged item followed into the lower rows.
    EXPECT_TRUE(std::is_sorted(offsets.seen.begin(), offsets.seen.end()));
    EXPECT_LE(offsets.seen.back(), end);
    screen.dragTo(QPoint(120, 460));
    // The drop target is among the last rows, reachable only because the content scrolled under
    // the finger.
    EXPECT_GE(grid->sortFuturePosition(), 32);
    screen.drop(QPoint(120, 460));
    // Dropping does not move the content back up.
    EXPECT_EQ(grid->contentOffset().y(), end);
    screen.expectCellsShowTheAlbum();
    // The delegate is a local; detaching it before it goes away keeps the grid from calling a
    // destroyed object.
    grid->setDelegate(nullptr);
}

TEST(GridViewTest, AnItemDroppedOutsideTheGridIsReplacedInside) {
    // An 80-point-high strip at y = 300 in the root, laid out by strategy 1, with room above it
    // for the avatar.
    GridScreen screen(6, 1, QRectF(0, 300, 320, 80));
    View* avatar = new View(QRectF(100, 40, 120, 120), &screen.root);
    // With the root as main superview, a picked-up cell moves into the root and can leave the
    // grid's frame.
    screen.grid->setMainSuperView(&screen.root);
    screen.grid->setCanMoveOutside(true);
    screen.grid->setReplaceWithAvatar(true);
    QRectF dropFrame;
    // Runs inside didEndMovingCell, so the frame is read while the cell is still in the root,
    // before the grid is asked to replace it.
    screen.album.onEnded = [&](GridView& grid, GridViewCell* cell) {
        dropFrame = cell->frame();
        EXPECT_EQ(cell->superview(), &screen.root);
        // Asks the grid to put a fresh view at the item's place while the dragged cell is handed
        // back for reuse.
        grid.replaceMoveItemWithTheOutsideCell();
    };

    ASSERT_TRUE(screen.pickUp(2));
    GridViewCell* dragged = screen.grid->movingItem();
    // Lifted out of the grid into the shared root as soon as it is picked up.
    EXPECT_EQ(dragged->superview(), &screen.root);
    // Up and over the avatar, 300 points above the grid.
    QPoint over = screen.centreOf(2) + QPoint(0, -200);
    screen.dragTo(screen.centreOf(2) + QPoint(0, -100));
    screen.dragTo(over);
    screen.drop(over);
    ASSERT_EQ(screen.album.ended.size(), 1u);
    // The drop point lies within the avatar view's frame.
    EXPECT_TRUE(avatar->frame().contains(dropFrame.center()));
    EXPECT_FALSE(screen.album.movedFrames.empty());
    // The last frame theMoveItemFrame reported is exactly where the cell was dropped.
    EXPECT_EQ(screen.album.movedFrames.back(), dropFrame);
    EXPECT_EQ(screen.grid->movingItem(), nullptr);
    // A fresh view stands at the dropped item's place; the dragged one is waiting for reuse.
    GridViewCell* replacement = screen.grid->cellForItemAtIndex(2);
    ASSERT_NE(replacement, nullptr);
    // The dragged cell has left the root.
    EXPECT_NE(dragged->superview(), &screen.root);
    // Replacing the cell does not reorder the album.
    EXPECT_EQ(screen.album.photos, screen.order({}, 6));
    screen.expectCellsShowTheAlbum();
}

TEST(GridViewTest, SingleItemsComeGoAndChangeWhileTheOthersKeepTheirPhotos) {
    const struct {
        const char* what;
        std::function<void(GridScreen&)> change;
        int count;
    } cases[] = {
        {"insert at the start",
         [](GridScreen& s) {
             s.album.photos.insert(s.album.photos.begin(), 100);
             // The album changes first and the grid is told after, so the grid reads the new photo
             // when it builds the inserted view.
             s.grid->insertObjectAtIndex(0, GridView::ItemAnimationFade);
         },
         21},
        {"insert in the middle",
         [](GridScreen& s) {
             s.album.photos.insert(s.album.photos.begin() + 7, 100);
             s.grid->insertObjectAtIndex(7);
         },
         21},
        {"insert at the end",
         [](GridScreen& s) {
             s.album.photos.push_back(100);
             // Index 20 equals the old count, which is a legal place to append.
             s.grid->insertObjectAtIndex(20, GridView::ItemAnimationScroll);
         },
         21},
        {"insert past the end is refused", [](GridScreen& s) { s.grid->insertObjectAtIndex(21); },
         20},
        {"remove the first",
         [](GridScreen& s) {
             s.album.photos.erase(s.album.photos.begin());
             s.grid->removeObjectAtIndex(0, GridView::ItemAnimationFade);
         },
         19},
        {"remove the last",
         [](GridScreen& s) {
             s.album.photos.pop_back();
             s.grid->removeObjectAtIndex(19);
         },
         19},
        {"remove at the count is refused", [](GridScreen& s) { s.grid->removeObjectAtIndex(20); },
         20},
        {"reload one",
         [](GridScreen& s) {
             s.album.photos[4] = 100;
             // Only item 4's view is rebuilt; every other view must still show its own photo.
             s.grid->reloadObjectAtIndex(4, GridView::ItemAnimationFade);
         },
         20},
        {"swap two",
         [](GridScreen& s) {
             std::swap(s.album.photos[1], s.album.photos[18]);
             // The album is swapped first to match; the grid then swaps two views in different
             // rows.
             s.grid->swapObjectAtIndex(1, 18);
         },
         20},
        {"swap with one out of range is refused",
         [](GridScreen& s) { s.grid->swapObjectAtIndex(1, 20); }, 20},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from a fresh 20-photo screen, so no change sees an earlier one.
        GridScreen screen(20);
        c.change(screen);
        // Refused changes leave the count at 20 and the album untouched.
        EXPECT_EQ(screen.grid->numberOfItems(), c.count);
        // Every item has a view again, in its place, and no view is left over.
        EXPECT_EQ(int(screen.grid->itemSubviews().size()), c.count);
        for (GridViewCell* cell : screen.grid->itemSubviews()) {
            // Checked at once after the change: no animation may leave a view faded.
            EXPECT_EQ(cell->alpha(), 1);
        }
        screen.expectCellsShowTheAlbum();
    }
}

TEST(GridViewTest, ScrollingToAnItem) {
    GridScreen screen(100);
    GridView* grid = screen.grid;
    // Item 40 is in row 10, at y = 5 + 10 x 76 = 765.
    const struct {
        GridView::ScrollPosition position;
        double y;
    } cases[] = {
        {GridView::ScrollPosition::Top, 765},
        {GridView::ScrollPosition::Middle, 765 - 203},  // ceil((480 - 74) / 2) above it
        {GridView::ScrollPosition::Bottom, 765 - 406},
        {GridView::ScrollPosition::None, 765 + 74 - 480},  // just into view from above
    };
    for (const auto& c : cases) {
        // Reset to the top each time, so each case scrolls from the same place.
        grid->setContentOffset(QPointF(0, 0));
        // false asks for no animation, so the offset is set before the call returns.
        grid->scrollToObjectAtIndex(40, c.position, false);
        EXPECT_DOUBLE_EQ(grid->contentOffset().y(), c.y) << int(c.position);
        EXPECT_NE(grid->cellForItemAtIndex(40), nullptr);
    }

    // A paged grid shows the page of the item, whichever page that is.
    GridScreen paged(20, 2, QRectF(0, 0, 320, 200));
    // Pairs of item and expected page offset: items 0-7 on page 0, 8-15 on page 1, 16-19 on page
    // 2, and 99, past the last item, still shows the last page.
    const int pages[][2] = {{0, 0}, {8, 320}, {15, 320}, {19, 640}, {99, 640}};
    for (const auto& c : pages) {
        paged.grid->scrollToObjectAtIndex(c[0], GridView::ScrollPosition::None, false);
        EXPECT_DOUBLE_EQ(paged.grid->contentOffset().x(), c[1]) << c[0];
    }
    // Back to the first page from the last one.
    paged.grid->scrollToObjectAtIndex(0, GridView::ScrollPosition::None, false);
    EXPECT_DOUBLE_EQ(paged.grid->contentOffset().x(), 0);
}

TEST(GridViewTest, TwentyPhotosMidReorder) {
    GridScreen screen(20);
    ASSERT_TRUE(screen.pickUp(0));
    screen.dragTo(screen.centreOf(2));
    // (12, 18) from the centre is still inside item 6's 74-point square.
    screen.dragTo(screen.centreOf(6) + QPoint(12, 18));
    EXPECT_EQ(screen.grid->sortFuturePosition(), 6);
    // The picture is taken mid-drag, with photo 0 lifted over item 6.
    EXPECT_TRUE(mireval::test::screenshotShows(&screen.root, "grid_twenty_photos_mid_reorder",
                                               {screen.grid}));
    screen.drop(screen.centreOf(6) + QPoint(12, 18));
    // Photo 0 ends at position 6.
    EXPECT_EQ(screen.album.photos.at(6), 0);
}

}  // namespace
