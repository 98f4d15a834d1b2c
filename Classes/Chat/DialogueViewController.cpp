/*
 * Keeps the recent-conversation rows in memory in rows_ and shows either them or the search
 * results in searchRows_ through the table callbacks, depending on whether a search text is set.
 * viewDidLoad reads the rows, only the first ones when a first-frame wait is set, with
 * completeRows reading the rest later. A store-save observer and the public update methods change
 * rows_ and call reload, which refilters and asks redraw_ for a redraw. Each method that edits
 * rows_ calls completeRows first so that it never edits a partial list. Selection, swipe deletion
 * with a confirmation sheet and the search bar's button reach other screens, the store and the
 * server through navigator_, writer_, client_ and session_.
 */
#include "Classes/Chat/DialogueViewController.h"

#include <algorithm>
#include <optional>

#include "Classes/Navigation/FirstFrameWait.h"
#include "Classes/Navigation/Navigator.h"
#include "Classes/Navigation/SessionLink.h"
#include "Classes/Store/ContactRecord.h"
#include "Classes/Store/ConversationListWriter.h"
#include "Classes/Store/RoomRecord.h"
#include "Classes/Store/RosterWriter.h"
#include "Classes/Support/HandPhoneNumber.h"
#include "Classes/Support/SystemAccount.h"
#include "Classes/Widgets/NetworkTitleView.h"
#include "Classes/Chat/Cells/DialogueCell.h"
#include "Classes/Chat/DialogueRows.h"
#include "core/ClientResult.h"
#include "core/IXmppClient.h"
#include "platform/coredata/ManagedObjectContext.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/uikit/AlertView.h"
#include "platform/uikit/BarButtonItem.h"
#include "platform/uikit/Button.h"
#include "platform/uikit/Image.h"
#include "platform/uikit/ImageView.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/NavigationBar.h"
#include "platform/uikit/NavigationController.h"
#include "platform/uikit/NavigationItem.h"
#include "platform/uikit/SearchBar.h"
#include "platform/uikit/TabBarController.h"
#include "platform/uikit/TableView.h"

namespace {

// Rows read before the first frame: two screenfuls and more.
constexpr int kFirstRowsRead = 16;
// Room for the name of a joined topic room.
constexpr int kTopicRoomNameLength = 20;

// One reuse identifier for both dequeuing and creating cells in cellForRow, so both always use the
// same string.
const QString kCellIdentifier = QStringLiteral("DialogList");

bool isRoom(const coredata::ConstObjectPtr& row) {
    return DialogueRows::isRoom(row);
}

// The titles of the topic rooms, by roomType 1 to 5.
constexpr const char* kTopicRoomTitles[] = {"CampusChatRoom", "ConstellaionChatRoom",
                                            "MovieChatRoom", "MusicChatRoom", "StockChatRoom"};

// The name the stock-news account's row carries.
const QString kStockNewsName = QStringLiteral("股票推送");

}  // namespace

DialogueViewController::DialogueViewController(StoreQueries store, ConversationListWriter& writer,
                                               IXmppClient& client, SessionLink& session,
                                               Navigator& navigator, QObject* parent)
    : uikit::ViewController(parent),
      store_(store),
      writer_(writer),
      client_(client),
      session_(session),
      navigator_(navigator),
      redraw_([this] {
          // A redraw can be asked for before loadView has built the table; the check makes that
          // call do nothing.
          if (tableView_)
              tableView_->reloadData();
      }) {
    setTitle(QStringLiteral("Mireval"));
}

// Removes the save observer that viewDidLoad registered with this as owner; its callback captures
// this directly, so it must not run after the list is gone.
DialogueViewController::~DialogueViewController() {
    foundation::NotificationCenter::defaultCenter().removeObserversOf(this);
}

void DialogueViewController::loadView() {
    // A fixed starting frame; the table's autoresizing mask lets it follow the view once the real
    // size is applied.
    auto* view = new uikit::View(QRectF(0, 0, 320, 460));
    tableView_ = new uikit::TableView(view->bounds(), uikit::TableView::Style::Plain, view);
    tableView_->setAutoresizingMask(uikit::AutoresizingFlexibleWidth |
                                    uikit::AutoresizingFlexibleHeight);
    // Drawn at its own size from the top, premultiplied: a screen-sized picture scaled or
    // converted on every frame of a scroll costs more than the rows.
    auto* backdrop = new uikit::ImageView(uikit::Image::named("bg.png").premultiplied());
    backdrop->setContentMode(uikit::ContentMode::Top);
    tableView_->setBackgroundView(backdrop);
    tableView_->setSeparatorsShown(false);
    tableView_->setRowHeight(DialogueCell::kHeight);
    tableView_->setDataSource(this);
    tableView_->setDelegate(this);
    searchBar_ = new uikit::SearchBar(QRectF(0, 0, view->bounds().width(), 40));
    searchBar_->setPlaceholder(foundation::localized("SearchControllerAlert"));
    searchBar_->setDelegate(this);
    tableView_->setTableHeaderView(searchBar_);
    // Sits 20 points below the 40-point search bar header, as a child of the table so it scrolls
    // with it; applySearch shows it only for a search that finds nothing.
    noResultLabel_ = new uikit::Label(QRectF(0, 40 + 20, view->bounds().width(), 30), tableView_);
    noResultLabel_->setTextAlignment(uikit::TextAlignment::Center);
    noResultLabel_->setBackgroundColor(Qt::transparent);
    noResultLabel_->setTextColor(Qt::darkGray);
    noResultLabel_->setText(foundation::localized("SearchNoResult"));
    noResultLabel_->setHidden(true);
    setView(view);
    // nameLabel_ and statusLabel_ exist only after this runs, which is why setOwnName and
    // setNetworkStatusText load the view first.
    buildTitleView();
}

void DialogueViewController::buildTitleView() {
    // The conversation list gives its name line three points more than other screens do.
    auto* titleView = new NetworkTitleView(QString(), QColor::fromRgbF(0.588, 0.588, 0.588));
    // The name label takes 0 to 25 and the status label 26 to 44, both 160 wide, stacked in the
    // title view.
    nameLabel_ = titleView->titleLabel();
    nameLabel_->setFrame(QRectF(0, 0, 160, 25));
    statusLabel_ = titleView->statusLabel();
    statusLabel_->setFrame(QRectF(0, 26, 160, 18));
    navigationItem()->setTitleView(titleView);
    auto* roomButton = new uikit::Button(QRectF(0, 0, 50, 30));
    roomButton->setObjectName(QStringLiteral("createRoomButton"));
    roomButton->setImage(uikit::Image::named("mireval_groupchat_btn_normal.png"));
    roomButton->setImage(uikit::Image::named("mireval_groupchat_btn_press.png"),
                         uikit::ControlStateHighlighted);
    roomButton->addAction(uikit::ControlEventTouchUpInside,
                          [this](uikit::Control*) { navigator_.createRoom(); });
    navigationItem()->setRightBarButtonItem(new uikit::BarButtonItem(roomButton, navigationItem()));
}

void DialogueViewController::viewWillAppear(bool) {
    // The dark bar carries the title's white name and grey status (the view may be loaded
    // before the list is put in its navigation).
    if (auto* navigation = navigationController())
        navigation->navigationBar()->setBarStyle(uikit::NavigationBar::BarStyle::Black);
}

void DialogueViewController::viewDidLoad() {
    // Runs before the rows are read, so the stock-news account is kept before the list is built.
    addStockHelper();
    // A long list paints its first frame from the rows it shows first.
    std::optional<coredata::ConstObjectList> first;
    // loadFirst is tried only when a first-frame wait is set; otherwise, or when it gives nothing,
    // every row is read at once.
    if (firstFrame_)
        first = DialogueRows::loadFirst(store_, kFirstRowsRead);
    if (first) {
        rows_ = std::move(*first);
        // Marks the list as incomplete until completeRows reads every row and clears the flag.
        rowsPartial_ = true;
        // The QPointer turns the deferred call into a no-op when the list is destroyed before the
        // first frame.
        firstFrame_->afterFirstFrame([list = QPointer<DialogueViewController>(this)] {
            if (list)
                list->completeRows();
        });
    } else {
        rows_ = DialogueRows::load(store_);
    }
    // Writers change the rows' objects in place; a room written without telling the list
    // (an invitation, the server's room list) joins it here.
    foundation::NotificationCenter::defaultCenter().addObserver(
        coredata::ManagedObjectContext::DidSaveNotification, nullptr,
        [this](const foundation::Notification& note) {
            // The inserted rooms are compared with the whole list, so any unread rows are read
            // first.
            completeRows();
            for (const QVariant& inserted :
                 note.userInfo.value(coredata::ManagedObjectContext::InsertedObjectsKey).toList()) {
                const auto object = inserted.value<coredata::ConstObjectPtr>();
                // Only rooms not already listed are added, so a room an update method has placed
                // already does not appear twice; inserted objects that are not rooms are not added
                // here.
                if (object && isRoom(object) &&
                    std::find(rows_.begin(), rows_.end(), object) == rows_.end())
                    DialogueRows::addToRecent(rows_, object);
            }
            // Runs even when nothing was inserted, because a save can change the values of listed
            // rows in place.
            reload();
        },
        this);
    reload();
}

void DialogueViewController::addStockHelper() {
    const QString number = HandPhoneNumber::stockNewsNumber();
    const QString domain = session_.serverName();
    // Keeping the account needs both the stock-news number and the server's domain; with either
    // one empty, nothing is written.
    if (number.isEmpty() || domain.isEmpty())
        return;
    writer_.keepStockNewsAccount(number, domain, kStockNewsName);
}

void DialogueViewController::viewDidAppear(bool) {
    // A direct redraw each time the list appears, not one held by redraw_, so cells are configured
    // again with the current time.
    if (tableView_)
        tableView_->reloadData();
}

void DialogueViewController::reload() {
    // Goes through applySearch so that the search results are filtered again from rows_ and the
    // redraw stays held to one per frame.
    applySearch();
}

void DialogueViewController::completeRows() {
    // After the first full read the flag stays false, so later calls return at once.
    if (!rowsPartial_)
        return;
    rowsPartial_ = false;
    // The full read replaces the partial rows, so any change made to rows_ while they were partial
    // would be dropped; this is why every editing method calls completeRows first.
    rows_ = DialogueRows::load(store_);
    // At once: a caller may next change the table row by row.
    if (tableView_)
        tableView_->reloadData();
}

const coredata::ConstObjectList& DialogueViewController::rows() {
    // Not const, because reading every row can complete the list.
    completeRows();
    return rows_;
}

void DialogueViewController::addObjectToRecentContacts(const coredata::ConstObjectPtr& row) {
    completeRows();
    // Unlike the other update methods this one asks for no redraw.
    if (row)
        DialogueRows::addToRecent(rows_, row);
}

void DialogueViewController::updateTableWithMessage(const coredata::ConstObjectPtr& contact) {
    completeRows();
    if (!contact)
        return;
    // Replaced in place or added; reload then refilters and redraws.
    DialogueRows::replaceOrAddContact(rows_, contact);
    reload();
}

void DialogueViewController::updateTableWithMUCRoom(const coredata::ConstObjectPtr& room) {
    completeRows();
    if (!room)
        return;
    DialogueRows::addToRecent(rows_, room);
    reload();
}

void DialogueViewController::inSertTopicRoom(const coredata::ConstObjectPtr& room) {
    completeRows();
    if (!room)
        return;
    DialogueRows::insertTopicRoom(rows_, room);
    reload();
}

void DialogueViewController::removeRecentContact(const coredata::ConstObjectPtr& contact) {
    completeRows();
    // std::erase removes every copy of the pointer; a contact that is not listed changes nothing
    // except the redraw.
    std::erase(rows_, contact);
    std::erase(searchRows_, contact);
    reload();
}

void DialogueViewController::applySearch() {
    // Filtering needs every row, so the list is completed only when there is a search text; with
    // no text, searchRows_ is emptied and shownRows falls back to rows_.
    if (!searchText_.isEmpty())
        completeRows();
    searchRows_ = searchText_.isEmpty() ? coredata::ConstObjectList{}
                                        : DialogueRows::filtered(rows_, searchText_);
    if (!tableView_)
        return;
    // A backlog changes the rows thousands of times without a search: the hidden line is left
    // as it is then.
    const bool noResult = !searchText_.isEmpty() && searchRows_.empty();
    // The label is touched only when its state is wrong: it is hidden while a search finds
    // nothing, or shown while one finds something. For example, hidden with noResult true becomes
    // shown; hidden with noResult false is left alone.
    if (noResultLabel_->isHidden() == noResult)
        noResultLabel_->setHidden(!noResult);
    // Brings the label above the cells that the table may have added after it.
    if (noResult)
        noResultLabel_->raise();
    scheduleRedraw();
}

// A message reaches the list twice (the writer's hand-over and its commit), and a backlog brings
// thousands in a row, read in turns of a few milliseconds: the rows are current at once, the
// table is drawn again on the next turn of the event loop, yet not more often than once a frame.
void DialogueViewController::scheduleRedraw() {
    redraw_.ask();
}

void DialogueViewController::setOwnName(const QString& name) {
    // Loads the view if needed, which creates nameLabel_ through buildTitleView; before that the
    // pointer is null.
    view();
    nameLabel_->setText(name);
}

void DialogueViewController::setNetworkStatusText(const QString& text) {
    view();
    statusLabel_->setText(text);
}

const coredata::ConstObjectList& DialogueViewController::shownRows() const {
    // While a search text is set, the table indexes refer to searchRows_, not to rows_.
    return searchText_.isEmpty() ? rows_ : searchRows_;
}

int DialogueViewController::numberOfRowsInSection(uikit::TableView&, int) {
    return int(shownRows().size());
}

uikit::TableViewCell* DialogueViewController::cellForRow(uikit::TableView& tableView,
                                                         const uikit::IndexPath& indexPath) {
    auto* cell = static_cast<DialogueCell*>(tableView.dequeueReusableCell(kCellIdentifier));
    // Creates a cell when the table has none to reuse.
    if (!cell)
        cell = new DialogueCell(kCellIdentifier);
    const auto& rows = shownRows();
    // An index past the shown rows returns the cell unconfigured.
    if (indexPath.row < int(rows.size())) {
        const coredata::ConstObjectPtr row = rows[size_t(indexPath.row)];
        cell->configure(row, foundation::Clock::now());
        // The row is captured by value, so a tap acts on the row this cell showed when it was
        // configured, even if the list has changed since.
        cell->setPictureTapped([this, row] { showPictureOf(row); });
    }
    return cell;
}

void DialogueViewController::showPictureOf(const coredata::ConstObjectPtr& row) {
    // Rooms, deleted rows and the system and stock-news accounts open no friend-info screen, so a
    // tap on their picture does nothing.
    if (isRoom(row) || row->isDeleted() || DialogueRows::isSystemAccount(row) ||
        DialogueRows::isStockNews(row))
        return;
    const ContactRecord contact = ContactRecord::of(*row);
    navigator_.showFriendInfo(navigationController(), contact.jid,
                              contact.isFriend ? Navigator::Friend : Navigator::Stranger);
}

double DialogueViewController::heightForRow(uikit::TableView&, const uikit::IndexPath&) {
    return DialogueCell::kHeight;
}

void DialogueViewController::didSelectRow(uikit::TableView& tableView,
                                          const uikit::IndexPath& indexPath) {
    tableView.deselectRow(indexPath, true);
    const auto& rows = shownRows();
    if (indexPath.row >= int(rows.size()))
        return;
    const coredata::ConstObjectPtr row = rows[size_t(indexPath.row)];
    // The row is read before the search ends, because endSearch clears searchText_ and so changes
    // what shownRows returns.
    if (!searchText_.isEmpty())
        endSearch();
    if (row->isDeleted())
        return;
    if (!isRoom(row)) {
        openContact(row);
    } else if (const RoomRecord room = RoomRecord::of(*row); room.kind == RoomKindFriends) {
        navigator_.openRoom(navigationController(), room.jid,
                            Navigator::roomTitle(room.name, int(room.memberTotal)));
    } else {
        openTopicRoom(row);
    }
}

void DialogueViewController::openTopicRoom(const coredata::ConstObjectPtr& room) {
    const int type = int(RoomRecord::of(*room).kind);
    // Kinds 1 to 5 map to kTopicRoomTitles[0] to [4]; for example, kind 3 uses the third title.
    // Any other kind opens nothing.
    if (type < 1 || type > int(std::size(kTopicRoomTitles)))
        return;
    const QString title = foundation::localized(kTopicRoomTitles[type - 1]);
    const QString joined = joinTopicRoom(title);
    // The joined name is stored on the room before the screen opens, including an empty name from
    // a failed join.
    writer_.setTopicRoomJid(room, joined);
    Navigator::CityRoom opened{QString(), title};
    opened.roomJid = joined;
    navigator_.openCityRoom(navigationController(), opened);
}

QString DialogueViewController::joinTopicRoom(const QString& title) {
    // A zeroed buffer that the client writes the joined name into; passing sizeof room limits that
    // write to kTopicRoomNameLength bytes.
    char room[kTopicRoomNameLength] = {};
    client_.JoinRegionRoom(nullptr, title.toUtf8().constData(), room, sizeof room);
    // qstrnlen stops at the first NUL or at the buffer's end, so a 20-byte name with no terminator
    // is still read within bounds, and a buffer left untouched gives an empty name.
    const QString name = QString::fromUtf8(room, int(qstrnlen(room, sizeof room)));
    session_.roomJoinedHere(name);
    return name;
}

void DialogueViewController::openContact(const coredata::ConstObjectPtr& contact) {
    // The system account's row is known by its address here, as its conversation is stored.
    if (ContactRecord::of(*contact).jid == QLatin1String(SystemAccountNumber))
        navigator_.openSystemDialogue(navigationController(), contact);
    else
        navigator_.openChat(navigationController(), ContactRecord::of(*contact).jid,
                            DialogueCell::displayName(contact));
}

bool DialogueViewController::canEditRow(uikit::TableView&, const uikit::IndexPath& indexPath) {
    // Swipe editing is offered only in section 0 and only while some row is shown.
    return indexPath.section == 0 && !shownRows().empty();
}

void DialogueViewController::commitEditingStyle(uikit::TableView&, uikit::CellEditingStyle style,
                                                const uikit::IndexPath& indexPath) {
    const auto& rows = shownRows();
    // Only a delete request for a row in range opens the confirmation.
    if (style != uikit::CellEditingStyle::Delete || indexPath.row >= int(rows.size()))
        return;
    const bool room = isRoom(rows[size_t(indexPath.row)]);
    deleteSheet_ = new uikit::ActionSheet(
        foundation::localized(room ? "ActionSheetTitle_MUCRoom" : "ActionSheetTitle_RemoveSession"),
        this, foundation::localized("Cancel"), foundation::localized("Done"));
    // The tag keeps the shown index, which deleteRow looks up again in shownRows when the delete
    // is confirmed.
    deleteSheet_->setTag(indexPath.row);
    uikit::View* host = view();
    // The sheet is hosted by the tab bar controller's view when there is one, so it covers the tab
    // bar; otherwise it is hosted by the topmost ancestor view.
    if (tabBarController())
        host = tabBarController()->view();
    else
        while (host->superview())
            host = host->superview();
    deleteSheet_->showInView(host);
}

void DialogueViewController::actionSheetClickedButtonAtIndex(uikit::ActionSheet* sheet, int index) {
    // Only the destructive button of the current sheet deletes; deleteSheet_ becomes null once its
    // sheet is destroyed, so an older sheet does not match.
    if (sheet == deleteSheet_ && index == sheet->destructiveButtonIndex())
        deleteRow(sheet->tag());
}

void DialogueViewController::deleteRow(int index) {
    completeRows();
    const auto& rows = shownRows();
    // The index refers to shownRows, so it counts in the search results while a search is open.
    if (index < 0 || index >= int(rows.size()))
        return;
    const coredata::ConstObjectPtr row = rows[size_t(index)];
    const bool searching = !searchText_.isEmpty();
    if (searching)
        endSearch();
    // The search ends before this check, so a tap on a protected account still closes the search.
    if (row->isDeleted() || DialogueRows::isSystemAccount(row) || DialogueRows::isStockNews(row))
        return;
    // The row is looked up again by pointer in rows_, because its position there differs from its
    // search index.
    const auto place = std::find(rows_.begin(), rows_.end(), row);
    if (place == rows_.end())
        return;
    // The list index is taken before the erase, for the row animation below.
    const int listIndex = int(place - rows_.begin());
    rows_.erase(place);
    removeFromStore(row);
    // After a search the table still shows the search rows, so a row-level delete would not match
    // them; the redraw that endSearch asked for shows the list instead.
    if (searching || !tableView_)
        return;
    tableView_->deleteRows({uikit::IndexPath{0, listIndex}}, uikit::TableView::RowAnimation::Left);
}

void DialogueViewController::removeFromStore(const coredata::ConstObjectPtr& row) {
    // A room is left on the server first; a not-connected result makes the session log in again,
    // and the conversation is removed from the store either way.
    if (isRoom(row) &&
        client_.LeaveRoom(RoomRecord::of(*row).jid.toUtf8().constData()) == ResultNotConnected)
        session_.loginAgain();
    writer_.removeConversation(row);
}

void DialogueViewController::searchBarTextDidBeginEditing(uikit::SearchBar& searchBar) {
    // The cancel button is shown, animated, and retitled as a chat action for
    // searchBarCancelButtonClicked.
    searchBar.setShowsCancelButton(true, true);
    searchBar.setCancelButtonTitle(foundation::localized("SearchBarTitle_Chat"));
}

void DialogueViewController::searchBarTextDidChange(uikit::SearchBar&, const QString& text) {
    searchText_ = text;
    applySearch();
}

// The search bar's button, titled for chatting, starts a chat with the typed number.
void DialogueViewController::searchBarCancelButtonClicked(uikit::SearchBar& searchBar) {
    // With nothing typed, the button only ends the search.
    const QString number = searchBar.text().trimmed();
    if (!number.isEmpty()) {
        // On a rejected number the search stays open with its text, so the number can be
        // corrected.
        if (!acceptsNumber(number))
            return;
        startChatWithNumber(number);
    }
    endSearch();
}

void DialogueViewController::endSearch() {
    searchBar_->setText({});
    searchBar_->setShowsCancelButton(false, true);
    searchBar_->resignFirstResponder();
    // Clearing the text before applySearch makes shownRows return rows_ again.
    searchText_.clear();
    applySearch();
}

bool DialogueViewController::acceptsNumber(const QString& number) {
    QString message;
    // A number that fails the format check gets the format alert; only a valid number is compared
    // with the user's own.
    if (!HandPhoneNumber::checkPhoneNumber(number))
        message = foundation::localized("AlertMsg_ErrorPhoneNumber");
    else if (number == session_.selfPhoneNumber())
        message = QStringLiteral("和自己聊天就不需要通过我们了吧!");
    if (message.isEmpty())
        return true;
    auto* alert = new uikit::AlertView(foundation::localized("AlertTitle"), message, nullptr,
                                       foundation::localized("Done"));
    alert->show();
    return false;
}

void DialogueViewController::startChatWithNumber(const QString& number) {
    // A number already in the store opens its chat at once; otherwise the session asks whether it
    // is registered, marked as coming from the search bar.
    if (const coredata::ConstObjectPtr contact = store_.contactRowWithNumber(number)) {
        openContact(contact);
        return;
    }
    session_.queryUserIsRegist(number, RosterWriter::SearchBar);
}
