/*
 * Runs the chat screen of a city's region room on top of the shared room chat screen. It joins the
 * room for the chosen province and city, shows the members as a row of avatars above the messages,
 * and loads older history page by page when the list is pulled down. Members come from three
 * notifications: a full member list, single status changes, and profile replies that carry icons,
 * each filtered to the current room. Switching city pushes a chooser, and while the chooser is on
 * top isShowOtherView_ keeps the room joined and on screen. A choice leaves the old room, resets
 * history paging and clears the room, so the next appearance joins the new city.
 */
#include "Classes/Rooms/CityChatRoomViewController.h"

#include <QDir>

#include "Classes/Navigation/Navigator.h"
#include "Classes/Navigation/SessionLink.h"
#include "Classes/Rooms/TopicChatRoomViewController.h"
#include "Classes/Store/ConversationOnScreen.h"
#include "Classes/Store/StoreQueries.h"
#include "Classes/Support/AccountFolders.h"
#include "Classes/Bridges/NotificationNames.h"
#include "Classes/Chat/ChatRowValues.h"
#include "Classes/Chat/ChatLayoutMover.h"
#include "Classes/Chat/ChatScreenCore.h"
#include "Classes/Chat/VoiceClipPlayer.h"
#include "Classes/Widgets/ProvinceController.h"
#include "Classes/Widgets/RefreshTableHeaderView.h"
#include "core/IXmppClient.h"
#include "core/PresenceStatus.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PropertyList.h"
#include "platform/uikit/BarButtonItem.h"
#include "platform/uikit/Button.h"
#include "platform/uikit/Image.h"
#include "platform/uikit/ImageView.h"
#include "platform/uikit/NavigationController.h"
#include "platform/uikit/NavigationItem.h"
#include "platform/uikit/ScrollView.h"
#include "platform/uikit/TableView.h"

namespace {

using foundation::localized;

// The client writes the joined room's name into a buffer of this many bytes; joinRoom reads the
// name up to its first zero byte and never past this length.
constexpr int kJoinBufferLength = 20;
// Avatars are squares of this side spaced by the gap, so n members need a content width of 5 +
// 55n: three members sit at x 5, 60 and 115, and the width is 170.
constexpr double kMemberSide = 50;
constexpr double kMemberGap = 5;
// A member's number is longer than this; shorter names are the service's own.
constexpr int kShortestMemberNumber = 10;
// The file in the account folder that lists joined cities as cityTitle strings, with the latest
// choice first.
const char kRecentCities[] = "JoinHistory.plist";

}  // namespace

CityChatRoomViewController::CityChatRoomViewController(RoomChatServices services,
                                                       MUCRoomRecvHandler& roomEvents,
                                                       QObject* parent)
    : RoomChatViewController(std::move(services), 0, parent), roomEvents_(roomEvents) {}

// Clears the navigator's city room and the on-screen conversation, in case the screen goes away
// without viewWillDisappear having done so; with no room there is nothing to leave.
CityChatRoomViewController::~CityChatRoomViewController() {
    core().navigator().cityRoomOnScreen(nullptr);
    if (!chatRoomJid().isEmpty())
        core().onScreen().leave(chatRoomJid());
}

void CityChatRoomViewController::setChatRoomJid(const QString& roomJid) {
    setRoom(roomJid);
}

void CityChatRoomViewController::setRoomList(TopicChatRoomViewController* list) {
    roomList_ = list;
}

QString CityChatRoomViewController::selfNumber() const {
    return session().selfPhoneNumber();
}

int CityChatRoomViewController::memberRelation() const {
    return Navigator::Stranger;
}

// Building the screen.

void CityChatRoomViewController::loadView() {
    // Done before any view exists, so room events that arrive while the view is built already
    // reach this screen.
    serverTimeLease_ = roomEvents_.setDelegate(*this);
    auto* view = new uikit::ImageView(QRectF(0, 0, 320, 416));
    view->setImage(uikit::Image::named("bg.png"));
    view->setUserInteractionEnabled(true);
    navigationItem()->setBackBarButtonItem(new uikit::BarButtonItem(
        localized("BackBarButtonTitle"), uikit::BarButtonItem::Style::Plain));
    if (canSwitchChatRoom) {
        auto* change = new uikit::BarButtonItem(QStringLiteral("切换聊天室"),
                                                uikit::BarButtonItem::Style::Bordered,
                                                [this] { switchChatRoom(); });
        change->setObjectName("roomSwitchButton");
        navigationItem()->setRightBarButtonItem(change);
    }
    // The chat views fill the 372-point area under the members strip, which takes the top
    // kMembersHeight points.
    buildChatViews(view, QRectF(0, kMembersHeight, 320, 372 - kMembersHeight));
    membersStrip_ = new uikit::ScrollView(QRectF(0, 0, 320, kMembersHeight), view);
    membersStrip_->setBackgroundColor(QColor::fromRgbF(0.878, 0.961, 1.0));
    membersStrip_->setObjectName("roomMembersStrip");

    // The refresh header is one table height tall and sits just above the table's content, so it
    // shows only when the list is pulled down past its top.
    refreshHeader_ = new RefreshTableHeaderView(
        QRectF(0, -tableView()->frame().height(), 320, tableView()->frame().height()), tableView());
    refreshHeader_->setDelegate(this);
    refreshHeader_->refreshLastUpdatedDate();
    setView(view);
}

void CityChatRoomViewController::viewDidLoad() {
    setTitle(joinCityName);
    observeNotifications();
    // membersAsked_ remembers the request, so that joinRoom asks again once a room is known; the
    // flag itself is used only once.
    if (needQueryMembers) {
        membersAsked_ = true;
        needQueryMembers = false;
        if (!chatRoomJid().isEmpty())
            core().client().QueryRoomMembers(chatRoomJid().toUtf8().constData());
    }
    // Without a server time, history is asked for from now; a time set earlier, for example by
    // getServerTime, is kept.
    if (queryStartTime_.isEmpty())
        queryStartTime_ = foundation::Clock::now().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    loaded_ = true;
    reloadAndScroll();
}

void CityChatRoomViewController::observeNotifications() {
    RoomChatViewController::observeNotifications();
    auto& center = foundation::NotificationCenter::defaultCenter();
    center.addObserver(
        HandlerChatRoomMessageNotification, nullptr,
        [this](const foundation::Notification& notice) { handleRoomMemberStatus(notice); }, this);
    center.addObserver(
        MUCRoomMemberNotifiction, nullptr,
        [this](const foundation::Notification& notice) { handlerCityRoomMembers(notice); }, this);
    center.addObserver(
        UpdateRosterInfoNotification, nullptr,
        [this](const foundation::Notification& notice) { userInfoNotification(notice); }, this);
}

// Coming and going.

void CityChatRoomViewController::viewWillAppear(bool) {
    // On screen from the start of its slide in when its room is known: what arrives meanwhile
    // comes to it.
    if (!chatRoomJid().isEmpty())
        core().onScreen().show(chatRoomJid());
}

void CityChatRoomViewController::viewDidAppear(bool) {
    // Returning from the city chooser ends the state that kept the room joined while the chooser
    // was on top.
    isShowOtherView_ = false;
    core().navigator().cityRoomOnScreen(this);
    // An empty member list means no room was joined yet or the city was switched; joinRoom then
    // sets the room and shows it.
    if (members_.isEmpty())
        joinRoom();
    core().onScreen().show(chatRoomJid());
    loadMoreHistoryMsg();
}

void CityChatRoomViewController::viewWillDisappear(bool) {
    core().player().stop();
    // The chooser pushed by switchChatRoom covers this screen, so the room stays joined and on
    // screen and keeps receiving messages.
    if (isShowOtherView_)
        return;
    // Whether the room is left depends on needLeaveChatRoom; the on-screen state and the navigator
    // are cleared in either case.
    if (needLeaveChatRoom)
        leaveRoom();
    quietDown();
    core().onScreen().leave(chatRoomJid());
    core().navigator().cityRoomOnScreen(nullptr);
}

QString CityChatRoomViewController::joinRoom() {
    // Zero-filled, so a client that writes nothing leaves an empty name.
    char room[kJoinBufferLength] = {};
    const QByteArray province = joinProvince.toUtf8();
    const QByteArray city = joinCityName.toUtf8();
    // An empty province is passed as null, not as an empty string.
    core().client().JoinRegionRoom(joinProvince.isEmpty() ? nullptr : province.constData(),
                                   city.constData(), room, sizeof room);
    const QString name = QString::fromUtf8(room, int(qstrnlen(room, sizeof room)));
    // setRoom runs only when the name changes, so rejoining the same room keeps the screen's room
    // state.
    if (name != chatRoomJid())
        setRoom(name);
    if (!name.isEmpty())
        session().roomJoinedHere(name);
    if (core().onScreen().isEmpty() || !name.isEmpty())
        core().onScreen().show(name);
    // Members are asked for here only if viewDidLoad wanted them, because the room may not have
    // been known then.
    if (membersAsked_ && !name.isEmpty())
        core().client().QueryRoomMembers(name.toUtf8().constData());
    return name;
}

void CityChatRoomViewController::leaveRoom() {
    if (!chatRoomJid().isEmpty())
        core().client().LeaveRoom(chatRoomJid().toUtf8().constData());
}

// History.

void CityChatRoomViewController::loadMoreHistoryMsg() {
    // Nothing is requested once a reply said no more history is left, or while no room is joined.
    if (!haveMoreHistory_ || chatRoomJid().isEmpty())
        return;
    // With no start time, paging starts again from the newest message.
    if (queryStartTime_.isEmpty())
        queryHistoryIndex_ = 0;
    // Each call asks for one page at the current index from a fixed start time, then moves the
    // index one page on: with page size p, the calls ask at 0, p, 2p and so on.
    core().client().QueryRoomHistory(chatRoomJid().toUtf8().constData(),
                                     queryStartTime_.toUtf8().constData(), queryHistoryIndex_,
                                     kHistoryPageSize);
    queryHistoryIndex_ += kHistoryPageSize;
}

// The server's time replaces the start time, so later pages are counted from it rather than from
// the device clock.
void CityChatRoomViewController::getServerTime(const QString& time) {
    queryStartTime_ = time;
}

void CityChatRoomViewController::showReceived(const coredata::ConstObjectPtr& message,
                                              const QVariantMap& info) {
    // Live messages take the shared path; history replies are placed before the older messages
    // instead of being appended.
    if (!info.value(NoteKey::IsHistoryMsg).toBool()) {
        RoomChatViewController::showReceived(message, info);
        return;
    }
    // Each history reply says whether more is left; false stops loadMoreHistoryMsg.
    haveMoreHistory_ = info.value(NoteKey::MoreHistoryMsg).toBool();
    core().history().prependOlder(message, foundation::Clock::now());
    // The reply carrying the page's last message ends the pull-down header's loading state.
    if (info.value(NoteKey::QueriedLastMsg).toBool() && refreshHeader_ && tableView())
        refreshHeader_->egoRefreshScrollViewDataSourceDidFinishedLoading(*tableView());
}

void CityChatRoomViewController::scrollViewDidScroll(uikit::ScrollView& scrollView) {
    // Only offsets at or above the top are passed on, so ordinary scrolling through the messages
    // never drives the pull-down header.
    if (refreshHeader_ && scrollView.contentOffset().y() <= 0)
        refreshHeader_->egoRefreshScrollViewDidScroll(scrollView);
}

void CityChatRoomViewController::scrollViewDidEndDragging(uikit::ScrollView& scrollView, bool) {
    if (refreshHeader_ && scrollView.contentOffset().y() <= 0)
        refreshHeader_->egoRefreshScrollViewDidEndDragging(scrollView);
}

void CityChatRoomViewController::egoRefreshTableHeaderDidTriggerRefresh(RefreshTableHeaderView&) {
    loadMoreHistoryMsg();
}

std::optional<QDateTime> CityChatRoomViewController::egoRefreshTableHeaderDataSourceLastUpdated(
    RefreshTableHeaderView&) {
    return foundation::Clock::now();
}

void CityChatRoomViewController::inputCoverChanged(bool covered) {
    // The members strip is hidden while the input area covers the screen, and shown again when it
    // no longer does.
    if (membersStrip_)
        membersStrip_->setHidden(covered);
}

// Members.

void CityChatRoomViewController::handlerCityRoomMembers(const foundation::Notification& notice) {
    const QVariantMap& info = notice.userInfo;
    // Lists for another room are ignored, as is any list while no room is joined.
    if (info.value(NoteKey::RoomJid).toString() != chatRoomJid() || chatRoomJid().isEmpty())
        return;
    // The new list replaces the old one; addMember drops short service names, the own number and
    // repeats.
    members_.clear();
    for (const QString& number : info.value(NoteKey::Members).toStringList())
        addMember(number);
    reloadMembers();
    updateTitle();
}

void CityChatRoomViewController::handleRoomMemberStatus(const foundation::Notification& notice) {
    const QVariantMap& info = notice.userInfo;
    if (info.value(NoteKey::NotifType).toInt() != MUCRoomRecvHandler::MemberStatus ||
        info.value(NoteKey::RoomJid).toString() != chatRoomJid() || chatRoomJid().isEmpty())
        return;
    const QString number = info.value(NoteKey::UserName).toString();
    // A missing status reads as -1, which neither adds nor removes anyone, though the strip and
    // the title are still redrawn.
    const int status = info.value(NoteKey::Statue, -1).toInt();
    if (status == PresenceAvailable)
        addMember(number);
    else if (status == PresenceUnavailable || status == RoomMemberLeftByNotice)
        members_.removeAll(number);
    reloadMembers();
    updateTitle();
}

void CityChatRoomViewController::userInfoNotification(const foundation::Notification& notice) {
    const QVariantMap& info = notice.userInfo;
    if (!info.value(NoteKey::Result).toBool())
        return;
    // The reply's address is cut at '@' to the bare number the member list holds; replies about
    // non-members are dropped.
    const QString number = info.value(NoteKey::userjid).toString().section(QLatin1Char('@'), 0, 0);
    if (!members_.contains(number))
        return;
    memberIcons_.insert(number, info.value(NoteKey::IconPath).toString());
    reloadMembers();
}

QString CityChatRoomViewController::memberIcon(const QString& number) {
    // A saved contact's icon is used first; otherwise the icon comes from a profile reply.
    if (const std::optional<ContactRecord> member = core().queries().contactWithNumber(number))
        return member->iconPath;
    const QString server = session().serverName();
    // Each number's profile is asked for at most once, because every reload of the strip calls
    // this for every member; without a server name nothing is asked.
    if (!memberIcons_.contains(number) && !profilesAsked_.contains(number) && !server.isEmpty()) {
        profilesAsked_.insert(number);
        core().client().QueryUserInfo((number + QLatin1Char('@') + server).toUtf8().constData());
    }
    // Empty until the profile reply arrives; userInfoNotification then stores the icon and reloads
    // the strip.
    return memberIcons_.value(number);
}

void CityChatRoomViewController::addMember(const QString& number) {
    // For example, a five-character name is skipped, while an eleven-character number not yet
    // listed is added at the end.
    if (number.size() <= kShortestMemberNumber || number == selfNumber() ||
        members_.contains(number))
        return;
    members_.append(number);
}

void CityChatRoomViewController::updateTitle() {
    // With three members the title is the city name followed by (3); with none it is the city name
    // alone.
    setTitle(members_.isEmpty() ? joinCityName
                                : QStringLiteral("%1(%2)").arg(joinCityName).arg(members_.size()));
}

void CityChatRoomViewController::reloadMembers() {
    if (!membersStrip_)
        return;
    // Only the strip's direct button children are removed, so its other subviews stay.
    for (auto* child :
         membersStrip_->findChildren<uikit::Button*>(QString(), Qt::FindDirectChildrenOnly)) {
        child->removeFromSuperview();
        child->deleteLater();
    }
    double x = kMemberGap;
    for (const QString& number : members_) {
        auto* avatar = new uikit::Button(QRectF(x, kMemberGap, kMemberSide, kMemberSide));
        avatar->setBackgroundImage(ChatScreenCore::avatarFromFile(memberIcon(number)));
        avatar->setObjectName(QStringLiteral("roomMember-%1").arg(number));
        // Tapping an avatar opens that member's profile as number@server, and does nothing while
        // the server name is unknown.
        avatar->addAction(uikit::ControlEventTouchUpInside, [this, number](uikit::Control*) {
            const QString server = session().serverName();
            if (!server.isEmpty())
                showProfile(number + QLatin1Char('@') + server);
        });
        membersStrip_->addSubview(avatar);
        avatar->show();
        x += kMemberSide + kMemberGap;
    }
    // The content ends one gap after the last avatar, so the strip scrolls sideways once the
    // members are wider than 320 points.
    membersStrip_->setContentSize(QSizeF(x, kMembersHeight));
}

// Switching city.

void CityChatRoomViewController::switchChatRoom() {
    auto* chooser = new ProvinceController(uikit::TableView::Style::Grouped);
    chooser->setDelegate(this);
    chooser->setPopViewContorller(this);
    chooser->setOtherSelect({localized("SomeCity")});
    // Stops viewWillDisappear from leaving the room while the chooser covers this screen.
    isShowOtherView_ = true;
    if (navigationController())
        navigationController()->pushViewController(chooser, true);
}

void CityChatRoomViewController::didSelectObjectAtIndex(int) {
    // The index is ignored: any extra entry of the chooser joins the user's own city.
    const auto own = session().ownCity();
    didSelectProvince(own.first, own.second);
}

QString CityChatRoomViewController::cityTitle(const QString& province, const QString& city) {
    // For example, province A and city B give "A B"; a missing province, or one equal to its city,
    // gives the city alone.
    return province.isEmpty() || province == city ? city : province + QLatin1Char(' ') + city;
}

bool CityChatRoomViewController::rememberCity(const QString& path, const QString& title) {
    const auto stored = foundation::PropertyList::readFile(path);
    QStringList cities = stored ? stored->toStringList() : QStringList();
    // A title already at index 0 stays there, one further down swaps places with the first, and a
    // new one goes to the front: choosing Z in X, Y, Z gives Z, Y, X.
    const qsizetype found = cities.indexOf(title);
    if (found > 0)
        cities.swapItemsAt(0, found);
    else if (found < 0)
        cities.insert(0, title);
    foundation::PropertyList::writeFile(path, cities);
    // True only when the title was new, which is the only case the room list is told about.
    return found < 0;
}

void CityChatRoomViewController::didSelectProvince(const QString& province, const QString& city) {
    // An empty city, or the city and province already joined, changes nothing.
    if (city.isEmpty() || (city == joinCityName && province == joinProvince))
        return;
    // The old room is left and its members cleared first, so the strip goes blank at once.
    leaveRoom();
    members_.clear();
    reloadMembers();
    const QString title = cityTitle(province, city);
    if (rememberCity(core().folders().filePath(QString::fromLatin1(kRecentCities)), title) &&
        roomList_)
        roomList_->updataChatListWithTitle(title);
    // A province equal to its city is stored as empty, so joinRoom passes null for it.
    joinProvince = province == city ? QString() : province;
    joinCityName = city;
    // The new city's history starts at its newest message.
    queryStartTime_.clear();
    queryHistoryIndex_ = 0;
    haveMoreHistory_ = true;
    // With no room, viewWillAppear does not show the old room, and the empty member list makes
    // viewDidAppear call joinRoom for the new city.
    setRoom(QString());
    setTitle(city);
    if (tableView())
        tableView()->reloadData();
    // The chooser pops back to this screen, which joins the new city when it appears.
}
