/*
 * Orders a page row by row: slot and column and row convert both ways through the row width.
 */
#include "Classes/Widgets/GridView/GridViewLayoutHorizontalPagedLTRStrategy.h"

void GridViewLayoutHorizontalPagedLTRStrategy::columnAndRowForIndexOnPage(int indexOnPage,
                                                                          int& column,
                                                                          int& row) const {
    column = indexOnPage % numberOfItemsPerRow();
    row = indexOnPage / numberOfItemsPerRow();
}

int GridViewLayoutHorizontalPagedLTRStrategy::positionForColumnAndRow(int column, int row,
                                                                      int page) const {
    // Example with 4 per row and 8 per page: column 1, row 1, page 2 gives 1 + 16 + 4 = 21; back,
    // 21 - 16 = 5 gives column 1, row 1.
    return column + page * numberOfItemsPerPage() + row * numberOfItemsPerRow();
}
