#pragma once

#include "platform/uikit/IndexPath.h"
#include "platform/uikit/ScrollViewDelegate.h"
#include "platform/uikit/TableViewDataSource.h"

#include <QString>

namespace uikit {

class TableView;
class TableViewCell;
class View;

// What a table asks of and tells its delegate; every method is optional. A negative height
// means "the table's default" (rowHeight, sectionHeaderHeight, sectionFooterHeight).
class TableViewDelegate : public ScrollViewDelegate {
  public:
    virtual double heightForRow(TableView&, const IndexPath&) { return -1; }
    virtual double heightForHeaderInSection(TableView&, int) { return -1; }
    virtual double heightForFooterInSection(TableView&, int) { return -1; }
    // A view for the section's header (the table takes it); null: the title, if any.
    virtual View* viewForHeaderInSection(TableView&, int) { return nullptr; }

    virtual void willDisplayCell(TableView&, TableViewCell&, const IndexPath&) {}
    // The row about to be selected; return another row, or an invalid one ({-1, -1}) to refuse.
    virtual IndexPath willSelectRow(TableView&, const IndexPath& indexPath) { return indexPath; }
    virtual void didSelectRow(TableView&, const IndexPath&) {}
    virtual void didDeselectRow(TableView&, const IndexPath&) {}
    virtual void accessoryButtonTapped(TableView&, const IndexPath&) {}

    virtual CellEditingStyle editingStyleForRow(TableView&, const IndexPath&) {
        return CellEditingStyle::Delete;
    }
    // Empty: the platform's own word.
    virtual QString titleForDeleteConfirmationButton(TableView&, const IndexPath&) { return {}; }
};

}  // namespace uikit
