#include "Classes/Widgets/CityController.h"

#include "Classes/Widgets/CitySelectProtocol.h"
#include "Classes/Widgets/ProvinceController.h"
#include "platform/uikit/TableViewCell.h"

namespace {
const QString kCellIdentifier = QStringLiteral("Cell");
}  // namespace

CityController::CityController(uikit::TableView::Style style, QObject* parent)
    : ChoiceListController(style, RowHeight, parent) {}

int CityController::numberOfRowsInSection(uikit::TableView&, int) {
    return int(cityArrays_.size());
}

uikit::TableViewCell* CityController::cellForRow(uikit::TableView& tableView,
                                                 const uikit::IndexPath& indexPath) {
    uikit::TableViewCell* cell = tableView.dequeueReusableCell(kCellIdentifier);
    if (cell == nullptr) {
        cell = new uikit::TableViewCell(uikit::TableViewCell::Style::Default, kCellIdentifier);
        cell->setSelectionStyle(uikit::TableViewCell::SelectionStyle::None);
    }
    cell->setText(cityArrays_.value(indexPath.row));
    const bool checked = indexPath.section == selectSection_ && indexPath.row == selectRows_;
    cell->setAccessoryType(checked ? uikit::TableViewCell::Accessory::Checkmark
                                   : uikit::TableViewCell::Accessory::None);
    return cell;
}

void CityController::showCheckMark(int section, int row, bool shown) {
    if (uikit::TableViewCell* cell = tableView()->cellForRow({section, row})) {
        cell->setAccessoryType(shown ? uikit::TableViewCell::Accessory::Checkmark
                                     : uikit::TableViewCell::Accessory::None);
    }
}

void CityController::didSelectRow(uikit::TableView&, const uikit::IndexPath& indexPath) {
    if (indexPath.row < 0 || indexPath.row >= cityArrays_.size()) {
        return;
    }
    if (selectRows_ >= 0) {
        showCheckMark(selectSection_, selectRows_, false);
    }
    selectSection_ = indexPath.section;
    selectRows_ = indexPath.row;
    showCheckMark(selectSection_, selectRows_, true);
    if (delegate_ != nullptr) {
        delegate_->didSelectProvince(title(), cityArrays_.at(indexPath.row));
    }
    ProvinceController::popBack(*this, popViewController_);
}
