#include "Classes/Widgets/GridView/GridViewLayoutHorizontalPagedTTBStrategy.h"

void GridViewLayoutHorizontalPagedTTBStrategy::columnAndRowForIndexOnPage(int indexOnPage,
                                                                          int& column,
                                                                          int& row) const {
    column = indexOnPage / numberOfItemsPerColumn();
    row = indexOnPage % numberOfItemsPerColumn();
}

int GridViewLayoutHorizontalPagedTTBStrategy::positionForColumnAndRow(int column, int row,
                                                                      int page) const {
    return row + page * numberOfItemsPerPage() + column * numberOfItemsPerColumn();
}
