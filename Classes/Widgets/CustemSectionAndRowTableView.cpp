/*
 * Keeps one checked row, currentSelect_, in step with the table: outside changes reload the table
 * once it exists, while a user's choice moves the check mark in place. The delegate hears every
 * choice, and the screen then pops off its navigation stack.
 */
#include "Classes/Widgets/CustemSectionAndRowTableView.h"

#include "Classes/Widgets/CustemSectionAndRowTableViewDelegate.h"
#include "platform/uikit/NavigationController.h"

CustemSectionAndRowTableView::CustemSectionAndRowTableView(uikit::TableView::Style style,
                                                           QObject* parent)
    : ChoiceListController(style, RowHeight, parent) {}

void CustemSectionAndRowTableView::setSettingArray(const QStringList& titles) {
    // Before the view loads there is no table to reload; the rows are read when it is built.
    settingArray_ = titles;
    if (isViewLoaded())
        tableView()->reloadData();
}

void CustemSectionAndRowTableView::setCurrentSelect(int row) {
    currentSelect_ = row;
    if (isViewLoaded())
        tableView()->reloadData();
}

int CustemSectionAndRowTableView::numberOfRowsInSection(uikit::TableView&, int) {
    return int(settingArray_.size());
}

uikit::TableViewCell* CustemSectionAndRowTableView::cellForRow(uikit::TableView& tableView,
                                                               const uikit::IndexPath& indexPath) {
    return checkableCell(tableView, settingArray_.value(indexPath.row),
                         indexPath.row == currentSelect_);
}

void CustemSectionAndRowTableView::didSelectRow(uikit::TableView&,
                                                const uikit::IndexPath& indexPath) {
    // Choosing the checked row again moves no mark but still reaches the delegate and pops the
    // screen.
    if (indexPath.row != currentSelect_) {
        // Only section 0 is marked, matching cellForRow, which compares rows alone.
        showCheckMark({0, currentSelect_}, false);
        currentSelect_ = indexPath.row;
        showCheckMark({0, currentSelect_}, true);
    }
    if (delegate_ != nullptr)
        delegate_->selectRowAtIndexPath(*this, indexPath);
    // Without a navigation controller the screen stays where it is.
    if (navigationController() != nullptr)
        navigationController()->popViewControllerAnimated(true);
}
