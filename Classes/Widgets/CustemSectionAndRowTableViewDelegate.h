#pragma once

#include "platform/uikit/IndexPath.h"

class CustemSectionAndRowTableView;

// Told which row the user chose in a single-choice list.
class CustemSectionAndRowTableViewDelegate {
  public:
    virtual ~CustemSectionAndRowTableViewDelegate() = default;
    // The row chosen (also when it was checked already); the list closes right after.
    virtual void selectRowAtIndexPath(CustemSectionAndRowTableView& /*list*/,
                                      const uikit::IndexPath& /*indexPath*/) {}
};
