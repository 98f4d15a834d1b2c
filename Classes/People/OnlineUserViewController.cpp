/*
 * Drives the online-users screen. viewDidLoad subscribes to the search and profile notifications
 * and sends the first page. checkOnlineUser takes each current answer, updates the total and hands
 * the page to PeoplePages, whose callback pageMerged reloads the table and asks for avatars.
 * Scrolling to the bottom requests the next page, with isQuerying_, needReload_ and count_
 * deciding whether another may go out. The search button toggles the settings panel, and closing
 * it restarts the search with the panel's text. ProfileLookups reports each answered row to
 * showAvatar.
 */
#include "Classes/People/OnlineUserViewController.h"

#include "Classes/Bridges/NotificationNames.h"
#include "Classes/Bridges/UserInfoRecvHandler.h"
#include "Classes/People/OnlineUserCell.h"
#include "Classes/People/PeopleSearch.h"
#include "Classes/People/QueryOnlineSettingView.h"
#include "Classes/Navigation/Navigator.h"
#include "Classes/Navigation/SessionLink.h"
#include "Classes/Support/HandPhoneNumber.h"
#include "Classes/Widgets/NetworkTitleView.h"
#include "core/IXmppClient.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/uikit/ActivityIndicatorView.h"
#include "platform/uikit/Animation.h"
#include "platform/uikit/BarButtonItem.h"
#include "platform/uikit/Button.h"
#include "platform/uikit/Font.h"
#include "platform/uikit/Image.h"
#include "platform/uikit/ImageView.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/NavigationBar.h"
#include "platform/uikit/NavigationController.h"
#include "platform/uikit/NavigationItem.h"
#include "platform/uikit/TableView.h"

namespace {

using foundation::localized;

// The connection state under the title, white as the title to read on the blue bar.
const QColor kStatusColor(Qt::white);

// Every row shares this one identifier, so all dequeued cells are OnlineUserCell.
const QString kCellIdentifier = QStringLiteral("Cell");
// Within this many points of the end the list counts as scrolled to its bottom.
constexpr double kBottomSlack = 2;

}  // namespace

// services_ is declared first, so it is built before pages_, searches_ and lookups_ take its
// store, client and session; pages_ and lookups_ keep callbacks into this object.
OnlineUserViewController::OnlineUserViewController(OnlineUserServices services, QObject* parent)
    : uikit::ViewController(parent),
      services_(std::move(services)),
      pages_(services_.store, [this] { pageMerged(); }),
      searches_(services_.client, services_.session),
      lookups_(services_.client, services_.session, [this] { loadInfoForOnscreenRows(); }) {}

OnlineUserViewController::~OnlineUserViewController() {
    // viewDidLoad registered its observers with this as owner; removing them keeps notices from
    // reaching a destroyed controller.
    foundation::NotificationCenter::defaultCenter().removeObserversOf(this);
}

void OnlineUserViewController::loadView() {
    // A fixed 320×416 starting frame; the autoresizing mask lets the table follow the root's real
    // size.
    auto* root = new uikit::View(QRectF(0, 0, 320, 416));
    tableView_ = new uikit::TableView(QRectF(0, 0, 320, 416), uikit::TableView::Style::Plain, root);
    tableView_->setObjectName(QStringLiteral("onlineUserTable"));
    // The list fills what the navigation leaves it: all below the bar, the tab bar hidden.
    tableView_->setAutoresizingMask(uikit::AutoresizingFlexibleWidth |
                                    uikit::AutoresizingFlexibleHeight);
    tableView_->setSeparatorsShown(false);
    tableView_->setBackgroundView(new uikit::ImageView(uikit::Image::named("bg.png")));
    // Matches heightForRow and OnlineUserCell::Height, all 62.
    tableView_->setRowHeight(RowHeight);
    tableView_->setDataSource(this);
    tableView_->setDelegate(this);
    setView(root);

    // Kept by the screen's view until the screen shows: then it sits on the navigation bar.
    loadingIndicator_ =
        new uikit::ActivityIndicatorView(uikit::ActivityIndicatorViewStyle::White, root);
    loadingIndicator_->setObjectName(QStringLiteral("onlineUserLoading"));
    loadingIndicator_->setFrame(QRectF(206, 11, 20, 20));
    // Animating from the start because viewDidLoad sends the first search; viewDidAppear shows it
    // only while it still animates.
    loadingIndicator_->startAnimating();

    const uikit::Image normal = uikit::Image::named("downdropmenu_btn_nomal.png");
    searchButton_ = new uikit::Button(QRectF(QPointF(0, 0), normal.size()));
    searchButton_->setObjectName(QStringLiteral("onlineUserSearch"));
    searchButton_->setBackgroundImage(normal);
    searchButton_->setBackgroundImage(uikit::Image::named("downdropmenu_btn_press.png"),
                                      uikit::ControlStateHighlighted);
    searchButton_->setTitle(localized("Search"));
    searchButton_->titleLabel()->setFont(uikit::Font::systemFont(12));
    searchButton_->addAction(uikit::ControlEventTouchUpInside,
                             [this](uikit::Control*) { querySetting(); });
    // Each touch calls querySetting, which tells opening from closing by the button's title.
    navigationItem()->setRightBarButtonItem(new uikit::BarButtonItem(searchButton_));
}

void OnlineUserViewController::viewDidLoad() {
    navigationItem()->setBackBarButtonItem(new uikit::BarButtonItem(
        localized("BackBarButtonTitle"), uikit::BarButtonItem::Style::Plain));
    auto* titleView = new NetworkTitleView(localized("QueryFriends"), kStatusColor);
    currentNetWorkStatus_ = titleView->statusLabel();
    currentNetWorkStatus_->setObjectName(QStringLiteral("onlineUserNetworkStatus"));
    currentNetWorkStatus_->setText(networkStatusText_);
    navigationItem()->setTitleView(titleView);

    auto& center = foundation::NotificationCenter::defaultCenter();
    // Cleared first so a repeated viewDidLoad does not register each observer twice.
    center.removeObserversOf(this);
    center.addObserver(
        OnlineUserNotification, nullptr,
        [this](const foundation::Notification& notice) { checkOnlineUser(notice); }, this);
    center.addObserver(
        UpdateRosterInfoNotification, nullptr,
        [this](const foundation::Notification& notice) { userInfoNotification(notice); }, this);
    // The answer arrives as OnlineUserNotification and is handled by checkOnlineUser.
    searchAnew();
}

void OnlineUserViewController::viewDidAppear(bool) {
    uikit::NavigationBar* bar =
        navigationController() ? navigationController()->navigationBar() : nullptr;
    if (bar && loadingIndicator_) {
        loadingIndicator_->setParent(bar);
        loadingIndicator_->setFrame(QRectF(206, 11, 20, 20));
        // Visible only while a search is on its way; an answer that came before the screen
        // appeared has already stopped it.
        loadingIndicator_->setHidden(!loadingIndicator_->isAnimating());
        loadingIndicator_->raise();
    }
    // Rows from a page merged before the screen appeared may already be showing.
    loadInfoForOnscreenRows();
}

void OnlineUserViewController::viewWillDisappear(bool) {
    if (loadingIndicator_) {
        // Stopped and taken back from the bar so it does not linger over the next screen; the next
        // viewDidAppear keeps it hidden unless a new search restarts it.
        loadingIndicator_->stopAnimating();
        loadingIndicator_->setParent(view());
    }
}

void OnlineUserViewController::setNetworkStatusText(const QString& text) {
    // Kept so viewDidLoad can show a text set before the title view exists.
    networkStatusText_ = text;
    if (currentNetWorkStatus_)
        currentNetWorkStatus_->setText(text);
}

QString OnlineUserViewController::networkStatusText() const {
    return networkStatusText_;
}

bool OnlineUserViewController::search(int start, int size) {
    PeopleSearch search;
    search.startIndex = start;
    search.pageSize = size;
    // Always a text search over everyone, using the panel's last text (empty until the panel is
    // first closed).
    search.everyone = true;
    search.textSearch = true;
    search.text = queryNumber_;
    return searches_.send(search);
}

void OnlineUserViewController::searchAnew() {
    // Makes the next current answer restart the pages, and blocks scroll paging until that answer
    // comes.
    needReload_ = true;
    // Searches already sent are passed over, so answerIsCurrent rejects their answers.
    searches_.passOverThoseOnTheirWay();
    search(0, FirstPageSize);
}

void OnlineUserViewController::querySetting() {
    // Any title but "Done" means the panel is closed, so this touch opens it.
    if (searchButton_->currentTitle() != localized("Done")) {
        searchButton_->setTitle(localized("Done"));
        if (!querySettingView_) {
            // Created once just above the view's top edge (y = −184), then reused.
            querySettingView_ =
                new QueryOnlineSettingView(QRectF(0, -PanelHeight, 320, PanelHeight), view());
        }
        querySettingView_->show();
        querySettingView_->raise();
        uikit::Animation::animate(
            0.4, [this] { querySettingView_->setCenter(QPointF(160, PanelHeight / 2)); });
        tableView_->setContentOffset(QPointF(0, -PanelHeight));
        return;
    }
    searchButton_->setTitle(localized("Search"));
    uikit::Animation::animate(
        0.4, [this] { querySettingView_->setCenter(QPointF(160, -PanelHeight / 2)); });
    tableView_->setContentOffset(QPointF(0, 0));
    queryNumber_ = querySettingView_->queryText(queryNumber_);
    // Merges still queued for the old search are dropped so their pages cannot land in the new
    // list.
    pages_.dropPendingMerges();
    if (loadingIndicator_)
        loadingIndicator_->startAnimating();
    searchAnew();
}

void OnlineUserViewController::scrollViewDidScroll(uikit::ScrollView& scrollView) {
    // No paging while a page is on its way, once count_ users are received, or before the first
    // answer of a new search; with count_ at 0, received() >= 0 always blocks.
    if (isQuerying_ || pages_.received() >= count_ || needReload_)
        return;
    // With 10 rows (620 points) in a 416-point frame, bottom is 204: an offset of 203 requests a
    // page (1 ≤ 2), while 200 does not. bottom > 0 requires a list taller than the view.
    const double bottom = scrollView.contentSize().height() - scrollView.frame().height();
    const double y = scrollView.contentOffset().y();
    if (y <= bottom && bottom - y <= kBottomSlack && bottom > 0) {
        // A refused search (not connected) leaves the list free to ask again.
        if (search(pages_.received(), NextPageSize)) {
            isQuerying_ = true;
            if (loadingIndicator_)
                loadingIndicator_->startAnimating();
        }
    }
}

void OnlineUserViewController::scrollViewDidEndDragging(uikit::ScrollView&, bool willDecelerate) {
    if (!willDecelerate)
        loadInfoForOnscreenRows();
}

void OnlineUserViewController::scrollViewDidEndDecelerating(uikit::ScrollView&) {
    loadInfoForOnscreenRows();
}

void OnlineUserViewController::checkOnlineUser(const foundation::Notification& notice) {
    // Answers to searches passed over by searchAnew are ignored.
    if (!searches_.answerIsCurrent())
        return;
    const QVariantMap& info = notice.userInfo;
    // A zero or missing total keeps the previous count_.
    if (const int total = info.value(NoteKey::UserTotle).toInt(); total > 0)
        count_ = total;
    if (needReload_)
        pages_.restart();
    isQuerying_ = false;
    // When addPage returns false the table is reloaded at once; otherwise the reload comes through
    // pageMerged.
    if (!pages_.addPage(info.value(NoteKey::UserInfo).toList()) && tableView_)
        tableView_->reloadData();
    // Cleared only once the page is in, so scroll paging resumes on the new list.
    needReload_ = false;
    if (loadingIndicator_)
        loadingIndicator_->stopAnimating();
}

void OnlineUserViewController::pageMerged() {
    if (tableView_)
        tableView_->reloadData();
    loadInfoForOnscreenRows();
}

uikit::TableViewCell* OnlineUserViewController::cellForRow(uikit::TableView& tableView,
                                                           const uikit::IndexPath& indexPath) {
    // The cast gives null for a cell of another class, which is then replaced by a new cell.
    auto* cell = qobject_cast<OnlineUserCell*>(tableView.dequeueReusableCell(kCellIdentifier));
    if (cell == nullptr) {
        cell = new OnlineUserCell(kCellIdentifier);
        cell->setSelectionStyle(uikit::TableViewCell::SelectionStyle::None);
        cell->setBackgroundView(new uikit::ImageView(
            uikit::Image::named("city_bluebar_list.png").stretchableImage(2, 0)));
    }
    // A row beyond the list gets the cell without data.
    if (indexPath.row < 0 || indexPath.row >= int(pages_.users().size()))
        return cell;
    const UserObjectInfo& user = pages_.users()[indexPath.row];
    cell->textLabel()->setText(user.nickname);
    cell->detailTextLabel()->setText(
        user.fullDisplay ? user.phoneNumber : HandPhoneNumber::setNumberDisplay(user.phoneNumber));
    cell->setSingnature(user.signature);
    cell->checkFriendsInfo()->setImage(
        uikit::Image::named(user.userIsFriend ? "addfriend_check.png" : "addfriend_btn.png"));
    // Loaded at 92×92; when the file is missing or unreadable, friend_icon.png is used instead.
    uikit::Image avatar = uikit::Image::withContentsOfFile(user.userIconPath, QSize(92, 92));
    if (avatar.isNull())
        avatar = uikit::Image::named("friend_icon.png");
    cell->imageView()->setImage(avatar);
    return cell;
}

void OnlineUserViewController::didSelectRow(uikit::TableView&, const uikit::IndexPath& indexPath) {
    if (indexPath.row < 0 || indexPath.row >= int(pages_.users().size()))
        return;
    const UserObjectInfo& user = pages_.users()[indexPath.row];
    // Touching a friend's row does nothing.
    if (user.userIsFriend)
        return;
    // The profile opens by the full address, number@serverName, as a stranger's.
    services_.navigator.showFriendInfo(
        navigationController(),
        user.phoneNumber + QStringLiteral("@") + services_.session.serverName(),
        Navigator::Stranger);
}

void OnlineUserViewController::loadInfoForOnscreenRows() {
    if (!tableView_)
        return;
    for (const uikit::IndexPath& path : tableView_->indexPathsForVisibleRows()) {
        if (path.row < 0 || path.row >= int(pages_.users().size()))
            continue;
        const UserObjectInfo& user = pages_.users()[path.row];
        // Stops at the first visible row whose lookup ProfileLookups refuses; the constructor's
        // callback into this method takes up the remaining rows later.
        if (user.userIconPath.isEmpty() && !lookups_.lookUp(user))
            return;
    }
}

void OnlineUserViewController::userInfoNotification(const foundation::Notification& notice) {
    // ProfileLookups matches the answer against the current list and calls showAvatar for each row
    // it updates.
    lookups_.answer(notice.userInfo, pages_.users(), [this](int row) { showAvatar(row); });
}

void OnlineUserViewController::showAvatar(int row) {
    if (!tableView_)
        return;
    // A row with no cell on screen is skipped; cellForRow reads the stored icon path when that row
    // shows.
    auto* cell = qobject_cast<OnlineUserCell*>(tableView_->cellForRow(uikit::IndexPath{0, row}));
    const uikit::Image avatar =
        uikit::Image::withContentsOfFile(pages_.users()[row].userIconPath, QSize(92, 92));
    if (cell && !avatar.isNull())
        cell->imageView()->setImage(avatar);
}
