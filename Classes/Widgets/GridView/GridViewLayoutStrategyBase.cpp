/*
 * Holds the settings and laid-out state every layout strategy shares, plus the arithmetic the
 * subclasses build on. setupItemSize supplies size, spacing and minimum insets. A subclass's
 * rebaseWithItemCount then calls storeRebase, counts items with itemsFitting and passes the items'
 * own extent to setEdgeInsetsAndContentSize, which fills the edgeInsets_ and contentSize_ that
 * origin and hit-test code read.
 */
#include "Classes/Widgets/GridView/GridViewLayoutStrategyBase.h"

#include <algorithm>
#include <cmath>

void GridViewLayoutStrategyBase::setupItemSize(const QSizeF& itemSize, int itemSpacing,
                                               const QMarginsF& minEdgeInsets, bool centeredGrid) {
    itemSize_ = itemSize;
    itemSpacing_ = itemSpacing;
    minEdgeInsets_ = minEdgeInsets;
    centeredGrid_ = centeredGrid;
}

void GridViewLayoutStrategyBase::storeRebase(int itemCount, const QRectF& bounds) {
    itemCount_ = itemCount;
    gridBounds_ = bounds;
}

int GridViewLayoutStrategyBase::itemsFitting(double room, double pitch) const {
    // An empty pitch (no item size yet) would fit without end: one item then.
    if (pitch <= 0) {
        return 1;
    }
    // n items take n pitches less one spacing, since the last needs none after it. Example: room
    // 320, item 90 and spacing 10 (pitch 100): 2 need 190, 3 need 290, 4 need 390, so 3 fit.
    int count = 1;
    while (room >= (count + 1) * pitch - itemSpacing_) {
        ++count;
    }
    return count;
}

void GridViewLayoutStrategyBase::setEdgeInsetsAndContentSize(const QSizeF& absoluteSize) {
    if (centeredGrid_) {
        // Centring splits the spare room evenly, floored, and no side drops below its minimum
        // inset. Example: bounds 320 wide around items 290 wide give 15 on each side.
        int xSpace = int(std::floor((gridBounds_.width() - absoluteSize.width()) / 2));
        int ySpace = int(std::floor((gridBounds_.height() - absoluteSize.height()) / 2));
        edgeInsets_ = QMarginsF(int(std::max<double>(xSpace, minEdgeInsets_.left())),
                                int(std::max<double>(ySpace, minEdgeInsets_.top())),
                                int(std::max<double>(xSpace, minEdgeInsets_.right())),
                                int(std::max<double>(ySpace, minEdgeInsets_.bottom())));
    } else {
        edgeInsets_ = minEdgeInsets_;
    }
    contentSize_ = QSizeF(absoluteSize.width() + edgeInsets_.left() + edgeInsets_.right(),
                          absoluteSize.height() + edgeInsets_.top() + edgeInsets_.bottom());
}

bool GridViewLayoutStrategyBase::locationIsOnItem(const QPointF& location, int position) const {
    QRectF item(originForItemAtPosition(position), itemSize_);
    // Half-open, so a point on the spacing's edge belongs to the spacing.
    return location.x() >= item.left() && location.x() < item.right() &&
           location.y() >= item.top() && location.y() < item.bottom();
}
