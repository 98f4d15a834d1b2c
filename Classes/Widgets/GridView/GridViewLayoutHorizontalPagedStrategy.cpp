/*
 * Lays items out on pages one bounds width wide, placed side by side. Rebasing derives the
 * per-row, per-page and page counts and the insets from the bounds; an origin goes from position
 * to page, to slot on that page, to column and row in the subclass's order, and a hit test walks
 * that path backwards. Rebasing must come first, since every other method reads the counts and
 * insets it stores.
 */
#include "Classes/Widgets/GridView/GridViewLayoutHorizontalPagedStrategy.h"

#include <algorithm>
#include <cmath>

void GridViewLayoutHorizontalPagedStrategy::rebaseWithItemCount(int itemCount,
                                                                const QRectF& bounds) {
    // The base rebase stores the count and bounds and sets numberOfItemsPerColumn_, which the page
    // size needs; the insets and content size set below replace what it derived.
    GridViewLayoutHorizontalStrategy::rebaseWithItemCount(itemCount, bounds);
    QMarginsF minInsets = minEdgeInsets();
    numberOfItemsPerRow_ =
        itemsFitting(int(bounds.width() - minInsets.left() - minInsets.right()), pitchX());
    numberOfItemsPerPage_ = numberOfItemsPerRow_ * numberOfItemsPerColumn_;
    // Ceiling division: 13 items at 6 per page give (13 + 5) / 6 = 3 pages; 0 items give 0 pages.
    numberOfPages_ = (itemCount + numberOfItemsPerPage_ - 1) / numberOfItemsPerPage_;
    if (centeredGrid()) {
        // The space left beside the row (its last spacing dropped) is split evenly and floored;
        // e.g. width 320, 4 per row, pitch 78, spacing 2: (320 - 310) / 2 = 5. The minimum insets
        // still win when larger.
        int xSpace = int(
            std::floor((bounds.width() - (numberOfItemsPerRow_ * pitchX() - itemSpacing())) / 2));
        int ySpace = int(std::floor(
            (bounds.height() - (numberOfItemsPerColumn_ * pitchY() - itemSpacing())) / 2));
        edgeInsets_ = QMarginsF(int(std::max<double>(xSpace, minInsets.left())),
                                int(std::max<double>(ySpace, minInsets.top())),
                                int(std::max<double>(xSpace, minInsets.right())),
                                int(std::max<double>(ySpace, minInsets.bottom())));
    } else {
        edgeInsets_ = minInsets;
    }
    // One bounds width per page; the height is the bounds height, so nothing scrolls vertically.
    contentSize_ = QSizeF(bounds.width() * numberOfPages_, bounds.height());
}

int GridViewLayoutHorizontalPagedStrategy::pageForItemAtPosition(int position) const {
    if (numberOfItemsPerPage_ <= 0) {
        return 0;
    }
    // Flooring keeps negative positions on page 0.
    return std::max(0, int(std::floor(double(position) / numberOfItemsPerPage_)));
}

QPointF GridViewLayoutHorizontalPagedStrategy::originForColumnAndRow(int column, int row,
                                                                     int page) const {
    // Page p starts p bounds widths to the right, so the insets repeat on each page.
    return QPointF(gridBounds().width() * page + edgeInsets_.left() + column * pitchX(),
                   edgeInsets_.top() + row * pitchY());
}

QPointF GridViewLayoutHorizontalPagedStrategy::originForItemAtPosition(int position) const {
    if (numberOfItemsPerPage_ <= 0) {
        return {};
    }
    int page = pageForItemAtPosition(position);
    int indexOnPage = position - page * numberOfItemsPerPage_;
    int column = 0;
    int row = 0;
    columnAndRowForIndexOnPage(indexOnPage, column, row);
    return originForColumnAndRow(column, row, page);
}

int GridViewLayoutHorizontalPagedStrategy::itemPositionFromLocation(const QPointF& location) const {
    double pageWidth = gridBounds().width();
    if (pageWidth <= 0 || pitchX() <= 0 || pitchY() <= 0) {
        return -1;
    }
    // The first page whose right edge is at or after the point.
    int page = std::max(0, int(std::ceil(location.x() / pageWidth)) - 1);
    QPointF pageOrigin = originForColumnAndRow(0, 0, page);
    // Truncation toward zero puts points just left of or above the first item into column or row
    // 0; these are left to the locationIsOnItem check.
    int position = positionForColumnAndRow(int((location.x() - pageOrigin.x()) / pitchX()),
                                           int((location.y() - pageOrigin.y()) / pitchY()), page);
    if (position < 0 || position >= itemCount() || !locationIsOnItem(location, position)) {
        return -1;
    }
    return position;
}

GridPositionRange GridViewLayoutHorizontalPagedStrategy::rangeOfPositionsInBoundsFromOffset(
    const QPointF& offset) const {
    double pageWidth = gridBounds().width();
    if (pageWidth <= 0) {
        // With no page width, every item counts as in range.
        return {0, itemCount()};
    }
    int page = int(std::floor(std::max(offset.x(), 0.0) / pageWidth));
    // Loads the previous, current and next pages: at page 2 with 6 per page, first is 6 and the
    // end is min(24, count); page 0 starts at 0 and so covers only two pages.
    int first = std::max(0, (page - 1) * numberOfItemsPerPage_);
    int end = std::min(first + 3 * numberOfItemsPerPage_, itemCount());
    return {first, std::max(0, end - first)};
}
