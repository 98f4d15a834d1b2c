#pragma once

class GridView;

// What a grid tells about taps and deletes; all but the item tap are optional.
class GridViewActionDelegate {
  public:
    virtual ~GridViewActionDelegate() = default;

    virtual void didTapOnItemAtIndex(GridView& gridView, int index) = 0;
    // A tap on no item.
    virtual void didTapOnEmptySpace(GridView&) {}
    // Whether this delegate carries out deletes: the grid enters editing only when it does.
    virtual bool handlesDeleteAction() const { return false; }
    virtual void processDeleteActionForItemAtIndex(GridView&, int) {}
};
