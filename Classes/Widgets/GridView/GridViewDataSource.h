#pragma once

#include <QSizeF>

class GridView;
class GridViewCell;

// Where a grid's items come from. The count, the item size and the cells are required.
class GridViewDataSource {
  public:
    virtual ~GridViewDataSource() = default;

    virtual int numberOfItemsInGridView(GridView& gridView) = 0;
    // The size of every item.
    virtual QSizeF sizeForItemsInGridView(GridView& gridView) = 0;
    // The cell for the item at `index`: take one from GridView::dequeueReusableCell when there
    // is one, else make a new one (the grid takes it).
    virtual GridViewCell* cellForItemAtIndex(GridView& gridView, int index) = 0;
    // Whether the item may be deleted; only such items enter editing. None by default.
    virtual bool canDeleteItemAtIndex(GridView&, int) { return false; }
};
