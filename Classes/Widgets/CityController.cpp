/*
 * Lists one province's cities as checkable rows and keeps the choice as a section and row pair. A
 * valid choice moves the check mark, reaches the delegate and then pops back.
 */
#include "Classes/Widgets/CityController.h"

#include "Classes/Widgets/CitySelectProtocol.h"
#include "Classes/Widgets/ProvinceController.h"

CityController::CityController(uikit::TableView::Style style, QObject* parent)
    : ChoiceListController(style, RowHeight, parent) {}

int CityController::numberOfRowsInSection(uikit::TableView&, int) {
    return int(cityArrays_.size());
}

uikit::TableViewCell* CityController::cellForRow(uikit::TableView& tableView,
                                                 const uikit::IndexPath& indexPath) {
    // Both parts must match, so before any choice, with -1 and -1, no row is checked.
    const bool checked = indexPath.section == selectSection_ && indexPath.row == selectRows_;
    return checkableCell(tableView, cityArrays_.value(indexPath.row), checked);
}

void CityController::didSelectRow(uikit::TableView&, const uikit::IndexPath& indexPath) {
    // A row outside the list is ignored, leaving the mark, the delegate and the screen as they
    // are.
    if (indexPath.row < 0 || indexPath.row >= cityArrays_.size()) {
        return;
    }
    // Only an earlier choice has a mark to clear.
    if (selectRows_ >= 0) {
        showCheckMark({selectSection_, selectRows_}, false);
    }
    selectSection_ = indexPath.section;
    selectRows_ = indexPath.row;
    showCheckMark({selectSection_, selectRows_}, true);
    if (delegate_ != nullptr) {
        // The screen's title goes to the delegate as the province.
        delegate_->didSelectProvince(title(), cityArrays_.at(indexPath.row));
    }
    ProvinceController::popBack(*this, popViewController_);
}
