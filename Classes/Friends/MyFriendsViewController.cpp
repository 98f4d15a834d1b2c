/*
 * Shows the friends list and the phone address book as two switchable lists, each backed by a
 * lazily made fetched-results list that reloads the table only while it is the list on screen and
 * the screen is showing. On load it starts a background import of the address book, reading
 * numbers and then photos on one operation queue; when the numbers are in, a timer walks the
 * address-book rows in batches and asks the session which numbers are registered. Rows are turned
 * into cells and taps into navigation, chats, invites, friend requests or deletions through the
 * injected services, and a search bar filters the current list in place. Work posted back from the
 * background runs only while a shared liveness flag is still true.
 */
#include "Classes/Friends/MyFriendsViewController.h"

#include <QMetaObject>

#include <algorithm>

#include "Classes/Chat/DialogueRows.h"
#include "Classes/Friends/AddFriendDropDownMenu.h"
#include "Classes/Store/GetContactsAvatar.h"
#include "Classes/Friends/MyFriendsViewCell.h"
#include "Classes/Store/ReadAddressBook.h"
#include "Classes/Navigation/Navigator.h"
#include "Classes/Navigation/SessionLink.h"
#include "Classes/Store/AddressBookImport.h"
#include "Classes/Store/AddressBookRecord.h"
#include "Classes/Store/AddressBookRegisterStatus.h"
#include "Classes/Store/ContactRecord.h"
#include "Classes/Store/ContactsWriter.h"
#include "Classes/Store/StoreEntities.h"
#include "Classes/Store/StoreQueries.h"
#include "Classes/Support/HandPhoneNumber.h"
#include "Classes/Support/SystemAccount.h"
#include "Classes/Support/AccountFolders.h"
#include "Classes/Widgets/AvatarPixels.h"
#include "core/ClientResult.h"
#include "core/IXmppClient.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/MainQueue.h"
#include "platform/uikit/ActionSheet.h"
#include "platform/uikit/AfterNextPaint.h"
#include "platform/uikit/BarButtonItem.h"
#include "platform/uikit/Button.h"
#include "platform/uikit/Font.h"
#include "platform/uikit/Image.h"
#include "platform/uikit/NavigationController.h"
#include "platform/uikit/NavigationItem.h"
#include "platform/uikit/TabBarController.h"
#include "platform/uikit/TabBarItem.h"
#include "platform/uikit/TapGestureRecognizer.h"

namespace {

using foundation::localized;

const QString kCellIdentifier = QStringLiteral("ContactsList");
constexpr double kSearchBarHeight = 40;
constexpr double kOverlaySide = 80;

ContactRecord contactOf(const coredata::ConstObjectPtr& row) {
    return ContactRecord::of(*row);
}

AddressBookRecord entryOf(const coredata::ConstObjectPtr& row) {
    return AddressBookRecord::of(*row);
}

// A row counts as the system account when either its phone number or its jid equals the system
// account number.
bool isSystemAccount(const coredata::ConstObjectPtr& row) {
    const ContactRecord contact = contactOf(row);
    return contact.phoneNumber == QLatin1String(SystemAccountNumber) ||
           contact.jid == QLatin1String(SystemAccountNumber);
}

}  // namespace

// The tab is tagged 0 and keeps its own title and image, while the navigation bar shows none.
MyFriendsViewController::MyFriendsViewController(FriendsTabServices services, QObject* parent)
    : uikit::ViewController(parent), services_(std::move(services)) {
    tabBarItem()->setTitle(QStringLiteral("通讯录"));
    tabBarItem()->setImage(uikit::Image::named("menu_adbook.png").qImage());
    tabBarItem()->setTag(0);
}

// Clearing the flag first stops any main-thread work already posted from touching this screen;
// waiting on the queue keeps the reader and photo runs from outliving the controller.
MyFriendsViewController::~MyFriendsViewController() {
    *alive_ = false;
    if (reader_)
        reader_->cancel();
    if (operationQueue_) {
        operationQueue_->cancelAllOperations();
        operationQueue_->waitUntilAllOperationsAreFinished();
    }
}

// Building the screen.

void MyFriendsViewController::loadView() {
    // The table fills the root and resizes with it; the search bar sits in the table header, so it
    // scrolls with the rows.
    auto* root = new uikit::View(QRectF(0, 0, 320, 367));
    root->setBackgroundColor(Qt::darkGray);
    tableView_ = new uikit::TableView(root->bounds(), uikit::TableView::Style::Plain, root);
    tableView_->setObjectName(QStringLiteral("friendsTable"));
    tableView_->setAutoresizingMask(uikit::AutoresizingFlexibleWidth |
                                    uikit::AutoresizingFlexibleHeight);
    tableView_->setSeparatorsShown(false);
    auto* backdrop = new uikit::ImageView(uikit::Image::named("bg.png").premultiplied());
    backdrop->setContentMode(uikit::ContentMode::Top);
    tableView_->setBackgroundView(backdrop);
    tableView_->setRowHeight(RowHeight);
    searchBar_ = new uikit::SearchBar(QRectF(0, 0, 320, kSearchBarHeight));
    searchBar_->setObjectName(QStringLiteral("friendsSearchBar"));
    searchBar_->setPlaceholder(localized("SearchBarNumberOrNick"));
    searchBar_->setDelegate(this);
    tableView_->setTableHeaderView(searchBar_);
    // The delegate first: the data source's first load then lays out the rows once.
    tableView_->setDelegate(this);
    tableView_->setDataSource(this);
    // Under the search bar while a search finds nothing, as in the conversation list.
    noResultLabel_ = new uikit::Label(QRectF(0, kSearchBarHeight + 20, 320, 30), tableView_);
    noResultLabel_->setObjectName(QStringLiteral("friendsNoResult"));
    noResultLabel_->setTextAlignment(uikit::TextAlignment::Center);
    noResultLabel_->setBackgroundColor(Qt::transparent);
    noResultLabel_->setTextColor(Qt::darkGray);
    noResultLabel_->setText(localized("SearchNoResult"));
    noResultLabel_->setHidden(true);

    segment_ = new uikit::SegmentedControl(
        {localized("SegmentCtrlTitle_AB"), localized("SegmentCtrlTitle_Friend")},
        QRectF(0, 5, 200, 34));
    segment_->setObjectName(QStringLiteral("friendsSegment"));
    segment_->setSelectedSegmentIndex(FriendSegment);
    segment_->addAction(uikit::ControlEventValueChanged, [this](uikit::Control*) {
        selectButton(segment_->selectedSegmentIndex());
    });
    navigationItem()->setLeftBarButtonItem(new uikit::BarButtonItem(segment_));
    // The segmented control stands where a title would: the bar shows none beside it (the tab
    // keeps its name).
    navigationItem()->setTitle(QString());
    navigationItem()->setBackBarButtonItem(new uikit::BarButtonItem(
        localized("BackBarButtonTitle"), uikit::BarButtonItem::Style::Plain));

    const QPointF centre = root->bounds().center();
    // The initial overlay is centred in the root: for its 320 by 367 bounds the centre is (160,
    // 183.5), giving an 80-point square at (120, 143.5).
    const QRectF overlay(centre.x() - kOverlaySide / 2, centre.y() - kOverlaySide / 2, kOverlaySide,
                         kOverlaySide);
    displayTopNameBG_ =
        new uikit::ImageView(uikit::Image::named("addressbook_nametip_bg.png"), root);
    displayTopNameBG_->setFrame(overlay);
    displayTopNameBG_->setHidden(true);
    displayTopName_ = new uikit::Label(overlay, root);
    displayTopName_->setObjectName(QStringLiteral("friendsInitial"));
    displayTopName_->setFont(uikit::Font::systemFont(30));
    displayTopName_->setTextColor(Qt::white);
    displayTopName_->setTextAlignment(uikit::TextAlignment::Center);
    displayTopName_->setHidden(true);

    setView(root);
}

// The menu is out of sight until its first opening: it is made then, not with the screen.
AddFriendDropDownMenu* MyFriendsViewController::dropDownMenu() {
    // Before the view is loaded this returns null (or the menu already made), since the menu needs
    // the view as its parent.
    if (dropDownMenu_ || !isViewLoaded())
        return dropDownMenu_;
    dropDownMenu_ = new AddFriendDropDownMenu(view());
    // Items other than the three handled are ignored.
    dropDownMenu_->menuItemsSelected = [this](int item) {
        switch (item) {
            case AddFriendDropDownMenu::AddByNumber:
                services_.navigator.openAddFriend();
                break;
            case AddFriendDropDownMenu::OnlineUsers:
                services_.navigator.openOnlineUsers(navigation());
                break;
            case AddFriendDropDownMenu::SmsInvite:
                services_.navigator.inviteBySms(QString());
                break;
            default:
                break;
        }
    };
    return dropDownMenu_;
}

uikit::BarButtonItem* MyFriendsViewController::makeMenuButton() {
    // The bar button holds only a guarded pointer, so a button that outlives the screen gets no
    // menu instead of a dangling one.
    return AddFriendDropDownMenu::makeBarButton(
        [screen = QPointer<MyFriendsViewController>(this)]() -> AddFriendDropDownMenu* {
            return screen ? screen->dropDownMenu() : nullptr;
        });
}

void MyFriendsViewController::viewDidLoad() {
    // The import starts once per controller, even if the view is loaded again.
    if (!operationQueue_)
        startImport();
    navigationItem()->setRightBarButtonItem(makeMenuButton());
    // The first load shows the friends segment, which also fetches the friend list.
    if (!friendList_)
        selectButton(FriendSegment);
}

void MyFriendsViewController::viewWillAppear(bool) {
    // The flag is cleared whether or not a reload follows; the table reloads only when a list
    // change arrived while the screen was hidden.
    if (!std::exchange(reloadWhenShown_, false) || !tableView_)
        return;
    if (isSearching())
        filterContentForSearchText(searchText_);
    tableView_->reloadData();
}

void MyFriendsViewController::viewWillDisappear(bool) {
    // Closed at once, so no closing animation remains over the next screen.
    if (dropDownMenu_)
        dropDownMenu_->closeAtOnce();
}

uikit::NavigationController* MyFriendsViewController::navigation() const {
    return navigationController();
}

// The import and the matching pass.

void MyFriendsViewController::startImport() {
    // The reader and photo runs are shared with the queued operations, which keep them alive while
    // they run and let the destructor cancel the reader.
    operationQueue_ = std::make_unique<foundation::OperationQueue>();
    reader_ = services_.addressBook.numbersRun(this);
    avatars_ = services_.addressBook.photosRun(this, services_.folders.path());
    // One queue runs them in order: the photos once the numbers are in.
    operationQueue_->addOperation([reader = reader_] { reader->main(); });
    operationQueue_->addOperation([avatars = avatars_] { avatars->main(); });
}

// The weak pointer does not keep the flag alive; work is dropped when the controller is gone or
// its destructor has cleared the flag.
void MyFriendsViewController::onMainThread(std::function<void()> work) {
    foundation::MainQueue::post([alive = std::weak_ptr<bool>(alive_), work = std::move(work)] {
        if (const auto living = alive.lock(); living && *living)
            work();
    });
}

void MyFriendsViewController::readPersonDidFinish() {
    // The reader's completion can come from the queue's thread, so the matching timer is started
    // on the main thread.
    onMainThread([this] { startQueryTimer(); });
}

// Restarting begins the walk from the first address-book row again; the repeating timer calls the
// matching pass every MatchInterval.
void MyFriendsViewController::startQueryTimer() {
    currentQueryIndex_ = 0;
    isNeedStopTimer_ = false;
    queryTimer_ =
        std::make_unique<foundation::Timer>(MatchInterval, true, [this] { queryAndCompareData(); });
}

// Each tick takes the next batch of address-book rows, lets the matcher compare them with the
// whole friend list, and asks the session about each number it returns.
void MyFriendsViewController::queryAndCompareData() {
    const coredata::ConstObjectList& rows = addressBookList().fetchedObjects();
    // The timer is dropped on an empty list, after the last batch, or once the index has passed
    // the end.
    if (rows.empty() || isNeedStopTimer_ || currentQueryIndex_ >= int(rows.size())) {
        queryTimer_.reset();
        return;
    }
    // With 25 rows and a batch of 10, ticks take rows 0–9 and 10–19; at index 20, 20 + 10 >= 25
    // sets the stop flag and the batch shrinks to 5, and the next tick drops the timer.
    int batch = std::min<int>(MatchBatch, int(rows.size()));
    if (currentQueryIndex_ + batch >= int(rows.size())) {
        isNeedStopTimer_ = true;
        batch = int(rows.size()) - currentQueryIndex_;
    }
    const coredata::ConstObjectList taken(rows.begin() + currentQueryIndex_,
                                          rows.begin() + currentQueryIndex_ + batch);
    currentQueryIndex_ += batch;
    const QStringList asked =
        services_.addressBook.matcher().matchRows(taken, wholeFriendList().fetchedObjects());
    // The second argument here is 0, unlike the 2 used for a typed number.
    for (const QString& number : asked)
        services_.session.queryUserIsRegist(number, 0);
}

void MyFriendsViewController::updateUserRegistStatus(const QString& phoneNumber, bool registered) {
    // The session's answers are only recorded in the matcher; the rows change through the store,
    // which reloads the table via the list callbacks.
    services_.addressBook.matcher().recordRegistration(phoneNumber, registered);
}

void MyFriendsViewController::updateFriendshipStatus(const QString& phoneNumber) {
    services_.addressBook.matcher().markFriendship(phoneNumber);
}

// The two lists.

coredata::FetchedResultsController& MyFriendsViewController::friendList() {
    // The first screenful is limited to FirstPageRows rows only when the table exists; without a
    // table the whole list is fetched at once.
    if (!friendList_) {
        // The first screenful is fetched alone so that it draws at once; the whole list follows
        // once that frame is painted.
        friendList_ = makeFriendList(tableView_ ? FirstPageRows : 0);
        // Fewer rows than the limit means the first fetch already holds the whole list, so no
        // second fetch is scheduled.
        friendListPartial_ =
            tableView_ && int(friendList_->fetchedObjects().size()) >= FirstPageRows;
        if (friendListPartial_)
            uikit::runAfterNextPaint(*tableView_, [this] { completeFriendList(); });
    }
    return *friendList_;
}

// Used wherever every friend must be seen, such as matching and searching, so a partial first page
// is completed at once instead of after painting.
coredata::FetchedResultsController& MyFriendsViewController::wholeFriendList() {
    friendList();
    completeFriendList();
    return *friendList_;
}

// The exchange makes the completion run once, whether the paint callback or a caller gets there
// first.
void MyFriendsViewController::completeFriendList() {
    if (!std::exchange(friendListPartial_, false))
        return;
    // Replacing the list destroys the partial one; the new list is then current, so the table
    // reloads with every row.
    friendList_ = makeFriendList(0);
    listChanged(*friendList_);
}

std::unique_ptr<coredata::FetchedResultsController> MyFriendsViewController::makeFriendList(
    int limit) {
    auto list = services_.store.friendList(limit);
    coredata::FetchedResultsController* made = list.get();
    // The callback captures this particular list, so a change in a replaced list is recognised as
    // not current and ignored.
    list->setCallbacks({{}, {}, [this, made] { listChanged(*made); }, {}});
    list->performFetch();
    return list;
}

coredata::FetchedResultsController& MyFriendsViewController::addressBookList() {
    if (!addressBookList_) {
        addressBookList_ = services_.store.addressBookList();
        // Fetched once and kept for the life of the controller.
        addressBookList_->setCallbacks({{}, {}, [this] { listChanged(*addressBookList_); }, {}});
        addressBookList_->performFetch();
    }
    return *addressBookList_;
}

coredata::FetchedResultsController& MyFriendsViewController::currentList() {
    return isShowAB_ ? addressBookList() : friendList();
}

// Only the list on screen redraws; the search hits are found again in it. While the screen is
// not shown (another tab, a screen pushed over it) the table waits: a burst of texts changes
// the friends' rows with every save, and the table is reloaded once, when the screen appears.
void MyFriendsViewController::listChanged(coredata::FetchedResultsController& list) {
    // A change in the list that is not shown is dropped; the other list is read afresh when the
    // segment switches.
    if (&list != &currentList() || !tableView_)
        return;
    if (!isAppearing()) {
        reloadWhenShown_ = true;
        return;
    }
    if (isSearching())
        filterContentForSearchText(searchText_);
    tableView_->reloadData();
}

// Switching segments closes the menu, syncs the control when called from code, and shows the
// chosen list.
void MyFriendsViewController::selectButton(int segment) {
    if (dropDownMenu_)
        dropDownMenu_->close();
    isShowAB_ = segment == AddressBookSegment;
    if (segment_ && segment_->selectedSegmentIndex() != segment)
        segment_->setSelectedSegmentIndex(segment);
    // The friends segment puts the add-friend menu button back on the right; choosing the address
    // book leaves the bar button as it is.
    if (!isShowAB_)
        navigationItem()->setRightBarButtonItem(makeMenuButton());
    // Called for its side effect: the chosen list is made and fetched before the table asks for
    // rows.
    currentList();
    if (isSearching())
        filterContentForSearchText(searchText_);
    if (tableView_)
        tableView_->reloadData();
}

// Unlike currentList, this never creates a list: a list not yet made yields no rows.
coredata::ConstObjectList MyFriendsViewController::shownRows() const {
    if (isSearching())
        return searchArray_;
    const auto* list = isShowAB_ ? addressBookList_.get() : friendList_.get();
    return list ? list->fetchedObjects() : coredata::ConstObjectList{};
}

coredata::ConstObjectPtr MyFriendsViewController::rowAt(const uikit::IndexPath& indexPath) const {
    // Search hits form one flat section, so any other section or an index out of range gives no
    // row.
    if (isSearching())
        return indexPath.section == 0 && indexPath.row >= 0 &&
                       indexPath.row < int(searchArray_.size())
                   ? searchArray_[size_t(indexPath.row)]
                   : nullptr;
    const auto* list = isShowAB_ ? addressBookList_.get() : friendList_.get();
    return list ? list->objectAtIndexPath({indexPath.section, indexPath.row}) : nullptr;
}

bool MyFriendsViewController::isAddressBookRow(const coredata::ConstObjectPtr& row) const {
    return row && row->entityName() == QLatin1String(StoreEntity::AddressBookNumbers);
}

int MyFriendsViewController::numberOfSections(uikit::TableView&) {
    // Search results and the friends list are shown as a single section.
    if (isSearching() || !isShowAB_)
        return 1;
    // An empty list still shows one empty section.
    return std::max(1, int(addressBookList().sections().size()));
}

int MyFriendsViewController::numberOfRowsInSection(uikit::TableView&, int section) {
    if (isSearching())
        return int(searchArray_.size());
    const auto& sections = currentList().sections();
    return section >= 0 && section < int(sections.size())
               ? int(sections[size_t(section)].objects.size())
               : 0;
}

QString MyFriendsViewController::titleForHeaderInSection(uikit::TableView&, int section) {
    if (isSearching() || !isShowAB_)
        return {};
    const auto& sections = addressBookList().sections();
    return section >= 0 && section < int(sections.size()) ? sections[size_t(section)].name
                                                          : QString();
}

QStringList MyFriendsViewController::sectionIndexTitles(uikit::TableView&) {
    QStringList titles;
    // The index strip appears only for the address book outside a search, one title per section.
    if (isShowAB_ && !isSearching())
        for (const auto& section : addressBookList().sections())
            titles << section.name;
    return titles;
}

// Cells.

uikit::TableViewCell* MyFriendsViewController::cellForRow(uikit::TableView& tableView,
                                                          const uikit::IndexPath& indexPath) {
    // Only a new cell gets the background and the tap handlers; a reused cell keeps them and is
    // just filled again below.
    auto* cell = qobject_cast<MyFriendsViewCell*>(tableView.dequeueReusableCell(kCellIdentifier));
    if (cell == nullptr) {
        cell = new MyFriendsViewCell(kCellIdentifier);
        cell->setBackgroundView(new uikit::ImageView(
            uikit::Image::named("city_bluebar_list.png").stretchableImage(2, 0)));
        // The handlers hold the cell through a guarded pointer and look up its index path at tap
        // time, so a reused cell reports the row it now shows.
        QPointer<MyFriendsViewCell> guarded = cell;
        cell->imageView()->addGestureRecognizer(
            new uikit::TapGestureRecognizer([this, guarded](uikit::GestureRecognizer*) {
                if (const auto path =
                        guarded ? tableView_->indexPathForCell(guarded) : std::nullopt)
                    checkUserInfo(*path);
            }));
        cell->contactsStatus()->addAction(uikit::ControlEventTouchUpInside, [this, guarded](
                                                                                uikit::Control*) {
            if (const auto path = guarded ? tableView_->indexPathForCell(guarded) : std::nullopt)
                contactsStatusTapped(*path);
        });
    }
    const coredata::ConstObjectPtr row = rowAt(indexPath);
    // A row that no longer exists gets the cell as it was dequeued.
    if (!row)
        return cell;
    if (isAddressBookRow(row))
        configureAddressBookCell(*cell, row);
    else
        configureFriendCell(*cell, row);
    return cell;
}

void MyFriendsViewController::configureAddressBookCell(MyFriendsViewCell& cell,
                                                       const coredata::ConstObjectPtr& row) {
    cell.setSelectionStyle(uikit::TableViewCell::SelectionStyle::None);
    cell.setAccessoryType(uikit::TableViewCell::Accessory::None);
    cell.imageView()->setUserInteractionEnabled(false);
    cell.contactsStatus()->setHidden(false);
    cell.badgeBtn()->setHidden(true);
    const AddressBookRecord entry = entryOf(row);
    cell.textLabel()->setText(entry.name);
    cell.detailTextLabel()->setText(entry.phoneNumber);
    cell.detailTextLabel()->setTextColor(Qt::gray);
    // A missing or unreadable photo falls back to the default avatar.
    uikit::Image picture = uikit::Image::withContentsOfFile(entry.iconPath, kAvatarPixels);
    cell.imageView()->setImage(picture.isNull() ? uikit::Image::named("friend_icon.png") : picture);
    configureContactsStatus(cell, int(entry.registerStatus));
}

// Every field a reused cell may carry is set again here: accessory, avatar taps, action button,
// badge and picture.
void MyFriendsViewController::configureFriendCell(MyFriendsViewCell& cell,
                                                  const coredata::ConstObjectPtr& row) {
    cell.setSelectionStyle(uikit::TableViewCell::SelectionStyle::Blue);
    cell.setAccessoryType(isSearching() ? uikit::TableViewCell::Accessory::None
                                        : uikit::TableViewCell::Accessory::DisclosureIndicator);
    cell.imageView()->setUserInteractionEnabled(!isSearching());
    cell.contactsStatus()->setHidden(true);
    const ContactRecord contact = contactOf(row);
    const QString number = contact.shownNumber();
    // The contact's phone name is preferred, then the nickname; with neither the number takes the
    // title line and the detail stays empty.
    const QString name = contact.phoneName.isEmpty() ? contact.nickName : contact.phoneName;
    cell.textLabel()->setText(name.isEmpty() ? number : name);
    cell.detailTextLabel()->setText(name.isEmpty() ? QString() : number);
    const int unread = int(contact.unreadCount);
    // The badge string is only set for a positive count, so a reused cell may keep an old number
    // behind a hidden badge.
    cell.badgeBtn()->setHidden(unread <= 0);
    if (unread > 0) {
        cell.setBadgeString(QString::number(unread));
        cell.setNeedsLayout();
    }
    uikit::Image picture;
    // The system account and the stock-news row show a fixed picture and no number.
    if (isSystemAccount(row)) {
        cell.detailTextLabel()->setText(QString());
        picture = uikit::Image::named("mirevalHelper.png");
    } else if (DialogueRows::isStockNews(row)) {
        cell.detailTextLabel()->setText(QString());
        picture = uikit::Image::named("chattings_stockrss.png");
    } else {
        picture = uikit::Image::withContentsOfFile(contact.iconPath, kAvatarPixels);
    }
    cell.imageView()->setImage(picture.isNull() ? uikit::Image::named("friend_icon.png") : picture);
}

void MyFriendsViewController::configureContactsStatus(MyFriendsViewCell& cell, int status) {
    uikit::Button* button = cell.contactsStatus();
    // Not yet asked and not registered both offer an SMS invite; any other status leaves the
    // button as the last row set it.
    switch (status) {
        case AddressBookNotAsked:
        case AddressBookNotRegistered:
            button->setTitle(localized("InviteMUCRoom"));
            button->setTitleColor(Qt::white);
            button->titleLabel()->setFont(uikit::Font::boldSystemFont(12));
            button->setBackgroundImage(uikit::Image::named("contacts_invite_ico.png"));
            button->setObjectName(QStringLiteral("contactsInvite"));
            break;
        case AddressBookFriend:
            button->setTitle(QString());
            button->setBackgroundImage(uikit::Image::named("contacts_gotochat_ico.png"));
            button->setObjectName(QStringLiteral("contactsChat"));
            break;
        case AddressBookRegistered:
            button->setTitle(QString());
            button->setBackgroundImage(uikit::Image::named("contacts_add_ico.png"));
            button->setObjectName(QStringLiteral("contactsAdd"));
            break;
        default:
            break;
    }
}

QString MyFriendsViewController::jidOf(const QString& number) const {
    // A number "123" on server "example" gives "123@example".
    return number + QStringLiteral("@") + services_.session.serverName();
}

// The first non-empty of phone name and nickname, else the number as the contact shows it.
QString MyFriendsViewController::displayName(const coredata::ConstObjectPtr& row) const {
    const ContactRecord contact = contactOf(row);
    for (const QString& name : {contact.phoneName, contact.nickName})
        if (!name.isEmpty())
            return name;
    return contact.shownNumber();
}

// Selecting rows and their buttons.

void MyFriendsViewController::didSelectRow(uikit::TableView& tableView,
                                           const uikit::IndexPath& indexPath) {
    tableView.deselectRow(indexPath, true);
    const coredata::ConstObjectPtr row = rowAt(indexPath);
    if (!row)
        return;
    if (isAddressBookRow(row))
        selectAddressBookRow(row);
    else
        selectFriendRow(row);
}

void MyFriendsViewController::selectAddressBookRow(const coredata::ConstObjectPtr& row) {
    const AddressBookRecord entry = entryOf(row);
    const QString& number = entry.phoneNumber;
    // Tapping one's own number does nothing.
    if (number == services_.session.selfPhoneNumber())
        return;
    const bool searching = isSearching();
    switch (entry.registerStatus) {
        // A registered stranger opens their info, a friend opens a chat during a search and a call
        // to the "/mv" resource otherwise; other statuses return without ending the search.
        case AddressBookRegistered:
            services_.navigator.showFriendInfo(navigation(), jidOf(number), Navigator::Stranger);
            break;
        case AddressBookFriend:
            if (searching) {
                services_.navigator.openChat(navigation(), jidOf(number), entry.name);
            } else {
                services_.navigator.call(jidOf(number) + QStringLiteral("/mv"));
            }
            break;
        default:
            return;
    }
    if (searching)
        endSearch();
}

void MyFriendsViewController::selectFriendRow(const coredata::ConstObjectPtr& row) {
    const bool searching = isSearching();
    if (isSystemAccount(row)) {
        services_.navigator.openSystemDialogue(navigation(), row);
    } else if (DialogueRows::isStockNews(row)) {
        // The stock-news row does nothing from search results and leaves the search open.
        if (searching)
            return;
        services_.navigator.openChat(navigation(), contactOf(row).jid, contactOf(row).phoneName);
    } else {
        services_.navigator.openChat(navigation(), contactOf(row).jid, displayName(row));
    }
    if (searching)
        endSearch();
}

void MyFriendsViewController::checkUserInfo(const uikit::IndexPath& indexPath) {
    // The avatar opens friend info only in the friends list outside a search, and never for the
    // system account or stock news.
    if (isShowAB_ || isSearching())
        return;
    const coredata::ConstObjectPtr row = rowAt(indexPath);
    if (!row || isAddressBookRow(row) || isSystemAccount(row) || DialogueRows::isStockNews(row))
        return;
    services_.navigator.showFriendInfo(navigation(), contactOf(row).jid, Navigator::Friend);
}

void MyFriendsViewController::contactsStatusTapped(const uikit::IndexPath& indexPath) {
    const coredata::ConstObjectPtr row = rowAt(indexPath);
    // A row that is gone or is not an address-book row is ignored.
    if (!isAddressBookRow(row))
        return;
    const AddressBookRecord entry = entryOf(row);
    const QString& number = entry.phoneNumber;
    switch (entry.registerStatus) {
        case AddressBookFriend:
            services_.navigator.openChat(navigation(), jidOf(number), entry.name);
            break;
        case AddressBookRegistered:
            addFriends(row);
            break;
        case AddressBookNotAsked:
        case AddressBookNotRegistered:
            // An invite sends an SMS to the number itself; the menu's SMS invite passes an empty
            // number instead.
            services_.navigator.inviteBySms(number);
            break;
        default:
            break;
    }
}

void MyFriendsViewController::addFriends(const coredata::ConstObjectPtr& row) {
    const AddressBookRecord entry = entryOf(row);
    if (entry.phoneNumber == services_.session.selfPhoneNumber()) {
        showAlert(localized("AlertTitle"), localized("AlertMsg_DialogueWithSelf"));
        return;
    }
    // Kept for the alert callback, which gets only the alert and the pressed index.
    addFriendNumber_ = entry.phoneNumber;
    showAlert(localized("AddFriends"), QStringLiteral("添加%1为好友").arg(entry.name),
              AddFriendAlertTag, {localized("Done")});
}

void MyFriendsViewController::showAlert(const QString& title, const QString& message, int tag,
                                        const QStringList& others) {
    // With extra buttons the alert offers Cancel and reports presses to this screen; without them
    // it shows only Done and reports nothing.
    const bool confirms = !others.isEmpty();
    alert_ = new uikit::AlertView(title, message, confirms ? this : nullptr,
                                  confirms ? localized("Cancel") : localized("Done"), others);
    alert_->setTag(tag);
    alert_->show();
}

void MyFriendsViewController::alertViewClickedButtonAtIndex(uikit::AlertView* alert, int index) {
    // Index 1 is the first extra button, Done, since Cancel comes first.
    if (alert->tag() == AddFriendAlertTag && index == 1)
        services_.session.addAsFriends(addFriendNumber_, 0);
}

// Deleting friends.

bool MyFriendsViewController::canEditRow(uikit::TableView&, const uikit::IndexPath& indexPath) {
    const coredata::ConstObjectPtr row = rowAt(indexPath);
    // Only friend rows can be swiped to delete; address-book rows and missing rows cannot.
    return row && !isAddressBookRow(row);
}

void MyFriendsViewController::commitEditingStyle(uikit::TableView&, uikit::CellEditingStyle style,
                                                 const uikit::IndexPath& indexPath) {
    if (style == uikit::CellEditingStyle::Delete)
        confirmDelete(rowAt(indexPath));
}

void MyFriendsViewController::confirmDelete(const coredata::ConstObjectPtr& row) {
    if (!row || isAddressBookRow(row))
        return;
    // Held until the sheet answers, since the sheet reports only the pressed index.
    pendingDelete_ = row;
    auto* sheet = new uikit::ActionSheet(localized("ActionSheetTitle_Detlet"), this,
                                         localized("Cancel"), localized("Done"));
    sheet->setObjectName(QStringLiteral("deleteFriendSheet"));
    // Shown over the tab bar controller's view when there is one, so the sheet covers the tab bar
    // too.
    uikit::View* shownIn = tabBarController() ? tabBarController()->view() : view();
    sheet->showInView(shownIn);
}

void MyFriendsViewController::actionSheetClickedButtonAtIndex(uikit::ActionSheet*, int index) {
    // The pending row is taken in either case, so a cancelled sheet leaves nothing behind; index 0
    // confirms.
    const coredata::ConstObjectPtr row = std::exchange(pendingDelete_, nullptr);
    if (index != 0 || !row)
        return;
    if (isSearching())
        endSearch();
    deleteFriend(row);
}

void MyFriendsViewController::deleteFriend(const coredata::ConstObjectPtr& row) {
    // The system account and stock news cannot be deleted; a row already deleted in the store is
    // skipped.
    if (row->isDeleted() || isSystemAccount(row) || DialogueRows::isStockNews(row))
        return;
    const ContactRecord contact = contactOf(row);
    // A contact that is not a friend is removed locally without asking the service.
    if (!contact.isFriend) {
        services_.contacts.remove(row);
        return;
    }
    // The row goes when the service confirms the removal.
    const QString& jid = contact.jid;
    // If the client is not connected, the session logs in again; the removal itself is not retried
    // here.
    if (services_.client.RemoveFriend(jid.toUtf8().constData()) == ResultNotConnected)
        services_.session.loginAgain();
}

// Search.

void MyFriendsViewController::searchBarTextDidBeginEditing(uikit::SearchBar& searchBar) {
    searchBar.setShowsCancelButton(true, true);
    // The cancel button carries the chat title because pressing it opens a chat with the typed
    // number.
    searchBar.setCancelButtonTitle(localized("SearchBarTitle_Chat"));
}

void MyFriendsViewController::searchBarTextDidChange(uikit::SearchBar&, const QString& text) {
    // The trimmed text is kept, so the search can be run again when the list changes.
    searchText_ = text.trimmed();
    filterContentForSearchText(searchText_);
    tableView_->reloadData();
}

// The rows of the current list, in its order, whose number or names hold the text (case and
// accents aside; the full number, also where the list masks it).
void MyFriendsViewController::filterContentForSearchText(const QString& searched) {
    // A search in the friends list first completes a partial list, so hits are not limited to the
    // first page.
    if (!searched.isEmpty() && !isShowAB_)
        wholeFriendList();
    searchArray_.clear();
    findSearchHits(searched);
    if (noResultLabel_ != nullptr) {
        // The no-result label shows only for a non-empty search with no hits and is raised above
        // the rows.
        noResultLabel_->setHidden(searched.isEmpty() || !searchArray_.empty());
        noResultLabel_->raise();
    }
}

void MyFriendsViewController::findSearchHits(const QString& searched) {
    if (searched.isEmpty())
        return;
    // Folding decomposes accents, drops the combining marks and folds case, so "Émile" and "emile"
    // both become "emile".
    const auto folded = [](const QString& value) {
        QString plain = value.normalized(QString::NormalizationForm_D);
        plain.removeIf([](QChar c) { return c.category() == QChar::Mark_NonSpacing; });
        return plain.toCaseFolded();
    };
    const QString wanted = folded(searched);
    const bool addressBook = isShowAB_;
    // Hits keep the list's order; the stored phone number is compared, not the number as the row
    // shows it.
    for (const auto& row : currentList().fetchedObjects()) {
        QStringList fields;
        if (addressBook) {
            const AddressBookRecord entry = entryOf(row);
            fields = {entry.phoneNumber, entry.name};
        } else {
            const ContactRecord contact = contactOf(row);
            fields = {contact.phoneNumber, contact.nickName, contact.phoneName};
        }
        if (std::any_of(fields.begin(), fields.end(),
                        [&](const QString& field) { return folded(field).contains(wanted); }))
            searchArray_.push_back(row);
    }
}

// Clears the bar, its cancel button and keyboard, the hits and the no-result label, then reloads
// the whole list.
void MyFriendsViewController::endSearch() {
    searchBar_->setText({});
    searchBar_->setShowsCancelButton(false, true);
    searchBar_->resignFirstResponder();
    searchText_.clear();
    searchArray_.clear();
    noResultLabel_->setHidden(true);
    tableView_->reloadData();
}

// The search bar's button opens the chat with a typed number.
void MyFriendsViewController::searchBarCancelButtonClicked(uikit::SearchBar& searchBar) {
    const QString number = searchBar.text().trimmed();
    // An empty bar just ends the search.
    if (number.isEmpty()) {
        endSearch();
        return;
    }
    // An invalid number or one's own number shows an alert and keeps the search open.
    if (!HandPhoneNumber::checkPhoneNumber(number)) {
        showAlert(localized("AlertTitle"), localized("AlertMsg_ErrorPhoneNumber"));
        return;
    }
    if (number == services_.session.selfPhoneNumber()) {
        showAlert(localized("AlertTitle"), localized("AlertMsg_DialogueWithSelf"));
        return;
    }
    // Looked up before ending the search; a known contact's full number is shown and the chat
    // opens at once.
    const coredata::ConstObjectPtr row = services_.store.contactRowWithNumber(number);
    endSearch();
    if (row) {
        services_.contacts.showFullNumber(row);
        services_.navigator.openChat(navigation(), contactOf(row).jid, displayName(row));
        return;
    }
    // An unknown number is sent to the session with a second argument of 2 once the search has
    // ended.
    services_.session.queryUserIsRegist(number, 2);
}

// The big initial while the address book is dragged.

void MyFriendsViewController::scrollViewWillBeginDragging(uikit::ScrollView&) {
    // Dragging in either list closes an open menu; the initial overlay only shows for the address
    // book outside a search.
    if (dropDownMenu_)
        dropDownMenu_->closeIfOpen();
    if (!isShowAB_ || isSearching())
        return;
    displayTopNameBG_->setHidden(false);
    displayTopName_->setHidden(false);
}

void MyFriendsViewController::scrollViewDidScroll(uikit::ScrollView&) {
    // While the overlay shows, it holds the first character of the name of the topmost visible
    // row, or nothing when that name is empty.
    if (!isShowAB_ || isSearching() || displayTopName_->isHidden())
        return;
    const QList<uikit::TableViewCell*> cells = tableView_->visibleCells();
    if (cells.isEmpty())
        return;
    const auto path = tableView_->indexPathForCell(cells.first());
    const coredata::ConstObjectPtr row = path ? rowAt(*path) : nullptr;
    const QString name = row ? entryOf(row).name : QString();
    displayTopName_->setText(name.isEmpty() ? QString() : name.left(1));
}

void MyFriendsViewController::scrollViewDidEndDragging(uikit::ScrollView&, bool) {
    // The overlay hides at the end of every drag, even while the table keeps scrolling.
    displayTopNameBG_->setHidden(true);
    displayTopName_->setHidden(true);
}
