/*
 * Drives a search over a contents view from a search bar's signals: the start of editing activates
 * the search, Cancel ends it, and typed text is passed to searchTextChanged. Activating the search
 * shows the bar's Cancel button and covers the area below the bar with a dimming view. It then
 * gives the bar the keyboard. Text that is not empty builds the results table on first use and
 * shows it over the same area, while empty text hides it. The delegate gets will/did calls around
 * each step, and a destroyed bar, contents, dimming view or table reads as null through its
 * QPointer.
 */
#include "platform/uikit/SearchDisplayController.h"

#include "platform/uikit/SearchBar.h"
#include "platform/uikit/SearchDisplayDelegate.h"

#include <QEvent>

#include <algorithm>

namespace uikit {

SearchDisplayController::SearchDisplayController(SearchBar* searchBar, View* contents)
    : QObject(contents), searchBar_(searchBar), contents_(contents) {
    // The controller is a QObject child of contents, so it is destroyed with it, and using `this`
    // as context drops these connections with the controller.
    connect(searchBar, &SearchBar::editingBegan, this, [this] { setActive(true); });
    connect(searchBar, &SearchBar::cancelClicked, this, [this] { setActive(false); });
    connect(searchBar, &SearchBar::textEdited, this,
            [this](const QString& text) { searchTextChanged(text); });
}

SearchDisplayController::~SearchDisplayController() = default;

void SearchDisplayController::setActive(bool active, bool animated) {
    // Asking for the state already held does nothing, so a repeated editingBegan calls no delegate
    // twice; with the bar or contents destroyed nothing happens either.
    if (active == active_ || searchBar_ == nullptr || contents_ == nullptr) {
        return;
    }
    if (active) {
        if (delegate_ != nullptr) {
            delegate_->searchDisplayControllerWillBeginSearch(*this);
        }
        // Set before the steps below, because searchTextChanged ignores text while active_ is
        // false.
        active_ = true;
        searchBar_->setShowsCancelButton(true, animated);
        // Made once and kept hidden between searches; the controller filters its events, so
        // presses on it never reach it or the views it covers.
        if (dimming_ == nullptr) {
            dimming_ = new View(QRectF(), contents_);
            dimming_->setBackgroundColor(QColor(0, 0, 0, 200));
            dimming_->installEventFilter(this);
        }
        // Recomputed on each activation, as the bar or contents may have moved or resized since
        // the last one.
        dimming_->setFrame(coveredArea());
        dimming_->setHidden(false);
        dimming_->raise();
        if (!searchBar_->isFirstResponder()) {
            searchBar_->becomeFirstResponder();
        }
        // Text already in the bar shows results at once, without waiting for an edit.
        if (!searchBar_->text().isEmpty()) {
            searchTextChanged(searchBar_->text());
        }
        if (delegate_ != nullptr) {
            delegate_->searchDisplayControllerDidBeginSearch(*this);
        }
        return;
    }
    if (delegate_ != nullptr) {
        delegate_->searchDisplayControllerWillEndSearch(*this);
    }
    active_ = false;
    // Results are hidden first, so didHideSearchResultsTableView arrives between the will-end and
    // did-end calls.
    showResults(false);
    if (dimming_ != nullptr) {
        dimming_->setHidden(true);
    }
    searchBar_->setText(QString());
    searchBar_->setShowsCancelButton(false, animated);
    searchBar_->resignFirstResponder();
    if (delegate_ != nullptr) {
        delegate_->searchDisplayControllerDidEndSearch(*this);
    }
}

TableView* SearchDisplayController::searchResultsTableView() {
    if (results_ == nullptr && contents_ != nullptr) {
        // Created hidden, over the covered area, with the data source and delegate set so far;
        // returns null while contents is gone.
        results_ = new TableView(coveredArea(), TableView::Style::Plain, contents_);
        results_->setHidden(true);
        results_->setDataSource(resultsDataSource_);
        results_->setDelegate(resultsDelegate_);
        if (delegate_ != nullptr) {
            delegate_->didLoadSearchResultsTableView(*this, *results_);
        }
    }
    return results_;
}

void SearchDisplayController::setSearchResultsDataSource(TableViewDataSource* dataSource) {
    // Kept so a table made later gets it, and passed on to a table already made.
    resultsDataSource_ = dataSource;
    if (results_ != nullptr) {
        results_->setDataSource(dataSource);
    }
}

void SearchDisplayController::setSearchResultsDelegate(TableViewDelegate* delegate) {
    resultsDelegate_ = delegate;
    if (results_ != nullptr) {
        results_->setDelegate(delegate);
    }
}

bool SearchDisplayController::eventFilter(QObject* watched, QEvent* event) {
    // Only a release ends the search; the press is swallowed too, so neither reaches the dimming
    // view. Other objects' events pass on.
    if (watched == dimming_ && event->type() == QEvent::MouseButtonRelease) {
        setActive(false);
        return true;
    }
    if (watched == dimming_ && event->type() == QEvent::MouseButtonPress) {
        return true;
    }
    return QObject::eventFilter(watched, event);
}

// The part of the contents below the search bar.
QRectF SearchDisplayController::coveredArea() const {
    QRectF area = contents_->bounds();
    if (searchBar_ != nullptr) {
        // Bar's bottom in contents coordinates, held within 0 and the contents' height: contents
        // 480 high with a bar at y 20, 44 high, gives top 64; a bar scrolled above gives 0.
        // Callers make sure contents_ is not null.
        double barBottom = searchBar_->mapTo(contents_, QPoint(0, 0)).y() + searchBar_->height();
        area.setTop(std::clamp(barBottom, 0.0, area.height()));
    }
    return area;
}

void SearchDisplayController::searchTextChanged(const QString& text) {
    if (!active_) {
        return;
    }
    // Empty text hides the results without asking the delegate.
    if (text.isEmpty()) {
        showResults(false);
        return;
    }
    // Without a delegate the table always reloads; the table is built on the first text that is
    // not empty.
    bool reload = delegate_ == nullptr || delegate_->shouldReloadTableForSearchString(*this, text);
    TableView* table = searchResultsTableView();
    if (reload && table != nullptr) {
        table->reloadData();
    }
    showResults(true);
}

void SearchDisplayController::showResults(bool shown) {
    if (results_ == nullptr) {
        return;
    }
    if (shown) {
        // willShow is sent only when the table goes from hidden to shown; its frame is refreshed
        // and it is raised above the dimming view every time.
        if (results_->isHidden() && delegate_ != nullptr) {
            delegate_->willShowSearchResultsTableView(*this, *results_);
        }
        results_->setFrame(coveredArea());
        results_->setHidden(false);
        results_->raise();
        return;
    }
    // Hiding a hidden table sends nothing, so each didHide follows a willShow.
    if (results_->isHidden()) {
        return;
    }
    results_->setHidden(true);
    if (delegate_ != nullptr) {
        delegate_->didHideSearchResultsTableView(*this, *results_);
    }
}

}  // namespace uikit
