#pragma once

#include "platform/uikit/IndexPath.h"
#include "platform/uikit/TableView.h"
#include "platform/uikit/TableViewDataSource.h"
#include "platform/uikit/TableViewDelegate.h"
#include "platform/uikit/ViewController.h"

// A screen that is one window-sized table of rows of one height, the screen its data source
// and delegate: the lists a choice is made from (province, city, one setting's values), with
// the check mark rows of the single-choice ones.
class ChoiceListController : public uikit::ViewController,
                             public uikit::TableViewDataSource,
                             public uikit::TableViewDelegate {
    Q_OBJECT

  public:
    uikit::TableView* tableView();

    double heightForRow(uikit::TableView&, const uikit::IndexPath&) override { return rowHeight_; }

  protected:
    ChoiceListController(uikit::TableView::Style style, double rowHeight, QObject* parent);

    void loadView() override;

    // A row of `text` that does not light up when touched, with a check mark when `checked`.
    uikit::TableViewCell* checkableCell(uikit::TableView& tableView, const QString& text,
                                        bool checked);
    // Shows or hides the check mark of the row at `indexPath` while the row is on screen.
    void showCheckMark(const uikit::IndexPath& indexPath, bool shown);

  private:
    uikit::TableView::Style style_;
    double rowHeight_;
};
