/*
 * Shows a modal picker for choosing friends to black-list. Each appearance refetches the friend
 * rows and redraws the table. A tap on a row adds it to blackListArray_ or removes it, and its
 * checkmark follows. Done sends every ticked jid in one AddListToBlackList request and calls
 * loginAgain_ when the client reports it is not connected. Done and Cancel both end in
 * cancelSelectBlackList, which clears the ticks and dismisses the picker.
 */
#include "Classes/Friends/ShowAllContactView.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "Classes/Friends/BlackListViewController.h"
#include "Classes/Store/StoreQueries.h"
#include "core/ClientResult.h"
#include "core/IXmppClient.h"
#include "platform/foundation/Bundle.h"
#include "platform/uikit/Button.h"
#include "platform/uikit/Font.h"
#include "platform/uikit/TableViewCell.h"

namespace {

using foundation::localized;

// One identifier serves both the dequeue and the creation of new cells, so every cell made here is
// reused by later rows.
const QString kCellIdentifier = QStringLiteral("Cell");
constexpr double kBarHeight = 44;

}  // namespace

ShowAllContactView::ShowAllContactView(IXmppClient& client, StoreQueries store,
                                       std::function<void()> loginAgain, QObject* parent)
    : uikit::ViewController(parent),
      client_(client),
      store_(store),
      loginAgain_(std::move(loginAgain)) {}

void ShowAllContactView::loadView() {
    // The screen has a fixed 320×480 frame. The table fills what is left under the 44-point bar:
    // 480 − 44 = 436 points high.
    auto* root = new uikit::View(QRectF(0, 0, 320, 480));
    root->setBackgroundColor(QColor(0xEE, 0xEE, 0xEE));
    auto* bar = new uikit::View(QRectF(0, 0, 320, kBarHeight), root);
    bar->setBackgroundColor(QColor(0x2C, 0x3E, 0x50));
    // Cancel sits at the bar's left edge (x = 6). Done at x = 244 ends at 314, which leaves the
    // same 6-point margin on the right.
    cancelButton_ = new uikit::Button(QRectF(6, 7, 70, 30), bar);
    cancelButton_->setObjectName(QStringLiteral("blackListPickerCancel"));
    cancelButton_->setBackgroundImage(uikit::Image::named("activate_btn.png"));
    cancelButton_->setTitle(localized("Cancel"));
    cancelButton_->addAction(uikit::ControlEventTouchUpInside,
                             [this](uikit::Control*) { cancelSelectBlackList(); });
    doneButton_ = new uikit::Button(QRectF(244, 7, 70, 30), bar);
    doneButton_->setObjectName(QStringLiteral("blackListPickerDone"));
    doneButton_->setBackgroundImage(uikit::Image::named("activate_btn.png"));
    doneButton_->setTitle(localized("Done"));
    doneButton_->addAction(uikit::ControlEventTouchUpInside,
                           [this](uikit::Control*) { blackListAddDone(); });
    tableView_ = new uikit::TableView(QRectF(0, kBarHeight, 320, 480 - kBarHeight),
                                      uikit::TableView::Style::Plain, root);
    tableView_->setObjectName(QStringLiteral("blackListPicker"));
    // This must stay equal to the 60 returned by heightForRow.
    tableView_->setRowHeight(60);
    tableView_->setDataSource(this);
    tableView_->setDelegate(this);
    setView(root);
}

void ShowAllContactView::viewDidAppear(bool) {
    // The list is fetched again at every appearance, so rows changed while the picker was away are
    // shown. Before the first appearance the table has no rows.
    allFriends_ = store_.friendRows(false);
    tableView_->reloadData();
}

// Ticks are found by linear search on pointer equality, so the cost grows with the number of
// ticked rows for each cell drawn.
bool ShowAllContactView::isTicked(const coredata::ConstObjectPtr& row) const {
    return std::find(blackListArray_.begin(), blackListArray_.end(), row) != blackListArray_.end();
}

uikit::TableViewCell* ShowAllContactView::cellForRow(uikit::TableView& tableView,
                                                     const uikit::IndexPath& indexPath) {
    auto* cell = tableView.dequeueReusableCell(kCellIdentifier);
    // Fonts and colours are set only when a cell is made. The text, image and checkmark are set
    // below for every row, because a reused cell still carries its previous row's values.
    if (cell == nullptr) {
        cell = new uikit::TableViewCell(uikit::TableViewCell::Style::Subtitle, kCellIdentifier);
        cell->setSelectionStyle(uikit::TableViewCell::SelectionStyle::Gray);
        cell->setTextFont(uikit::Font::systemFont(17));
        cell->setTextColor(QColor::fromRgbF(0.11, 0.55, 0.79));
        cell->setDetailTextFont(uikit::Font::systemFont(14));
        cell->setDetailTextColor(Qt::gray);
    }
    // An out-of-range row returns the cell without reading past allFriends_, with whatever content
    // it had when it was reused.
    if (indexPath.row < 0 || indexPath.row >= int(allFriends_.size()))
        return cell;
    const coredata::ConstObjectPtr& row = allFriends_[size_t(indexPath.row)];
    const ContactRecord contact = ContactRecord::of(*row);
    cell->setText(BlackListViewController::nameOf(contact));
    cell->setDetailText(BlackListViewController::numberOf(contact));
    cell->setImage(BlackListViewController::avatarOf(contact).qImage());
    // The checkmark comes only from blackListArray_, so reloading the row after a tap is enough to
    // redraw it.
    cell->setAccessoryType(isTicked(row) ? uikit::TableViewCell::Accessory::Checkmark
                                         : uikit::TableViewCell::Accessory::None);
    return cell;
}

void ShowAllContactView::didSelectRow(uikit::TableView& tableView,
                                      const uikit::IndexPath& indexPath) {
    if (indexPath.row < 0 || indexPath.row >= int(allFriends_.size()))
        return;
    const coredata::ConstObjectPtr& row = allFriends_[size_t(indexPath.row)];
    // A first tap appends the row and a second tap removes it. The ticks stay in tap order, and
    // the jids are sent in that order.
    const auto ticked = std::find(blackListArray_.begin(), blackListArray_.end(), row);
    if (ticked == blackListArray_.end())
        blackListArray_.push_back(row);
    else
        blackListArray_.erase(ticked);
    // Only the tapped row is reloaded, to refresh its checkmark.
    tableView.reloadRows({indexPath});
}

void ShowAllContactView::blackListAddDone() {
    if (!blackListArray_.empty()) {
        // The UTF-8 copies are kept in jids for the length of the call, because addresses only
        // points into their data.
        std::vector<QByteArray> jids;
        for (const auto& row : blackListArray_)
            jids.push_back(ContactRecord::of(*row).jid.toUtf8());
        std::vector<const char*> addresses;
        for (const QByteArray& jid : jids)
            addresses.push_back(jid.constData());
        // Only a not-connected result triggers a new login, and only if a callback was given.
        // Other results are not acted on.
        if (client_.AddListToBlackList(addresses.data(), int(addresses.size())) ==
                ResultNotConnected &&
            loginAgain_)
            loginAgain_();
    }
    // Done always finishes like Cancel, whatever the request returned. With nothing ticked, no
    // request is sent.
    cancelSelectBlackList();
}

void ShowAllContactView::cancelSelectBlackList() {
    // The ticks are cleared so the next presentation starts with nothing ticked.
    blackListArray_.clear();
    dismissModalViewControllerAnimated(true);
}
