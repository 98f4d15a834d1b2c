#pragma once

#include "Classes/Widgets/GridView/GridViewLayoutStrategyBase.h"
#include "Classes/Widgets/GridView/GridViewReorderModel.h"
#include "platform/uikit/ScrollView.h"

#include <QList>
#include <QMarginsF>
#include <QPointer>
#include <QSizeF>

#include <memory>

class GridViewActionDelegate;
class GridViewCell;
class GridViewDataSource;
class GridViewSortingDelegate;
class QTimer;

namespace uikit {
class LongPressGestureRecognizer;
class TapGestureRecognizer;
}  // namespace uikit

// A scroll view showing equally sized items laid out by a layout strategy. Only the items near
// the visible area have views, and views that scroll away wait for reuse. A long press on a
// movable item picks it up: it follows the finger, the items it passes over make room, the grid
// scrolls by itself near its edges, and the item drops where it last passed over an item.
// Each item view's tag is its position + 50; a tag below 50 marks a view that is no item now.
class GridView : public uikit::ScrollView {
    Q_OBJECT

  public:
    using Style = GridViewReorderModel::Style;

    // How a single item's change shows (bits may be combined).
    enum ItemAnimation : unsigned {
        ItemAnimationNone = 0,
        ItemAnimationFade = 1 << 0,    // fades the item in or out and slides the others
        ItemAnimationScroll = 1 << 1,  // scrolls the item into view
    };
    // Where scrolling to an item puts it on the screen.
    enum class ScrollPosition { None = 0, Top, Middle, Bottom };

    explicit GridView(const QRectF& frame = {}, uikit::View* superview = nullptr);
    ~GridView() override;

    // Not owned. Setting a data source reloads the grid.
    GridViewDataSource* dataSource() const { return dataSource_; }
    void setDataSource(GridViewDataSource* dataSource);
    GridViewActionDelegate* actionDelegate() const { return actionDelegate_; }
    void setActionDelegate(GridViewActionDelegate* delegate) { actionDelegate_ = delegate; }
    // Without a sorting delegate no item can be picked up.
    GridViewSortingDelegate* sortingDelegate() const { return sortingDelegate_; }
    void setSortingDelegate(GridViewSortingDelegate* delegate) { sortingDelegate_ = delegate; }

    // Vertical at first; a paged strategy turns paging on. A null strategy is refused.
    GridViewLayoutStrategyBase* layoutStrategy() const { return strategy_.get(); }
    void setLayoutStrategy(std::unique_ptr<GridViewLayoutStrategyBase> strategy);
    // 2 at first.
    int itemSpacing() const { return itemSpacing_; }
    void setItemSpacing(int spacing);
    bool centerGrid() const { return centerGrid_; }
    void setCenterGrid(bool centered);
    // 5 on every side at first.
    QMarginsF minEdgeInsets() const { return minEdgeInsets_; }
    void setMinEdgeInsets(const QMarginsF& insets);
    // How the items make room for a dragged one: swap (at first) or push.
    Style style() const { return reorder_.style(); }
    void setStyle(Style style) { reorder_.setStyle(style); }
    // Seconds a press must last to pick an item up; 0.2 at first.
    double minimumPressDuration() const;
    void setMinimumPressDuration(double seconds);
    // The view a dragged item moves in (so it can leave the grid); null: the grid itself.
    uikit::View* mainSuperView() const { return mainSuperView_; }
    void setMainSuperView(uikit::View* view) { mainSuperView_ = view; }
    // Whether the sorting delegate hears the dragged item's frame on every move.
    bool canMoveOutside() const { return canMoveOutside_; }
    void setCanMoveOutside(bool can) { canMoveOutside_ = can; }
    // A dropped item stays where it was dropped until the sorting delegate calls
    // replaceMoveItemWithTheOutsideCell.
    bool replaceWithAvatar() const { return replaceWithAvatar_; }
    void setReplaceWithAvatar(bool replace) { replaceWithAvatar_ = replace; }

    // Editing rocks the items the data source lets delete; it acts only when the action
    // delegate carries out deletes.
    bool isEditing() const { return editing_; }
    void setEditing(bool editing, bool animated = false);

    // Puts every item view up for reuse and asks the data source again; the content offset is
    // kept where it still fits.
    void reloadData();
    // A cell waiting for reuse (null when none), taken from the waiting ones.
    GridViewCell* dequeueReusableCell();
    GridViewCell* dequeueReusableCellWithIdentifier(const QString& identifier);

    // Single items: the data source changes its own list first, then tells the grid, which
    // moves only views. An index out of range (insert: 0 ... count; the others: 0 ... count - 1)
    // is refused with a warning and changes nothing.
    void insertObjectAtIndex(int index, unsigned animation = ItemAnimationNone);
    void removeObjectAtIndex(int index, unsigned animation = ItemAnimationNone);
    // The item at `index` is shown afresh from the data source, the old view fading out.
    void reloadObjectAtIndex(int index, unsigned animation = ItemAnimationNone);
    void swapObjectAtIndex(int index1, int index2, unsigned animation = ItemAnimationNone);
    // Scrolls so that the item at `index` (clamped into 0 ... count) shows at `position`; a paged
    // grid shows the item's page.
    void scrollToObjectAtIndex(int index, ScrollPosition position, bool animated);

    int numberOfItems() const { return numberTotalItems_; }
    QSizeF itemSize() const { return itemSize_; }
    // The view of the item at `index`, or null when it has none (not loaded or dragged).
    GridViewCell* cellForItemAtIndex(int index) const;
    // The position of an item view, or -1 for a view that is no item now.
    int positionForItemSubview(const uikit::View* view) const;
    // The item views in the grid, back to front (the dragged one excluded).
    QList<GridViewCell*> itemSubviews() const;

    // The cell being dragged and where it would land (-1: no drag).
    GridViewCell* movingItem() const { return movingCell_; }
    int sortFuturePosition() const { return reorder_.futurePosition(); }
    // After a drop with replaceWithAvatar: a fresh item view takes the dropped item's place in
    // the grid, and the dropped view goes.
    void replaceMoveItemWithTheOutsideCell();

  protected:
    void layoutSubviews() override;
    void contentOffsetDidChange() override;

  private:
    void recomputeSize();
    void relayoutItems(bool animated);
    void loadRequiredItems();
    void cleanupUnseenItems(const GridPositionRange& range);
    GridViewCell* addNewItem(int position);
    void queueReusableCell(GridViewCell* cell);
    bool indexIsValid(int index, int count, const char* message) const;
    void shiftTags(int from, int by);
    QRectF frameForPosition(int position) const;

    void tapped();
    void longPressed();
    bool mayPickUp() const;
    QPointF touchInContent() const;
    void startMoving(const QPointF& point);
    void followTouch();
    void continueMoving(const QPointF& point);
    void applyMoveStep(const GridMoveStep& step);
    void stopMoving();
    void finishMoving(GridViewCell* cell);
    uikit::View* moveHost() const;
    void autoScrollCheck();
    void autoScrollStepDone();

    GridViewDataSource* dataSource_ = nullptr;
    GridViewActionDelegate* actionDelegate_ = nullptr;
    GridViewSortingDelegate* sortingDelegate_ = nullptr;
    std::unique_ptr<GridViewLayoutStrategyBase> strategy_;
    int numberTotalItems_ = 0;
    QSizeF itemSize_;
    int itemSpacing_ = 2;
    bool centerGrid_ = false;
    QMarginsF minEdgeInsets_{5, 5, 5, 5};
    bool editing_ = false;
    QPointer<uikit::View> mainSuperView_;
    bool canMoveOutside_ = false;
    bool replaceWithAvatar_ = false;
    bool loadingSuspended_ = false;

    // Cells waiting for reuse live hidden in this view.
    uikit::View* reusePool_;
    QList<GridViewCell*> reusableCells_;

    uikit::TapGestureRecognizer* tap_;
    uikit::LongPressGestureRecognizer* longPress_;
    GridViewReorderModel reorder_;
    QPointer<GridViewCell> movingCell_;
    QPointer<GridViewCell> droppedCell_;
    QPointF grabOffset_;  // the touch in the dragged cell's coordinates
    bool autoScrollActive_ = false;
    bool autoScrollStepped_ = false;
    QTimer* autoScrollTimer_;
};
