/*
 * Feeds the area chooser's first table: when extra titles are set they form section 0 and the
 * provinces form section 1, otherwise the provinces are the only section. A tap on an extra row
 * reports its row, a province without cities reports its name, and a province with cities pushes a
 * CityController that carries the same delegate and return target. Every finished choice ends in
 * popBack, which unwinds the navigation stack of the controller passed to it back to the target.
 */
#include "Classes/Widgets/ProvinceController.h"

#include "Classes/Widgets/CityController.h"
#include "Classes/Widgets/CitySelectProtocol.h"
#include "platform/foundation/Bundle.h"
#include "platform/uikit/BarButtonItem.h"
#include "platform/uikit/NavigationController.h"
#include "platform/uikit/NavigationItem.h"
#include "platform/uikit/TableViewCell.h"

namespace {
const QString kCellIdentifier = QStringLiteral("Cell");
}  // namespace

// The provinces are read once, here; a missing or broken resource leaves an empty list and so a
// table with no province rows.
ProvinceController::ProvinceController(uikit::TableView::Style style, QObject* parent)
    : ChoiceListController(style, RowHeight, parent), provinces_(ProvinceList::load()) {}

void ProvinceController::viewDidLoad() {
    setTitle(QStringLiteral("选择地区"));
    // Set on this screen's navigation item, so it is the back button that the pushed city list
    // shows.
    navigationItem()->setBackBarButtonItem(new uikit::BarButtonItem(
        foundation::localized("BackBarButtonTitle"), uikit::BarButtonItem::Style::Plain));
}

int ProvinceController::numberOfSections(uikit::TableView&) {
    // For example, two extra titles and any provinces give two sections; no extra titles give one.
    return hasOtherSection() ? 2 : 1;
}

int ProvinceController::numberOfRowsInSection(uikit::TableView&, int section) {
    // Every section other than the extra one counts the provinces, so in the one-section layout
    // section 0 is the provinces.
    return hasOtherSection() && section == 0 ? int(otherSelect_.size()) : int(provinces_.size());
}

uikit::TableViewCell* ProvinceController::cellForRow(uikit::TableView& tableView,
                                                     const uikit::IndexPath& indexPath) {
    // Both sections share one identifier, so a reused cell may come from either section; text and
    // accessory are set again on every call below.
    uikit::TableViewCell* cell = tableView.dequeueReusableCell(kCellIdentifier);
    if (cell == nullptr) {
        cell = new uikit::TableViewCell(uikit::TableViewCell::Style::Default, kCellIdentifier);
    }
    if (hasOtherSection() && indexPath.section == 0) {
        // value() gives an empty string (or a Province with an empty name) for an out-of-range row
        // instead of failing.
        cell->setText(otherSelect_.value(indexPath.row));
        cell->setAccessoryType(uikit::TableViewCell::Accessory::None);
    } else {
        cell->setText(provinces_.value(indexPath.row).name);
        cell->setAccessoryType(uikit::TableViewCell::Accessory::DisclosureIndicator);
    }
    return cell;
}

void ProvinceController::didSelectRow(uikit::TableView& tableView,
                                      const uikit::IndexPath& indexPath) {
    // Deselected first, so the highlight is cleared whether the screen then pops or pushes.
    tableView.deselectRow(indexPath, true);
    if (hasOtherSection() && indexPath.section == 0) {
        if (delegate_ != nullptr) {
            // The row within the extra section, counted from 0, not an index into the provinces.
            delegate_->didSelectObjectAtIndex(indexPath.row);
        }
        popBack(*this, popViewController_);
        return;
    }
    // at() below needs a row in range, unlike the value() used in cellForRow.
    if (indexPath.row < 0 || indexPath.row >= provinces_.size()) {
        return;
    }
    const ProvinceList::Province& province = provinces_.at(indexPath.row);
    if (province.cities.isEmpty()) {
        if (delegate_ != nullptr) {
            // The first argument stays empty; only the province's name is passed, in second place.
            delegate_->didSelectProvince(QString(), province.name);
        }
        popBack(*this, popViewController_);
        return;
    }
    auto* cities = new CityController(uikit::TableView::Style::Grouped);
    cities->setCityArrays(province.cities);
    cities->setPopViewController(popViewController_);
    cities->setDelegate(delegate_);
    cities->setTitle(province.name);
    // With no navigation controller nothing would show the new list, so it is deleted at once and
    // the tap has no further effect.
    if (navigationController() != nullptr) {
        navigationController()->pushViewController(cities, true);
    } else {
        delete cities;
    }
}

void ProvinceController::popBack(uikit::ViewController& controller, uikit::ViewController* target) {
    uikit::NavigationController* navigation = controller.navigationController();
    if (navigation == nullptr) {
        return;
    }
    // popToViewController needs the target on this stack; a null target, or one deleted meanwhile
    // (the QPointer then reads null), falls back to a single pop.
    if (target != nullptr && navigation->viewControllers().contains(target)) {
        navigation->popToViewController(target, true);
    } else {
        navigation->popViewControllerAnimated(true);
    }
}
