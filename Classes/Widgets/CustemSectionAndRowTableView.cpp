#include "Classes/Widgets/CustemSectionAndRowTableView.h"

#include "Classes/Widgets/CustemSectionAndRowTableViewDelegate.h"
#include "platform/uikit/NavigationController.h"
#include "platform/uikit/TableViewCell.h"

namespace {
const QString kCellIdentifier = QStringLiteral("Cell");
}  // namespace

CustemSectionAndRowTableView::CustemSectionAndRowTableView(uikit::TableView::Style style,
                                                           QObject* parent)
    : ChoiceListController(style, RowHeight, parent) {}

void CustemSectionAndRowTableView::setSettingArray(const QStringList& titles) {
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
    uikit::TableViewCell* cell = tableView.dequeueReusableCell(kCellIdentifier);
    if (cell == nullptr) {
        cell = new uikit::TableViewCell(uikit::TableViewCell::Style::Default, kCellIdentifier);
        cell->setSelectionStyle(uikit::TableViewCell::SelectionStyle::None);
    }
    cell->setText(settingArray_.value(indexPath.row));
    cell->setAccessoryType(indexPath.row == currentSelect_
                               ? uikit::TableViewCell::Accessory::Checkmark
                               : uikit::TableViewCell::Accessory::None);
    return cell;
}

void CustemSectionAndRowTableView::showCheckMark(int row, bool shown) {
    if (uikit::TableViewCell* cell = tableView()->cellForRow({0, row}))
        cell->setAccessoryType(shown ? uikit::TableViewCell::Accessory::Checkmark
                                     : uikit::TableViewCell::Accessory::None);
}

void CustemSectionAndRowTableView::didSelectRow(uikit::TableView&,
                                                const uikit::IndexPath& indexPath) {
    if (indexPath.row != currentSelect_) {
        showCheckMark(currentSelect_, false);
        currentSelect_ = indexPath.row;
        showCheckMark(currentSelect_, true);
    }
    if (delegate_ != nullptr)
        delegate_->selectRowAtIndexPath(*this, indexPath);
    if (navigationController() != nullptr)
        navigationController()->popViewControllerAnimated(true);
}
