#pragma once

#include <QDateTime>

#include <optional>

class RefreshTableHeaderView;

// What a pull-to-refresh header asks of the list it sits on; every method is optional.
class RefreshTableHeaderDelegate {
  public:
    virtual ~RefreshTableHeaderDelegate() = default;
    // The user pulled far enough and let go: start reloading, then tell the header
    // egoRefreshScrollViewDataSourceDidFinishedLoading.
    virtual void egoRefreshTableHeaderDidTriggerRefresh(RefreshTableHeaderView&) {}
    // Whether a reload is still under way (no new one starts meanwhile).
    virtual bool egoRefreshTableHeaderDataSourceIsLoading(RefreshTableHeaderView&) { return false; }
    // When the list was last brought up to date; none clears the header's date line.
    virtual std::optional<QDateTime> egoRefreshTableHeaderDataSourceLastUpdated(
        RefreshTableHeaderView&) {
        return std::nullopt;
    }
};
