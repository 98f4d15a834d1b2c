#pragma once

#include "platform/uikit/IndexPath.h"

#include <QString>
#include <QStringList>

namespace uikit {

class TableView;
class TableViewCell;

enum class CellEditingStyle { None, Delete, Insert };

// Where a table's rows come from. The row count and the cells are required; the rest is
// optional.
class TableViewDataSource {
  public:
    virtual ~TableViewDataSource() = default;

    virtual int numberOfSections(TableView&) { return 1; }
    virtual int numberOfRowsInSection(TableView& tableView, int section) = 0;
    // The cell for a visible row: take one from TableView::dequeueReusableCell when there is
    // one, else make a new one (the table takes it).
    virtual TableViewCell* cellForRow(TableView& tableView, const IndexPath& indexPath) = 0;

    // The section's header text; empty: no header (unless the delegate gives a header view).
    virtual QString titleForHeaderInSection(TableView&, int) { return {}; }
    // The titles of the index bar at the table's right; empty: no index bar.
    virtual QStringList sectionIndexTitles(TableView&) { return {}; }
    // The section a touched index title leads to; by default the title's position.
    virtual int sectionForSectionIndexTitle(TableView&, const QString&, int index) { return index; }

    // Rows are editable (editing controls, swipe-to-delete) only where this says so; the
    // default is none, so a table shows no Delete button its data source cannot carry out.
    virtual bool canEditRow(TableView&, const IndexPath&) { return false; }
    // The user confirmed a delete (or an insert) of the row: change the data, then call
    // TableView::deleteRows (or insertRows).
    virtual void commitEditingStyle(TableView&, CellEditingStyle, const IndexPath&) {}
};

}  // namespace uikit
