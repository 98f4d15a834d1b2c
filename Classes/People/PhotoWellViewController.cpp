#include "Classes/People/PhotoWellViewController.h"

#include <algorithm>

#include "Classes/Bridges/NotificationNames.h"
#include "Classes/People/AvatarCache.h"
#include "Classes/People/PhotoView.h"
#include "Classes/People/PhotoViewTileStyleCell.h"
#include "Classes/Profile/FriendsInfoViewController.h"
#include "Classes/Profile/PhotoViewListStyleCell.h"
#include "Classes/Rooms/CityChatPreview.h"
#include "Classes/Store/DBManager.h"
#include "Classes/Store/StoreEntities.h"
#include "Classes/Support/HandPhoneNumber.h"
#include "Classes/Widgets/CQSegmentControl.h"
#include "core/ClientResult.h"
#include "core/IXmppClient.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/uikit/BarButtonItem.h"
#include "platform/uikit/Button.h"
#include "platform/uikit/Font.h"
#include "platform/uikit/Image.h"
#include "platform/uikit/ImageView.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/NavigationController.h"
#include "platform/uikit/NavigationItem.h"

namespace {

using foundation::localized;

const QString kTileCell = QStringLiteral("tileCell");
const QString kListCell = QStringLiteral("listCell");
// Within this many points of the end the wall counts as scrolled to its bottom.
constexpr double kBottomSlack = 2;
constexpr int kTiles = PhotoViewTileStyleCell::TilesPerRow;
// The core writes the joined room's address into a buffer of this size.
constexpr int kJoinBufferLength = 20;

}  // namespace

PhotoWellViewController::PhotoWellViewController(PhotoWellServices services, QObject* parent)
    : uikit::ViewController(parent),
      services_(std::move(services)),
      pages_(services_.store, [this] { pageMerged(); }),
      avatars_(std::make_shared<AvatarCache>()) {}

PhotoWellViewController::~PhotoWellViewController() {
    foundation::NotificationCenter::defaultCenter().removeObserversOf(this);
}

void PhotoWellViewController::loadView() {
    auto* root = new uikit::View(QRectF(0, 0, 320, 416));
    root->setBackgroundColor(Qt::white);
    tableView_ =
        new uikit::TableView(QRectF(0, 44, 320, 328), uikit::TableView::Style::Plain, root);
    tableView_->setObjectName(QStringLiteral("photoWellTable"));
    tableView_->setBackgroundColor(Qt::white);
    tableView_->setSeparatorsShown(false);
    tableView_->setDataSource(this);
    tableView_->setDelegate(this);

    segment_ = new CQSegmentControl(
        {localized("PhotoWellSegmented_New"), localized("PhotoWellSegmented_Near")},
        CQSegmentControl::ImageStyle, QRectF(4, 6, 100, 32), root);
    segment_->setNormalImageItems({uikit::Image::named("city_latest_normal@2x.png"),
                                   uikit::Image::named("city_recent_normal@2x.png")});
    segment_->setHighlightImageItems({uikit::Image::named("city_latest_over@2x.png"),
                                      uikit::Image::named("city_recent_over@2x.png")});
    segment_->setSelectedItemColor(Qt::white);
    segment_->setUnselectedItemColor(Qt::gray);
    segment_->setSelectedSegmentIndex(1);
    segment_->addAction(uikit::ControlEventValueChanged, [this](uikit::Control*) {
        queryNewOrNear(segment_->selectedSegmentIndex());
    });

    conditionLabel_ = new uikit::Label(QRectF(100, 6, 150, 30), root);
    conditionLabel_->setFont(uikit::Font::systemFont(12));
    conditionLabel_->setTextAlignment(uikit::TextAlignment::Center);
    conditionLabel_->setNumberOfLines(0);
    conditionLabel_->setText(services_.conditions.summary());

    cityChatPreview_ = new CityChatPreview(QRectF(0, 372, 320, 44), root);
    cityChatPreview_->setTextBGImage(
        uikit::Image::named("city_messagebox.png").stretchableImage(18, 18));
    cityChatPreview_->setSelectImage(
        uikit::Image::named("city_messagebox_over.png").stretchableImage(20, 18));
    cityChatPreview_->setTouchAction([this] {
        if (services_.openCityRoom && !joinChatRoomJid_.isEmpty())
            services_.openCityRoom(navigationController(), joinProvince_, joinCity_);
    });
    setView(root);

    styleButton_ = new uikit::Button(QRectF(0, 0, 42, 30));
    styleButton_->setObjectName(QStringLiteral("photoWellStyle"));
    styleButton_->setImage(uikit::Image::named("city_user_list_mode.png"));
    styleButton_->addAction(uikit::ControlEventTouchUpInside,
                            [this](uikit::Control*) { changeViewStyle(); });
    navigationItem()->setRightBarButtonItem(new uikit::BarButtonItem(styleButton_));
}

void PhotoWellViewController::viewDidLoad() {
    navigationItem()->setBackBarButtonItem(new uikit::BarButtonItem(
        localized("BackBarButtonTitle"), uikit::BarButtonItem::Style::Plain));
    auto* titleView = new uikit::View(QRectF(80, 0, 160, 44));
    auto* title = new uikit::Label(QRectF(0, 0, 160, 22), titleView);
    title->setText(localized("SomeCityFriends"));
    title->setTextColor(Qt::white);
    title->setFont(uikit::Font::systemFont(16));
    title->setTextAlignment(uikit::TextAlignment::Center);
    title->setBackgroundColor(Qt::transparent);
    networkStatus_ = new uikit::Label(QRectF(0, 23, 160, 20), titleView);
    networkStatus_->setFont(uikit::Font::systemFont(12));
    networkStatus_->setTextColor(Qt::gray);
    networkStatus_->setTextAlignment(uikit::TextAlignment::Center);
    networkStatus_->setBackgroundColor(Qt::transparent);
    networkStatus_->setText(networkStatusText_);
    navigationItem()->setTitleView(titleView);

    auto& center = foundation::NotificationCenter::defaultCenter();
    center.removeObserversOf(this);
    center.addObserver(
        OnlineUserNotification, nullptr,
        [this](const foundation::Notification& notice) { userNotification(notice); }, this);
    center.addObserver(
        UpdateRosterInfoNotification, nullptr,
        [this](const foundation::Notification& notice) { userInfoNotification(notice); }, this);
    center.addObserver(
        HandlerChatRoomMessageNotification, nullptr,
        [this](const foundation::Notification& notice) { handlerCityRoomMessage(notice); }, this);
    cityChatPreview_->setMsgStr(localized("ClickJoinChatRoom"));
    needReload_ = true;
    conditionQuery();
}

void PhotoWellViewController::setNetworkStatusText(const QString& text) {
    networkStatusText_ = text;
    if (networkStatus_)
        networkStatus_->setText(text);
}

void PhotoWellViewController::joinOtherChatRoom(QString province, QString city) {
    if (city.isEmpty() && services_.ownCity)
        std::tie(province, city) = services_.ownCity();
    if (city.isEmpty() || city == joinCity_)
        return;
    if (!joinChatRoomJid_.isEmpty())
        services_.client.LeaveRoom(joinChatRoomJid_.toUtf8().constData());
    char room[kJoinBufferLength] = {};
    const QByteArray provinceText = province.toUtf8();
    const QByteArray cityText = city.toUtf8();
    services_.client.JoinRegionRoom(province.isEmpty() ? nullptr : provinceText.constData(),
                                    cityText.constData(), room, sizeof room);
    joinChatRoomJid_ = QString::fromUtf8(room, int(qstrnlen(room, sizeof room)));
    if (!joinChatRoomJid_.isEmpty() && services_.roomJoined)
        services_.roomJoined(joinChatRoomJid_);
    joinProvince_ = province;
    joinCity_ = city;
    needSwitchChatRoom_ = false;
    if (cityChatPreview_)
        cityChatPreview_->setMsgStr(localized("ClickJoinChatRoom"));
}

void PhotoWellViewController::handlerCityRoomMessage(const foundation::Notification& notice) {
    const QVariantMap& info = notice.userInfo;
    if (info.value(NoteKey::NotifType).toInt() != 0 || joinChatRoomJid_.isEmpty() ||
        info.value(NoteKey::RoomJid).toString() != joinChatRoomJid_ || !cityChatPreview_)
        return;
    const QString number = info.value(NoteKey::PhoneNumber).toString();
    QString name = HandPhoneNumber::setNumberDisplay(number);
    std::optional<coredata::ObjectList> rows;
    std::optional<DBManager::Error> error;
    if (!number.isEmpty())
        services_.store.findObjectsInEntityWithPredicate(
            StoreEntity::Contacts, coredata::Predicate::format("(PhoneNumber==%@)", {number}), rows,
            error);
    if (rows && !rows->empty() && !rows->front()->value("NickName").toString().isEmpty())
        name = rows->front()->value("NickName").toString();
    switch (info.value(NoteKey::MessageType).toInt()) {
        case 0:
            cityChatPreview_->setMsgStr(
                name + QStringLiteral("说:%1").arg(info.value(NoteKey::MessageText).toString()));
            break;
        case 1:
            cityChatPreview_->setMsgStr(name + QStringLiteral("发了一张照片"));
            break;
        case 2:
            cityChatPreview_->setMsgStr(name + QStringLiteral("发了一条语音"));
            break;
        default:
            break;
    }
}

bool PhotoWellViewController::conditionQuery() {
    const int result = services_.conditions
                           .search(pages_.received(), isQueryRecently_ ? QueryConditions::NearMode
                                                                       : QueryConditions::NewMode)
                           .send(services_.client);
    if (result == ResultOk)
        ++outstanding_;
    else if (result == ResultNotConnected && services_.loginAgain)
        services_.loginAgain();
    return result == ResultOk;
}

void PhotoWellViewController::queryNewOrNear(int index) {
    if (index == 0 || index == 1)
        isQueryRecently_ = index == 1;
    // The answer to come starts the listing anew; what the old one still merges is dropped.
    needReload_ = true;
    reloading_ = false;
    // A page still on its way belongs to the old listing: its answer must not start this one.
    staleAnswers_ = outstanding_;
    pages_.dropPendingMerges();
    total_ = -1;
    pages_.restart();
    conditionQuery();
}

void PhotoWellViewController::reloadTableViewDataSource() {
    if (reloading_ || needReload_ || (total_ >= 0 && pages_.received() >= total_))
        return;
    // A search the core refused (not connected) leaves the wall free to ask again.
    reloading_ = conditionQuery();
}

void PhotoWellViewController::userNotification(const foundation::Notification& notice) {
    outstanding_ = std::max(outstanding_ - 1, 0);
    if (staleAnswers_ > 0) {
        --staleAnswers_;
        return;
    }
    reloading_ = false;
    const QVariantMap& info = notice.userInfo;
    if (needReload_)
        pages_.restart();
    needReload_ = false;
    if (info.contains(NoteKey::UserTotle))
        total_ = info.value(NoteKey::UserTotle).toInt();
    // A time-out carries nothing: an empty answer.
    if (!pages_.addPage(info.value(NoteKey::UserInfo).toList()) && tableView_)
        tableView_->reloadData();
    if (needSwitchChatRoom_)
        joinOtherChatRoom(services_.conditions.province(), services_.conditions.city());
}

void PhotoWellViewController::pageMerged() {
    if (tableView_)
        tableView_->reloadData();
    loadInfoForOnscreenRows();
}

void PhotoWellViewController::changeViewStyle() {
    styleButton_->setImage(uikit::Image::named(style_ == TileStyle ? "city_user_thumbnail_mode.png"
                                                                   : "city_user_list_mode.png"));
    style_ = style_ == TileStyle ? ListStyle : TileStyle;
    tableView_->reloadData();
    loadInfoForOnscreenRows();
}

int PhotoWellViewController::numberOfRowsInSection(uikit::TableView&, int) {
    const int users = int(pages_.users().size());
    return style_ == TileStyle ? (users + kTiles - 1) / kTiles : users;
}

double PhotoWellViewController::heightForRow(uikit::TableView& tableView, const uikit::IndexPath&) {
    return style_ == TileStyle ? tableView.frame().width() / kTiles : ListRowHeight;
}

uikit::TableViewCell* PhotoWellViewController::cellForRow(uikit::TableView& tableView,
                                                          const uikit::IndexPath& indexPath) {
    const QList<UserObjectInfo>& users = pages_.users();
    if (style_ == TileStyle) {
        auto* cell =
            qobject_cast<PhotoViewTileStyleCell*>(tableView.dequeueReusableCell(kTileCell));
        if (cell == nullptr)
            cell = new PhotoViewTileStyleCell(
                kTileCell, tableView.frame().width(),
                [this](const UserObjectInfo& user) { selectUserCheckInfo(user); }, avatars_);
        cell->setItemFromArray(users.mid(indexPath.row * kTiles, kTiles));
        return cell;
    }
    auto* cell = qobject_cast<PhotoViewListStyleCell*>(tableView.dequeueReusableCell(kListCell));
    if (cell == nullptr) {
        cell = new PhotoViewListStyleCell(kListCell);
        cell->setSelectionStyle(uikit::TableViewCell::SelectionStyle::None);
        cell->setBackgroundView(new uikit::ImageView(
            uikit::Image::named("city_bluebar_list.png").stretchableImage(2, 0)));
    }
    if (indexPath.row >= 0 && indexPath.row < users.size())
        cell->setUserInfo(users[indexPath.row]);
    return cell;
}

void PhotoWellViewController::didSelectRow(uikit::TableView&, const uikit::IndexPath& indexPath) {
    if (style_ == ListStyle && indexPath.row >= 0 && indexPath.row < pages_.users().size())
        selectUserCheckInfo(pages_.users()[indexPath.row]);
}

void PhotoWellViewController::selectUserCheckInfo(const UserObjectInfo& user) {
    if (services_.showFriendInfo)
        services_.showFriendInfo(navigationController(),
                                 user.phoneNumber + QStringLiteral("@") + services_.serverName,
                                 FriendsInfoViewController::Stranger);
}

void PhotoWellViewController::scrollViewDidScroll(uikit::ScrollView& scrollView) {
    const double bottom = scrollView.contentSize().height() - scrollView.frame().height();
    const double y = scrollView.contentOffset().y();
    if (y > 0 && y <= bottom && bottom - y <= kBottomSlack)
        reloadTableViewDataSource();
}

void PhotoWellViewController::scrollViewDidEndDragging(uikit::ScrollView&, bool willDecelerate) {
    if (!willDecelerate)
        loadInfoForOnscreenRows();
}

void PhotoWellViewController::scrollViewDidEndDecelerating(uikit::ScrollView&) {
    loadInfoForOnscreenRows();
}

bool PhotoWellViewController::lookUp(UserObjectInfo& user) {
    if (user.alreadyGetInfo || lookups_.contains(user.phoneNumber))
        return true;
    if (lookups_.size() >= MaxLookups)
        return false;
    const QByteArray jid = (user.phoneNumber + QStringLiteral("@") + services_.serverName).toUtf8();
    // A lookup the core refuses (not connected) takes no slot: the next pass asks again.
    if (services_.client.QueryUserInfo(jid.constData()) == ResultOk)
        lookups_.insert(user.phoneNumber);
    return true;
}

void PhotoWellViewController::loadInfoForOnscreenRows() {
    if (!tableView_)
        return;
    QList<UserObjectInfo>& users = pages_.users();
    for (const uikit::IndexPath& path : tableView_->indexPathsForVisibleRows()) {
        const int first = style_ == TileStyle ? path.row * kTiles : path.row;
        const int last = style_ == TileStyle ? first + kTiles : first + 1;
        for (int index = first; index < last && index < users.size(); ++index)
            if (index >= 0 && !lookUp(users[index]))
                return;
    }
}

void PhotoWellViewController::userInfoNotification(const foundation::Notification& notice) {
    const QVariantMap& info = notice.userInfo;
    const QString phone = info.value(NoteKey::userjid).toString().section(u'@', 0, 0);
    // Answered either way: the slot is free again (a refusal is not asked for once more here).
    if (!lookups_.remove(phone))
        return;
    QList<UserObjectInfo>& users = pages_.users();
    for (int index = 0; index < users.size(); ++index) {
        if (users[index].phoneNumber != phone)
            continue;
        users[index].alreadyGetInfo = true;
        if (info.value(NoteKey::Result).toBool())
            users[index].userIconPath = info.value(NoteKey::IconPath).toString();
        showUser(index);
        break;
    }
    if (lookups_.isEmpty())
        loadInfoForOnscreenRows();
}

void PhotoWellViewController::showUser(int index) {
    if (!tableView_)
        return;
    const UserObjectInfo& user = pages_.users()[index];
    if (style_ == TileStyle) {
        if (auto* cell = qobject_cast<PhotoViewTileStyleCell*>(
                tableView_->cellForRow(uikit::IndexPath{0, index / kTiles})))
            cell->reloadCellForUserInfo(user, index);
    } else if (auto* cell = qobject_cast<PhotoViewListStyleCell*>(
                   tableView_->cellForRow(uikit::IndexPath{0, index}))) {
        cell->setUserInfo(user);
    }
}
