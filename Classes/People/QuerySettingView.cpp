/*
 * Lays out the condition panel as a grouped two-row table above a two-column picker, and serves as
 * data source and delegate for both. The table rows show the area and avatar texts the owner sets,
 * and the picker columns show the sex and age titles. Each setter stores its list or text and
 * reloads its view. Touches are handed to the optional QuerySettingDelegate.
 */
#include "Classes/People/QuerySettingView.h"

#include "Classes/People/QuerySettingDelegate.h"
#include "platform/foundation/Bundle.h"
#include "platform/uikit/Font.h"
#include "platform/uikit/TableViewCell.h"

namespace {

using foundation::localized;

const QString kCellIdentifier = QStringLiteral("Cell");

}  // namespace

QuerySettingView::QuerySettingView(const QRectF& frame, uikit::View* superview)
    : uikit::View(frame, superview) {
    setObjectName(QStringLiteral("querySettingView"));
    tableView_ = new uikit::TableView(QRectF(0, 0, 320, TableHeight),
                                      uikit::TableView::Style::Grouped, this);
    tableView_->setObjectName(QStringLiteral("querySettingTable"));
    tableView_->setBackgroundColor(QColor::fromRgbF(0.2, 0.22, 0.24));
    tableView_->setSeparatorsShown(false);
    tableView_->setRowHeight(44);
    tableView_->setDataSource(this);
    tableView_->setDelegate(this);
    picker_ =
        new uikit::PickerView(QRectF(0, frame.height() - PickerHeight, 320, PickerHeight), this);
    picker_->setObjectName(QStringLiteral("querySettingPicker"));
    picker_->setDataSource(this);
    picker_->setDelegate(this);
}

QStringList QuerySettingView::sexTitles() {
    return {localized("NotLimited"), localized("Boy"), localized("Girl")};
}

QStringList QuerySettingView::ageTitles() {
    return {localized("NotLimited"), QStringLiteral("18~25"), QStringLiteral("26~30"),
            QStringLiteral("31~35"), QStringLiteral("36~40"), QStringLiteral("41~50"),
            localized("50YearsOld")};
}

QStringList QuerySettingView::avatarTitles() {
    return {localized("NotLimited"), localized("HaveAvatar")};
}

void QuerySettingView::setPikerSexSettingSource(const QStringList& titles) {
    pikerSexSettingSource_ = titles;
    // Both columns are reloaded, because the whole picker is refreshed at once.
    picker_->reloadAllComponents();
}

void QuerySettingView::setPikerAgeSettingSource(const QStringList& titles) {
    pikerAgeSettingSource_ = titles;
    picker_->reloadAllComponents();
}

void QuerySettingView::setAreaSetting(const QString& text) {
    areaSetting_ = text;
    tableView_->reloadData();
}

void QuerySettingView::setAvatarSetting(const QString& text) {
    avatarSetting_ = text;
    tableView_->reloadData();
}

uikit::TableViewCell* QuerySettingView::cellForRow(uikit::TableView& tableView,
                                                   const uikit::IndexPath& indexPath) {
    // Cells are reused by their identifier. Only a new cell needs its style set, while its texts
    // are set on every call.
    auto* cell = tableView.dequeueReusableCell(kCellIdentifier);
    if (cell == nullptr) {
        cell = new uikit::TableViewCell(uikit::TableViewCell::Style::Value2, kCellIdentifier);
        cell->setAccessoryType(uikit::TableViewCell::Accessory::DisclosureIndicator);
        cell->setSelectionStyle(uikit::TableViewCell::SelectionStyle::Gray);
        cell->setTextFont(uikit::Font::systemFont(14));
        cell->setTextColor(Qt::black);
        cell->setDetailTextFont(uikit::Font::systemFont(14));
    }
    // Any row that is not AreaRow shows the avatar text; the table has just two rows.
    const bool area = indexPath.row == AreaRow;
    cell->setText(localized(area ? "Area" : "Avatar"));
    cell->setDetailText(area ? areaSetting_ : avatarSetting_);
    return cell;
}

void QuerySettingView::didSelectRow(uikit::TableView& tableView,
                                    const uikit::IndexPath& indexPath) {
    // The row is deselected with animation before the delegate runs, so the gray highlight does
    // not stay.
    tableView.deselectRow(indexPath, true);
    if (delegate_ == nullptr)
        return;
    if (indexPath.row == AreaRow)
        delegate_->setQueryArea();
    else if (indexPath.row == AvatarRow)
        delegate_->setQueryAvatar();
}

int QuerySettingView::numberOfRowsInComponent(uikit::PickerView*, int component) {
    // Column 0 is sex; any other column reads the age list.
    return int(component == 0 ? pikerSexSettingSource_.size() : pikerAgeSettingSource_.size());
}

QString QuerySettingView::titleForRow(uikit::PickerView*, int row, int component) {
    // value() gives an empty title for a row past the end of the list instead of failing.
    return (component == 0 ? pikerSexSettingSource_ : pikerAgeSettingSource_).value(row);
}

void QuerySettingView::didSelectRow(uikit::PickerView*, int row, int component) {
    // Rows index the title lists, so row 0 always means no limit.
    if (delegate_ != nullptr)
        delegate_->settingSelectRow(row, component);
}
