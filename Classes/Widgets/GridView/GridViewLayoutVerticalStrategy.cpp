/*
 * Lays items out row by row, as many per row as fit across the bounds less the minimum side
 * insets, and scrolls down. rebaseWithItemCount fixes numberOfItemsPerRow_ and the content size.
 * Origins, hit tests and visible ranges all derive from that count and the pitches, so they hold
 * only after a rebase.
 */
#include "Classes/Widgets/GridView/GridViewLayoutVerticalStrategy.h"

#include <algorithm>
#include <cmath>

void GridViewLayoutVerticalStrategy::rebaseWithItemCount(int itemCount, const QRectF& bounds) {
    storeRebase(itemCount, bounds);
    QMarginsF minInsets = minEdgeInsets();
    numberOfItemsPerRow_ =
        itemsFitting(bounds.width() - minInsets.left() - minInsets.right(), pitchX());
    // itemsFitting never returns less than one, so this ceiling division never divides by zero.
    // Example: 7 items at 3 per row give 3 rows.
    int rows = (itemCount + numberOfItemsPerRow_ - 1) / numberOfItemsPerRow_;
    QSizeF absolute(std::ceil(std::min(itemCount, numberOfItemsPerRow_) * pitchX()) - itemSpacing(),
                    std::ceil(rows * pitchY()) - itemSpacing());
    setEdgeInsetsAndContentSize(absolute);
}

QPointF GridViewLayoutVerticalStrategy::originForItemAtPosition(int position) const {
    if (numberOfItemsPerRow_ <= 0 || position < 0) {
        return {};
    }
    int column = position % numberOfItemsPerRow_;
    int row = position / numberOfItemsPerRow_;
    return QPointF(edgeInsets_.left() + column * pitchX(), edgeInsets_.top() + row * pitchY());
}

int GridViewLayoutVerticalStrategy::itemPositionFromLocation(const QPointF& location) const {
    if (pitchX() <= 0 || pitchY() <= 0) {
        return -1;
    }
    // Truncation toward zero maps points just left of or above the first item to position 0, and
    // maps points past the last column onto the next row; locationIsOnItem below rejects both.
    int position = int((location.x() - edgeInsets_.left()) / pitchX()) +
                   int((location.y() - edgeInsets_.top()) / pitchY()) * numberOfItemsPerRow_;
    if (position < 0 || position >= itemCount() || !locationIsOnItem(location, position)) {
        return -1;
    }
    return position;
}

GridPositionRange GridViewLayoutVerticalStrategy::rangeOfPositionsInBoundsFromOffset(
    const QPointF& offset) const {
    if (pitchY() <= 0) {
        return {0, itemCount()};
    }
    double y = std::max(offset.y(), 0.0);
    // Example: pitchY 110, offset 250, height 400, 3 per row: firstRow 1 and lastRow ceil(650 /
    // 110) = 6, giving positions 3 to 20 (length 18).
    int firstRow = std::max(0, int(y / pitchY()) - 1);
    int lastRow = int(std::ceil((y + gridBounds().height()) / pitchY()));
    int first = firstRow * numberOfItemsPerRow_;
    return {first, (lastRow + 1) * numberOfItemsPerRow_ - first};
}
