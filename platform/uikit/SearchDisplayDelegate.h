#pragma once

#include <QString>

namespace uikit {

class SearchDisplayController;
class TableView;

// What a search display controller tells its delegate; every method is optional.
class SearchDisplayDelegate {
  public:
    virtual ~SearchDisplayDelegate() = default;

    virtual void searchDisplayControllerWillBeginSearch(SearchDisplayController&) {}
    virtual void searchDisplayControllerDidBeginSearch(SearchDisplayController&) {}
    virtual void searchDisplayControllerWillEndSearch(SearchDisplayController&) {}
    virtual void searchDisplayControllerDidEndSearch(SearchDisplayController&) {}
    virtual void didLoadSearchResultsTableView(SearchDisplayController&, TableView&) {}
    virtual void willShowSearchResultsTableView(SearchDisplayController&, TableView&) {}
    virtual void didHideSearchResultsTableView(SearchDisplayController&, TableView&) {}
    // The search text changed: filter the results and return whether the results table should
    // reload now (false: the delegate reloads it later itself).
    virtual bool shouldReloadTableForSearchString(SearchDisplayController&, const QString&) {
        return true;
    }
};

}  // namespace uikit
