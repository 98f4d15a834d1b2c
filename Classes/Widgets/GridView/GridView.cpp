/*
 * Shows a scrolling grid of cells from a data source, placed by a layout strategy that maps
 * positions to origins, visible ranges and touch points. A cell's tag is its position plus 50; tag
 * 0 marks pooled or dragged cells and 49 a cell on its way out, and every lookup goes by tag over
 * the content view's subviews. Only cells in the visible range stay loaded; the rest go to a
 * hidden reuse pool. A long press lifts a movable cell, a reorder helper turns its moves into
 * retags reported to the sorting delegate, and a timer scrolls while it is held near an edge.
 */
#include "Classes/Widgets/GridView/GridView.h"

#include "Classes/Widgets/GridView/GridViewActionDelegate.h"
#include "Classes/Widgets/GridView/GridViewCell.h"
#include "Classes/Widgets/GridView/GridViewDataSource.h"
#include "Classes/Widgets/GridView/GridViewLayoutStrategyFactory.h"
#include "Classes/Widgets/GridView/GridViewSortingDelegate.h"
#include "Classes/Widgets/GridView/ViewGridAdditions.h"
#include "platform/uikit/Animation.h"
#include "platform/uikit/LongPressGestureRecognizer.h"
#include "platform/uikit/TapGestureRecognizer.h"

#include <QTimer>

#include <algorithm>
#include <cmath>
#include <map>

namespace {

// Tags below 50 never count as positions, so 0 and 49 can mark cells that hold no item.
constexpr int kTagOffset = 50;
constexpr double kAnimationSeconds = 0.3;
// After a step the next check waits 300 ms; when nothing could scroll it waits 500 ms.
constexpr int kAutoScrollStepMilliseconds = 300;
constexpr int kAutoScrollRetryMilliseconds = 500;

}  // namespace

GridView::GridView(const QRectF& frame, uikit::View* superview)
    : uikit::ScrollView(frame, superview),
      strategy_(GridViewLayoutStrategyFactory::strategyFromType(0)),
      reusePool_(new uikit::View(QRectF(), this)),
      tap_(new uikit::TapGestureRecognizer([this](uikit::GestureRecognizer*) { tapped(); })),
      longPress_(new uikit::LongPressGestureRecognizer(
          [this](uikit::GestureRecognizer*) { longPressed(); })),
      autoScrollTimer_(new QTimer(this)) {
    reusePool_->setHidden(true);
    setShowsHorizontalScrollIndicator(false);
    tap_->setShouldBegin([this](uikit::GestureRecognizer*) {
        // Taps are ignored while the grid scrolls or while editing.
        return !isDragging() && !isDecelerating() && !editing_;
    });
    // Until setMinimumPressDuration changes it, a press of 0.2 s lifts an item.
    longPress_->setMinimumPressDuration(0.2);
    longPress_->setShouldBegin([this](uikit::GestureRecognizer*) { return mayPickUp(); });
    addGestureRecognizer(tap_);
    addGestureRecognizer(longPress_);
    // Single shot: each step chooses when the next check runs.
    autoScrollTimer_->setSingleShot(true);
    connect(autoScrollTimer_, &QTimer::timeout, this, &GridView::autoScrollStepDone);
}

GridView::~GridView() {
    autoScrollTimer_->stop();
    if (movingCell_ != nullptr && movingCell_->superview() != contentView()) {
        delete movingCell_;  // a dragged cell outside the grid is still the grid's
    }
}

void GridView::setDataSource(GridViewDataSource* dataSource) {
    dataSource_ = dataSource;
    if (dataSource_ != nullptr) {
        reloadData();
    }
}

void GridView::setLayoutStrategy(std::unique_ptr<GridViewLayoutStrategyBase> strategy) {
    if (strategy == nullptr) {
        return;
    }
    strategy_ = std::move(strategy);
    // Paging is switched on or off to match the new strategy.
    setPagingEnabled(strategy_->requiresEnablingPaging());
    setNeedsLayout();
}

void GridView::setItemSpacing(int spacing) {
    itemSpacing_ = spacing;
    setNeedsLayout();
}

void GridView::setCenterGrid(bool centered) {
    centerGrid_ = centered;
    setNeedsLayout();
}

void GridView::setMinEdgeInsets(const QMarginsF& insets) {
    minEdgeInsets_ = insets;
    setNeedsLayout();
}

double GridView::minimumPressDuration() const {
    return longPress_->minimumPressDuration();
}

void GridView::setMinimumPressDuration(double seconds) {
    longPress_->setMinimumPressDuration(seconds);
}

void GridView::setEditing(bool editing, bool animated) {
    // Editing needs an action delegate that handles deletion; setting the current value again does
    // nothing.
    if (actionDelegate_ == nullptr || !actionDelegate_->handlesDeleteAction() ||
        editing == editing_) {
        return;
    }
    for (GridViewCell* cell : itemSubviews()) {
        int position = positionForItemSubview(cell);
        if (position >= 0) {
            // A cell shows delete controls only if the data source allows deleting its item; cells
            // loaded later get the same test in addNewItem.
            cell->setEditing(editing && dataSource_ != nullptr &&
                                 dataSource_->canDeleteItemAtIndex(*this, position),
                             animated);
        }
    }
    editing_ = editing;
}

// Items and their views

void GridView::reloadData() {
    // Saved because pooling every cell and resizing the content can move the offset.
    QPointF offset = contentOffset();
    // Every loaded cell is pooled, so the data source can dequeue the same views again for the new
    // data.
    for (GridViewCell* cell : itemSubviews()) {
        queueReusableCell(cell);
    }
    // Without a data source the grid has no items and a null item size.
    numberTotalItems_ = dataSource_ != nullptr ? dataSource_->numberOfItemsInGridView(*this) : 0;
    itemSize_ = dataSource_ != nullptr ? dataSource_->sizeForItemsInGridView(*this) : QSizeF();
    recomputeSize();
    setContentOffset(offset);  // clamped into the new range
    loadRequiredItems();
    setNeedsLayout();
}

GridViewCell* GridView::dequeueReusableCell() {
    if (reusableCells_.isEmpty()) {
        return nullptr;
    }
    // Cells come back in the order they were pooled.
    return reusableCells_.takeFirst();
}

GridViewCell* GridView::dequeueReusableCellWithIdentifier(const QString& identifier) {
    for (int i = 0; i < reusableCells_.size(); ++i) {
        if (reusableCells_.at(i)->reuseIdentifier() == identifier) {
            // Takes the first pooled cell with that identifier; the others keep their order.
            return reusableCells_.takeAt(i);
        }
    }
    return nullptr;
}

GridViewCell* GridView::cellForItemAtIndex(int index) const {
    if (index < 0) {
        return nullptr;  // views that are no items (tags below 50) are nobody's
    }
    for (GridViewCell* cell : itemSubviews()) {
        // A linear search over the content view's cells; the dragged cell has tag 0 and is left
        // out anyway.
        if (cell->tag() == index + kTagOffset) {
            return cell;
        }
    }
    return nullptr;
}

int GridView::positionForItemSubview(const uikit::View* view) const {
    // Example: tag 53 is position 3, while tags 0 and 49 give -1.
    return view->tag() >= kTagOffset ? view->tag() - kTagOffset : -1;
}

QList<GridViewCell*> GridView::itemSubviews() const {
    QList<GridViewCell*> cells;
    for (uikit::View* view : contentView()->subviews()) {
        auto* cell = qobject_cast<GridViewCell*>(view);
        // The dragged cell is left out so that loading, layout and cleanup neither move nor pool
        // it.
        if (cell != nullptr && cell != movingCell_) {
            cells.append(cell);
        }
    }
    return cells;
}

void GridView::layoutSubviews() {
    uikit::ScrollView::layoutSubviews();
    // The size is recomputed before relayout so frames use the current bounds, and loading then
    // fills whatever the new size reveals.
    recomputeSize();
    relayoutItems(false);
    loadRequiredItems();
}

void GridView::contentOffsetDidChange() {
    loadRequiredItems();
}

void GridView::recomputeSize() {
    // The strategy needs item size, spacing and insets, then the item count and bounds, before its
    // content size is read.
    strategy_->setupItemSize(itemSize_, itemSpacing_, minEdgeInsets_, centerGrid_);
    strategy_->rebaseWithItemCount(numberTotalItems_, bounds());
    if (strategy_->contentSize() != contentSize()) {
        // The offset may move with the size; the items load once the size is settled.
        loadingSuspended_ = true;
        setContentSize(strategy_->contentSize());
        loadingSuspended_ = false;
    }
}

QRectF GridView::frameForPosition(int position) const {
    return QRectF(strategy_->originForItemAtPosition(position), itemSize_);
}

void GridView::relayoutItems(bool animated) {
    // Only cells whose frame differs get a new one, so an animated relayout moves just the items
    // that changed place.
    auto place = [this] {
        for (GridViewCell* cell : itemSubviews()) {
            int position = positionForItemSubview(cell);
            if (position >= 0 && cell->frame() != frameForPosition(position)) {
                cell->setFrame(frameForPosition(position));
            }
        }
    };
    if (animated) {
        uikit::Animation::animate(kAnimationSeconds, place);
    } else {
        place();
    }
}

void GridView::loadRequiredItems() {
    if (dataSource_ == nullptr || loadingSuspended_) {
        return;
    }
    GridPositionRange range = strategy_->rangeOfPositionsInBoundsFromOffset(contentOffset());
    // Cells that left the range are pooled before new ones are asked for, so the data source can
    // reuse them at once.
    cleanupUnseenItems(range);
    // The range may start below 0 or run past the last item, so both ends are clamped. Example:
    // range 8 to 16 with 12 items loads positions 8 to 11.
    int end = std::min(range.end(), numberTotalItems_);
    for (int position = std::max(range.location, 0); position < end; ++position) {
        // The dragged cell holds the place it would land on.
        bool heldByDrag = movingCell_ != nullptr && position == reorder_.futurePosition();
        if (!heldByDrag && cellForItemAtIndex(position) == nullptr) {
            addNewItem(position);
        }
    }
}

void GridView::cleanupUnseenItems(const GridPositionRange& range) {
    for (GridViewCell* cell : itemSubviews()) {
        int position = positionForItemSubview(cell);
        // Cells being removed or replaced (tag 49) give -1 and are left to their animations.
        if (position >= 0 && (position < range.location || position >= range.end())) {
            queueReusableCell(cell);
        }
    }
}

GridViewCell* GridView::addNewItem(int position) {
    GridViewCell* cell = dataSource_->cellForItemAtIndex(*this, position);
    // A null cell leaves the place empty; the next load asks for it again.
    if (cell == nullptr) {
        return nullptr;
    }
    reusableCells_.removeAll(cell);  // handed back without being dequeued
    contentView()->addSubview(cell);
    cell->setHidden(false);
    cell->setFrame(frameForPosition(position));
    cell->setTag(position + kTagOffset);
    // New cells follow the current editing state, so they match the cells already on screen.
    cell->setEditing(editing_ && dataSource_->canDeleteItemAtIndex(*this, position), false);
    return cell;
}

void GridView::queueReusableCell(GridViewCell* cell) {
    // Resets fade, background and tag so a reused cell carries nothing from its last use, and tag
    // 0 keeps it out of every lookup.
    cell->prepareForReuse();
    cell->setAlpha(1);
    cell->setBackgroundColor(Qt::transparent);
    cell->setTag(0);
    reusePool_->addSubview(cell);
    reusableCells_.append(cell);
}

// Single items

bool GridView::indexIsValid(int index, int count, const char* message) const {
    if (index < 0 || index >= count) {
        // A bad index is logged and the call does nothing.
        qWarning("GridView: %s (%d of %d)", message, index, count);
        return false;
    }
    return true;
}

void GridView::shiftTags(int from, int by) {
    for (GridViewCell* cell : itemSubviews()) {
        int position = positionForItemSubview(cell);
        // Cells at or after `from` move by `by`; pooled and leaving cells give -1 and stay as they
        // are.
        if (position >= from) {
            cell->setTag(position + by + kTagOffset);
        }
    }
}

void GridView::insertObjectAtIndex(int index, unsigned animation) {
    if (dataSource_ == nullptr ||
        !indexIsValid(index, numberTotalItems_ + 1, "Invalid index specified")) {
        return;
    }
    // Cells at or after the index make room first, so the new cell is the only one with that tag.
    // Example: inserting at 2 retags 2 to 3 and 3 to 4.
    shiftTags(index, 1);
    ++numberTotalItems_;
    GridPositionRange range = strategy_->rangeOfPositionsInBoundsFromOffset(contentOffset());
    // Only a visible place gets a cell now; others load when scrolled to.
    if (index >= range.location && index < range.end()) {
        addNewItem(index);
    }
    recomputeSize();
    if (animation & ItemAnimationScroll) {
        scrollToObjectAtIndex(index, ScrollPosition::None, false);
    }
    // Any animation flag animates the other cells sliding to their new places.
    relayoutItems(animation != ItemAnimationNone);
    loadRequiredItems();
}

void GridView::removeObjectAtIndex(int index, unsigned animation) {
    if (!indexIsValid(index, numberTotalItems_, "Invalid index specified")) {
        return;
    }
    QPointer<GridViewCell> removed = cellForItemAtIndex(index);
    if (removed != nullptr) {
        removed->setTag(kTagOffset - 1);  // no item any more
    }
    // Later cells close the gap: removing 4 turns position 5 into 4.
    shiftTags(index + 1, -1);
    --numberTotalItems_;
    // Without the fade flag the same steps run with no duration.
    double seconds = (animation & ItemAnimationFade) ? kAnimationSeconds : 0;
    uikit::Animation::animate(
        seconds,
        [this, removed, index, animation] {
            if (removed != nullptr) {
                removed->setAlpha(0);
            }
            if (animation & ItemAnimationScroll) {
                scrollToObjectAtIndex(index, ScrollPosition::None, false);
            }
            recomputeSize();
        },
        [this, removed](bool) {
            // The guarded pointer is null if the cell was deleted during the animation; otherwise
            // it is pooled once faded, and the rest slide into place.
            if (removed != nullptr) {
                queueReusableCell(removed);
            }
            loadRequiredItems();
            relayoutItems(true);
        });
}

void GridView::reloadObjectAtIndex(int index, unsigned animation) {
    if (dataSource_ == nullptr || !indexIsValid(index, numberTotalItems_, "Invalid index")) {
        return;
    }
    QPointer<GridViewCell> old = cellForItemAtIndex(index);
    if (old != nullptr) {
        // The old cell leaves tag lookups, so the fresh cell is the only one with this position
        // while the two cross-fade.
        old->setTag(kTagOffset - 1);
    }
    if (animation & ItemAnimationScroll) {
        scrollToObjectAtIndex(index, ScrollPosition::None, false);
    }
    QPointer<GridViewCell> fresh = addNewItem(index);
    if (fresh != nullptr) {
        // The fresh cell starts invisible and fades in as the old one fades out.
        fresh->setAlpha(0);
    }
    double seconds = (animation & ItemAnimationFade) ? kAnimationSeconds : 0;
    uikit::Animation::animate(
        seconds,
        [old, fresh] {
            if (old != nullptr) {
                old->setAlpha(0);
            }
            if (fresh != nullptr) {
                fresh->setAlpha(1);
            }
        },
        [this, old](bool) {
            if (old != nullptr) {
                queueReusableCell(old);
            }
        });
}

void GridView::swapObjectAtIndex(int index1, int index2, unsigned animation) {
    if (!indexIsValid(index1, numberTotalItems_, "Invalid index1 specified") ||
        !indexIsValid(index2, numberTotalItems_, "Invalid index2 specified")) {
        return;
    }
    // Only the views swap tags; the data source is not asked, and a cell off screen is null and
    // skipped.
    GridViewCell* cell1 = cellForItemAtIndex(index1);
    GridViewCell* cell2 = cellForItemAtIndex(index2);
    if (cell1 != nullptr) {
        cell1->setTag(index2 + kTagOffset);
    }
    if (cell2 != nullptr) {
        cell2->setTag(index1 + kTagOffset);
    }
    if (animation & ItemAnimationScroll) {
        QRectF visible(contentOffset(), bounds().size());
        if (!visible.intersects(frameForPosition(index2))) {
            scrollToObjectAtIndex(index1, ScrollPosition::None, false);
        } else if (!visible.intersects(frameForPosition(index1))) {
            scrollToObjectAtIndex(index2, ScrollPosition::None, false);
        }
    }
    relayoutItems(true);
    loadRequiredItems();
}

void GridView::scrollToObjectAtIndex(int index, ScrollPosition position, bool animated) {
    // Clamped to 0 through the item count.
    index = std::clamp(index, 0, std::max(numberTotalItems_, 0));
    QPointF origin = strategy_->originForItemAtPosition(index);
    QRectF target(origin, itemSize_);
    QSizeF page = bounds().size().shrunkBy(contentInset());
    // With paging the target is the whole page holding the item. Example: origin y 700 with pages
    // 480 tall gives the page starting at 480.
    if (isPagingEnabled() && page.width() > 0 && page.height() > 0) {
        // The whole page the item lies on.
        target = QRectF(page.width() * std::floor(origin.x() / page.width()),
                        page.height() * std::floor(origin.y() / page.height()), page.width(),
                        page.height());
    } else if (position != ScrollPosition::None) {
        // Spare is the page height left around one item; Middle puts half of it above the item and
        // Bottom all of it, never above 0. Example: page 480, item 100, origin 600: Middle gives
        // 410, Bottom 220.
        double spare = page.height() - itemSize_.height();
        double y = origin.y();
        if (position == ScrollPosition::Middle) {
            y = std::max(origin.y() - std::ceil(spare * 0.5), 0.0);
        } else if (position == ScrollPosition::Bottom) {
            y = std::max(std::floor(origin.y() - spare), 0.0);
        }
        // The target is a page tall, so the item lands at the chosen place rather than only coming
        // into view.
        target = QRectF(origin.x(), y, itemSize_.width(), page.height());
    }
    scrollRectToVisible(target, animated);
}

// Touches

void GridView::tapped() {
    if (actionDelegate_ == nullptr) {
        return;
    }
    // A negative position from the strategy means the touch hit no item.
    int position = strategy_->itemPositionFromLocation(touchInContent());
    if (position >= 0) {
        actionDelegate_->didTapOnItemAtIndex(*this, position);
    } else {
        actionDelegate_->didTapOnEmptySpace(*this);
    }
}

QPointF GridView::touchInContent() const {
    // While a long press is under way its location is current; otherwise the tap's is used.
    return longPress_->isEnabled() && longPress_->state() != uikit::GestureRecognizerState::Possible
               ? longPress_->locationInView(contentView())
               : tap_->locationInView(contentView());
}

bool GridView::mayPickUp() const {
    // No pick-up while scrolling or editing, without a sorting delegate, or with a cell already
    // held.
    if (isDragging() || isDecelerating() || editing_ || sortingDelegate_ == nullptr ||
        movingCell_ != nullptr) {
        return false;
    }
    // A press on no item, or on one that stays put, is left to the scroll view.
    GridViewCell* cell = cellForItemAtIndex(
        strategy_->itemPositionFromLocation(longPress_->locationInView(contentView())));
    return cell != nullptr && cell->canMove();
}

void GridView::longPressed() {
    switch (longPress_->state()) {
        case uikit::GestureRecognizerState::Began:
            ViewGridAdditions::end(tap_);  // a press held this long is no tap
            // A second Began while a cell is held is ignored.
            if (movingCell_ == nullptr) {
                startMoving(touchInContent());
            }
            break;
        case uikit::GestureRecognizerState::Changed:
            if (movingCell_ != nullptr) {
                // The cell follows the finger before the reorder is checked, so the delegate sees
                // the new frame.
                followTouch();
                continueMoving(touchInContent());
            }
            break;
        default:
            // Ended, cancelled or failed: auto scroll stops and a held cell is dropped.
            autoScrollActive_ = false;
            autoScrollTimer_->stop();
            if (movingCell_ != nullptr) {
                stopMoving();
            }
            break;
    }
}

uikit::View* GridView::moveHost() const {
    // With mainSuperView_ set the held cell is hosted there and can leave the grid's area;
    // otherwise it stays in the content view.
    return mainSuperView_ != nullptr ? mainSuperView_.data() : contentView();
}

void GridView::startMoving(const QPointF& point) {
    int position = strategy_->itemPositionFromLocation(point);
    GridViewCell* cell = cellForItemAtIndex(position);
    if (cell == nullptr || !cell->canMove()) {
        return;
    }
    // The grab offset keeps the cell under the finger at the point where it was taken.
    grabOffset_ = point - cell->frame().topLeft();
    uikit::View* host = moveHost();
    // The origin is converted before the cell changes host, so it does not jump.
    QPointF origin = contentView()->convertPointToView(cell->frame().topLeft(), host);
    host->addSubview(cell);  // on top of everything in its host
    cell->setFrame(QRectF(origin, cell->frame().size()));
    movingCell_ = cell;
    reorder_.begin(position, numberTotalItems_);
    // Tag 0 hides the held cell from lookups, and loadRequiredItems keeps its landing place free.
    cell->setTag(0);
    sortingDelegate_->didStartMovingCell(*this, cell);
    cell->shake(sortingDelegate_->shouldAllowShakingBehaviorWhenMovingCell(*this, cell, position));
    autoScrollActive_ = true;
    // Starts the auto-scroll loop, which reschedules itself until the press ends.
    autoScrollCheck();
}

void GridView::followTouch() {
    uikit::View* host = moveHost();
    // The window location is converted into the host, so the cell tracks the finger even as the
    // grid scrolls.
    QPointF touch = host->convertPointFromView(longPress_->locationInView(nullptr), nullptr);
    movingCell_->setFrame(QRectF(touch - grabOffset_, movingCell_->frame().size()));
}

void GridView::continueMoving(const QPointF& point) {
    if (canMoveOutside_) {
        // With canMoveOutside_ the delegate gets the held cell's frame, in its host's coordinates,
        // on every move.
        sortingDelegate_->theMoveItemFrame(*this, movingCell_->frame());
    }
    // The helper learns which places are empty, hold a movable cell or hold a fixed one, and
    // answers with a move, an exchange or nothing.
    GridMoveStep step = reorder_.moveTo(strategy_->itemPositionFromLocation(point), [this](int p) {
        GridViewCell* cell = cellForItemAtIndex(p);
        if (cell == nullptr) {
            return GridSlot::Empty;
        }
        return cell->canMove() ? GridSlot::Movable : GridSlot::Fixed;
    });
    applyMoveStep(step);
}

void GridView::applyMoveStep(const GridMoveStep& step) {
    if (step.kind == GridMoveStep::Kind::None) {
        return;
    }
    // Every cell is found by its old position before any is retagged, so a new tag cannot be
    // mistaken for another cell's old one.
    std::map<GridViewCell*, int> retagged;
    for (const GridRetag& retag : step.retags) {
        if (GridViewCell* cell = cellForItemAtIndex(retag.from)) {
            retagged[cell] = retag.to;
        }
    }
    for (auto [cell, position] : retagged) {
        cell->setTag(position + kTagOffset);
        if (step.kind == GridMoveStep::Kind::Move) {
            // In a move the shifted cells go to the back, so they slide under the others.
            contentView()->sendSubviewToBack(cell);
        }
    }
    if (step.kind == GridMoveStep::Kind::Exchange) {
        // The delegate updates its data before the cells animate to their new places.
        sortingDelegate_->exchangeItemAtIndex(*this, step.fromIndex, step.toIndex);
    } else {
        sortingDelegate_->moveItemAtIndex(*this, step.fromIndex, step.toIndex);
    }
    relayoutItems(true);
}

void GridView::stopMoving() {
    GridViewCell* cell = movingCell_;
    cell->shake(false);
    // The helper's final place for the dropped item.
    int landing = reorder_.end();
    cell->setTag(landing + kTagOffset);
    // With replaceWithAvatar_ the cell stays in its host for the delegate;
    // replaceMoveItemWithTheOutsideCell later pools it and loads its place anew.
    if (replaceWithAvatar_) {
        droppedCell_ = cell;
        movingCell_ = nullptr;
        sortingDelegate_->didEndMovingCell(*this, cell);
        return;
    }
    // Converted back into content coordinates before the cell returns, so the landing animation
    // starts where the finger let go.
    QPointF origin = cell->superview()->convertPointToView(cell->frame().topLeft(), contentView());
    contentView()->addSubview(cell);
    cell->setFrame(QRectF(origin, cell->frame().size()));
    QPointer<GridViewCell> dropped = cell;
    uikit::Animation::animate(
        kAnimationSeconds, [this, cell, landing] { cell->setFrame(frameForPosition(landing)); },
        [this, dropped](bool) {
            if (dropped != nullptr) {
                finishMoving(dropped);
            }
        });
}

void GridView::finishMoving(GridViewCell* cell) {
    movingCell_ = nullptr;
    if (sortingDelegate_ != nullptr) {
        sortingDelegate_->didEndMovingCell(*this, cell);
    }
}

void GridView::replaceMoveItemWithTheOutsideCell() {
    GridViewCell* dropped = droppedCell_;
    droppedCell_ = nullptr;
    if (dropped == nullptr) {
        return;
    }
    int position = positionForItemSubview(dropped);
    queueReusableCell(dropped);
    // A new cell loads only for a valid position that has none, since loading may already have
    // filled it.
    if (position >= 0 && position < numberTotalItems_ && cellForItemAtIndex(position) == nullptr) {
        addNewItem(position);
    }
}

// Scrolling by itself while an item is dragged near an edge

void GridView::autoScrollCheck() {
    if (movingCell_ == nullptr || !autoScrollActive_) {
        return;
    }
    QPointF touch = longPress_->locationInView(this);  // within the visible bounds
    // One item height is the edge zone on both axes; a touch inside it scrolls half an item per
    // step, held within the offset limits. Example: bounds 320 wide, items 100 tall and wide: a
    // touch at x 230 scrolls right by 50.
    double threshold = itemSize_.height();
    QPointF offset = contentOffset();
    QPointF next = offset;
    QPointF low = minimumContentOffset();
    QPointF high = maximumContentOffset();
    if (touch.x() + threshold > bounds().width()) {
        next.setX(std::min(offset.x() + itemSize_.width() / 2, high.x()));
    } else if (touch.x() - threshold <= 0) {
        next.setX(std::max(offset.x() - itemSize_.width() / 2, low.x()));
    }
    if (touch.y() + threshold > bounds().height()) {
        next.setY(std::min(offset.y() + itemSize_.height() / 2, high.y()));
    } else if (touch.y() - threshold <= 0) {
        next.setY(std::max(offset.y() - itemSize_.height() / 2, low.y()));
    }
    // When the limits leave the offset unchanged, the slower retry keeps checking in case the
    // finger moves.
    autoScrollStepped_ = next != offset;
    if (autoScrollStepped_) {
        setContentOffset(next, true);
        autoScrollTimer_->start(kAutoScrollStepMilliseconds);
    } else {
        autoScrollTimer_->start(kAutoScrollRetryMilliseconds);
    }
}

void GridView::autoScrollStepDone() {
    if (movingCell_ == nullptr || !autoScrollActive_) {
        return;
    }
    if (autoScrollStepped_) {
        // After a step the content has moved under the finger, so the cell and the reorder are
        // brought up to date before the next check.
        followTouch();
        continueMoving(touchInContent());
    }
    autoScrollCheck();
}
