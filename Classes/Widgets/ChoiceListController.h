#pragma once

#include "platform/uikit/IndexPath.h"
#include "platform/uikit/TableView.h"
#include "platform/uikit/TableViewDataSource.h"
#include "platform/uikit/TableViewDelegate.h"
#include "platform/uikit/ViewController.h"

// A screen that is one window-sized table of rows of one height, the screen its data source
// and delegate: the lists a choice is made from (province, city, one setting's values).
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

  private:
    uikit::TableView::Style style_;
    double rowHeight_;
};
