#pragma once

#include "platform/uikit/TableView.h"

#include <QObject>
#include <QPointer>

namespace uikit {

class SearchBar;
class SearchDisplayDelegate;
class View;

// Runs a search over a list screen: while active, the search bar shows its Cancel button and the
// contents below the bar are dimmed; once there is text, a results table (plain, fed by the
// results data source and delegate) covers them. Cancel, or a tap on the dimmed contents, ends
// the search.
class SearchDisplayController : public QObject {
    Q_OBJECT

  public:
    // `contents` is the view the search covers (below the bar); it holds the bar or an
    // ancestor of it.
    SearchDisplayController(SearchBar* searchBar, View* contents);
    ~SearchDisplayController() override;

    SearchBar* searchBar() const { return searchBar_; }
    View* contentsView() const { return contents_; }
    bool isActive() const { return active_; }
    void setActive(bool active, bool animated = false);

    // The results table, made on first use.
    TableView* searchResultsTableView();
    void setSearchResultsDataSource(TableViewDataSource* dataSource);
    void setSearchResultsDelegate(TableViewDelegate* delegate);
    SearchDisplayDelegate* delegate() const { return delegate_; }
    void setDelegate(SearchDisplayDelegate* delegate) { delegate_ = delegate; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QRectF coveredArea() const;
    void searchTextChanged(const QString& text);
    void showResults(bool shown);

    QPointer<SearchBar> searchBar_;
    QPointer<View> contents_;
    QPointer<View> dimming_;
    QPointer<TableView> results_;
    TableViewDataSource* resultsDataSource_ = nullptr;
    TableViewDelegate* resultsDelegate_ = nullptr;
    SearchDisplayDelegate* delegate_ = nullptr;
    bool active_ = false;
};

}  // namespace uikit
