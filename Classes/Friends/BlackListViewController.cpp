/*
 * Shows the store's black list in a table and keeps it current by reading the list again after
 * every store save. The search bar's cancel button is relabelled as an add action that black-lists
 * a typed number, and the add button opens a picker. A swipe-to-delete asks the client to take the
 * user off the list; only on success does it remove the row and tell the roster writer. Additions
 * leave the table to the next save. A not-connected result from the client makes the session log
 * in again.
 */
#include "Classes/Friends/BlackListViewController.h"

#include <algorithm>
#include <optional>

#include "Classes/Widgets/CutRoundedImage.h"
#include "Classes/Friends/ShowAllContactView.h"
#include "Classes/Navigation/Navigator.h"
#include "Classes/Navigation/SessionLink.h"
#include "Classes/Store/StoreQueries.h"
#include "Classes/Store/RosterWriter.h"
#include "Classes/Support/HandPhoneNumber.h"
#include "core/ClientResult.h"
#include "core/IXmppClient.h"
#include "platform/coredata/ManagedObjectContext.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/MainQueue.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/uikit/AlertView.h"
#include "platform/uikit/BarButtonItem.h"
#include "platform/uikit/Image.h"
#include "platform/uikit/ImageView.h"
#include "platform/uikit/NavigationItem.h"
#include "platform/uikit/SearchBar.h"
#include "platform/uikit/TableViewCell.h"

namespace {

using foundation::localized;

// One reuse identifier, since every row uses the same subtitle cell.
const QString kCellIdentifier = QStringLiteral("Cell");

}  // namespace

BlackListViewController::BlackListViewController(BlackListServices services, QObject* parent)
    : uikit::ViewController(parent), services_(std::move(services)) {}

BlackListViewController::~BlackListViewController() {
    // The save observer captures this, so it is removed before the screen goes. Work already
    // posted to the main queue is guarded by alive_ instead.
    foundation::NotificationCenter::defaultCenter().removeObserversOf(this);
}

QString BlackListViewController::nameOf(const ContactRecord& contact) {
    // A phone name is used only from two characters up. For example, phoneName "A" with an empty
    // nickName falls through to the number.
    if (contact.phoneName.size() >= 2)
        return contact.phoneName;
    // Without any name the row still says who it is.
    return contact.nickName.isEmpty() ? numberOf(contact) : contact.nickName;
}

QString BlackListViewController::numberOf(const ContactRecord& contact) {
    return contact.shownNumber();
}

uikit::Image BlackListViewController::avatarOf(const ContactRecord& contact) {
    // A missing or unreadable icon file gives a null image, so the default friend icon is used.
    uikit::Image picture = uikit::Image::withContentsOfFile(contact.iconPath);
    if (picture.isNull())
        picture = uikit::Image::named("friend_icon.png");
    // The picture is cut to a rounded 46 by 46 square.
    return CutRoundedImage::createRoundedRectImage(picture, QSizeF(AvatarSide, AvatarSide));
}

void BlackListViewController::loadView() {
    setTitle(localized("BlackList"));
    auto* root = new uikit::View(QRectF(0, 0, 320, 416));
    // The table fills the root view and resizes with it.
    tableView_ = new uikit::TableView(root->bounds(), uikit::TableView::Style::Plain, root);
    tableView_->setObjectName(QStringLiteral("blackListTable"));
    tableView_->setAutoresizingMask(uikit::AutoresizingFlexibleWidth |
                                    uikit::AutoresizingFlexibleHeight);
    tableView_->setSeparatorsShown(false);
    tableView_->setBackgroundView(new uikit::ImageView(uikit::Image::named("bg.png")));
    tableView_->setRowHeight(RowHeight);
    searchBar_ = new uikit::SearchBar(QRectF(0, 0, 320, 40));
    searchBar_->setObjectName(QStringLiteral("blackListSearchBar"));
    searchBar_->setPlaceholder(localized("SearchBarNumber"));
    searchBar_->setShowsCancelButton(true);
    // The cancel button is relabelled as the add action; tapping it runs
    // searchBarCancelButtonClicked, which black-lists the typed number.
    searchBar_->setCancelButtonTitle(localized("SearchBarTitle_Add"));
    searchBar_->setDelegate(this);
    // As the table's header, the search bar scrolls with the rows.
    tableView_->setTableHeaderView(searchBar_);
    tableView_->setDataSource(this);
    tableView_->setDelegate(this);
    setView(root);
    navigationItem()->setBackBarButtonItem(new uikit::BarButtonItem(
        localized("BackBarButtonTitle"), uikit::BarButtonItem::Style::Plain));
    navigationItem()->setRightBarButtonItem(new uikit::BarButtonItem(
        uikit::BarButtonItem::SystemItem::Add, [this] { addContactsToBlackList(); }));
}

void BlackListViewController::viewDidLoad() {
    auto& center = foundation::NotificationCenter::defaultCenter();
    // Removed first, so a view loaded a second time does not register the observer twice.
    center.removeObserversOf(this);
    // Every save may change the list, also one on another thread whose rows the main context
    // does not hold: the list is read again on the main thread, after the store has merged it.
    const void* mainContext = services_.store.mainContext();
    center.addObserver(
        coredata::ManagedObjectContext::DidSaveNotification, nullptr,
        [this, mainContext,
         alive = std::weak_ptr<bool>(alive_)](const foundation::Notification& notice) {
            // A save of the main context reloads at once. A save of any other context posts the
            // reload to the main queue instead.
            if (notice.object == mainContext) {
                updateTable();
                return;
            }
            // The posted work holds only a weak reference to alive_. If the screen is destroyed
            // before it runs, lock yields null and this is not touched.
            foundation::MainQueue::post([alive, this] {
                if (alive.lock())
                    updateTable();
            });
        },
        this);
    // The first fill, which does not wait for a save.
    updateTable();
}

void BlackListViewController::updateTable() {
    // Skipped before the view is built, and while a row is being edited. A save skipped then is
    // not caught up until the next save or call.
    if (!tableView_ || tableView_->isEditing())
        return;
    blackListArray_ = services_.store.blackList();
    tableView_->reloadData();
}

uikit::TableViewCell* BlackListViewController::cellForRow(uikit::TableView& tableView,
                                                          const uikit::IndexPath& indexPath) {
    // A new cell is made only when none can be reused. Background and selection style are set
    // once, at creation.
    auto* cell = tableView.dequeueReusableCell(kCellIdentifier);
    if (cell == nullptr) {
        cell = new uikit::TableViewCell(uikit::TableViewCell::Style::Subtitle, kCellIdentifier);
        cell->setBackgroundView(new uikit::ImageView(
            uikit::Image::named("city_bluebar_list.png").stretchableImage(2, 0)));
        cell->setSelectionStyle(uikit::TableViewCell::SelectionStyle::None);
    }
    // For a row outside the list, the cell comes back as dequeued, without new texts or image.
    if (indexPath.row < 0 || indexPath.row >= int(blackListArray_.size()))
        return cell;
    const ContactRecord& contact = blackListArray_[size_t(indexPath.row)];
    cell->setText(nameOf(contact));
    cell->setDetailText(numberOf(contact));
    cell->setImage(avatarOf(contact).qImage());
    return cell;
}

void BlackListViewController::didSelectRow(uikit::TableView&, const uikit::IndexPath& indexPath) {
    if (indexPath.row < 0 || indexPath.row >= int(blackListArray_.size()))
        return;
    // The profile opens on this screen's navigation controller, marked BlackListed.
    services_.navigator.showFriendInfo(
        navigationController(), blackListArray_[size_t(indexPath.row)].jid, Navigator::BlackListed);
}

void BlackListViewController::commitEditingStyle(uikit::TableView& tableView,
                                                 uikit::CellEditingStyle style,
                                                 const uikit::IndexPath& indexPath) {
    // Only a delete in section 0, on a row inside the list, goes on.
    if (style != uikit::CellEditingStyle::Delete || indexPath.section != 0 || indexPath.row < 0 ||
        indexPath.row >= int(blackListArray_.size()))
        return;
    const QString jid = blackListArray_[size_t(indexPath.row)].jid;
    const int result = services_.client.RemoveFromBlackList(jid.toUtf8().constData());
    if (result == ResultNotConnected) {
        services_.session.loginAgain();
        return;
    }
    // Any other failure leaves both the list and the table unchanged, with no message.
    if (result != ResultOk)
        return;
    // The list shrinks before deleteRows, so the row count the table then asks for is one less,
    // matching the deletion.
    blackListArray_.erase(blackListArray_.begin() + indexPath.row);
    tableView.deleteRows({indexPath}, uikit::TableView::RowAnimation::Fade);
    services_.roster.takenOffBlackList(jid);
}

void BlackListViewController::searchBarCancelButtonClicked(uikit::SearchBar& searchBar) {
    // Surrounding spaces are trimmed so they do not fail the format check.
    const QString number = searchBar.text().trimmed();
    if (!HandPhoneNumber::checkPhoneNumber(number)) {
        alert_ = new uikit::AlertView(QString(), localized("AlertMsg_ErrorPhoneNumber"), nullptr,
                                      localized("Done"));
        alert_->show();
        return;
    }
    // The own number is ignored without an alert.
    if (number == services_.session.selfPhoneNumber())
        return;
    // The user's address is the number, "@", then the service's domain.
    const QString jid = number + QStringLiteral("@") + services_.session.serverName();
    // Every other result, success included, changes nothing here. The new entry shows once a store
    // save triggers updateTable.
    if (services_.client.AddToBlackList(jid.toUtf8().constData()) == ResultNotConnected)
        services_.session.loginAgain();
}

void BlackListViewController::addContactsToBlackList() {
    // The picker gets the client, the store queries, and a callback that makes the session log in
    // again.
    auto* picker = new ShowAllContactView(services_.client, services_.store,
                                          [this] { services_.session.loginAgain(); });
    // The picker is shown modally, with animation.
    presentModalViewController(picker, true);
}
