/*
 * Lays items out column by column, each column as tall as the rows that fit the height, the
 * columns growing to the right: position p sits in column p / rows and row p % rows. The hit test
 * and the visible range invert that mapping.
 */
#include "Classes/Widgets/GridView/GridViewLayoutHorizontalStrategy.h"

#include <algorithm>
#include <cmath>

void GridViewLayoutHorizontalStrategy::rebaseWithItemCount(int itemCount, const QRectF& bounds) {
    storeRebase(itemCount, bounds);
    QMarginsF minInsets = minEdgeInsets();
    numberOfItemsPerColumn_ =
        itemsFitting(bounds.height() - minInsets.top() - minInsets.bottom(), pitchY());
    // Ceiling division: 7 items in 3 rows need 3 columns. The content spans every column but only
    // as many rows as there are items, the trailing spacing dropped.
    int columns = (itemCount + numberOfItemsPerColumn_ - 1) / numberOfItemsPerColumn_;
    QSizeF absolute(
        std::ceil(columns * pitchX()) - itemSpacing(),
        std::ceil(std::min(itemCount, numberOfItemsPerColumn_) * pitchY()) - itemSpacing());
    setEdgeInsetsAndContentSize(absolute);
}

QPointF GridViewLayoutHorizontalStrategy::originForItemAtPosition(int position) const {
    if (numberOfItemsPerColumn_ <= 0 || position < 0) {
        return {};
    }
    int column = position / numberOfItemsPerColumn_;
    int row = position % numberOfItemsPerColumn_;
    return QPointF(edgeInsets_.left() + column * pitchX(), edgeInsets_.top() + row * pitchY());
}

int GridViewLayoutHorizontalStrategy::itemPositionFromLocation(const QPointF& location) const {
    if (pitchX() <= 0 || pitchY() <= 0) {
        return -1;
    }
    // Row from y plus column from x times rows; e.g. 3 rows, row 1 of column 2 gives 1 + 6 = 7.
    int position = int((location.y() - edgeInsets_.top()) / pitchY()) +
                   int((location.x() - edgeInsets_.left()) / pitchX()) * numberOfItemsPerColumn_;
    if (position < 0 || position >= itemCount() || !locationIsOnItem(location, position)) {
        return -1;
    }
    return position;
}

GridPositionRange GridViewLayoutHorizontalStrategy::rangeOfPositionsInBoundsFromOffset(
    const QPointF& offset) const {
    if (pitchX() <= 0) {
        return {0, itemCount()};
    }
    double x = std::max(offset.x(), 0.0);
    // One column of slack on the left, and the column reaching past the right edge, are included
    // so items just outside the bounds already have views.
    int firstColumn = std::max(0, int(x / pitchX()) - 1);
    int lastColumn = int(std::ceil((x + gridBounds().width()) / pitchX()));
    int first = firstColumn * numberOfItemsPerColumn_;
    return {first, (lastColumn + 1) * numberOfItemsPerColumn_ - first};
}
