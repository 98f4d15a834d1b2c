/*
 * Runs the people wall: it asks the core for pages of online people under the stored search
 * conditions and shows the answers in tile or list style. The first search is sent from
 * viewDidLoad. Each OnlineUserNotification answer goes to userNotification, which hands the page
 * to PeoplePages; the merge calls pageMerged, which reloads the table and asks lookups_ for the
 * profiles of the visible rows, and UpdateRosterInfoNotification answers then redraw single users
 * through showUser. needReload_, reloading_ and total_ decide whether a next page may be asked for
 * and whether an answer starts a new listing. The condition panel changes services_.conditions,
 * and closing it starts a new listing. The wall also keeps one city chat room joined and shows
 * that room's messages on the banner at its foot.
 */
#include "Classes/People/PhotoWellViewController.h"

#include <QPainter>
#include <QTimer>
#include <QTransform>
#include <QVariantAnimation>

#include "Classes/Bridges/MUCRoomRecvHandler.h"
#include "Classes/Bridges/MessageNoticeCodes.h"
#include "Classes/Bridges/NotificationNames.h"
#include "Classes/Bridges/UserInfoRecvHandler.h"
#include "Classes/Widgets/AvatarCache.h"
#include "Classes/People/PhotoView.h"
#include "Classes/People/PhotoViewTileStyleCell.h"
#include "Classes/People/QuerySettingView.h"
#include "Classes/Navigation/Navigator.h"
#include "Classes/Navigation/SessionLink.h"
#include "Classes/People/PhotoViewListStyleCell.h"
#include "Classes/Widgets/ProvinceController.h"
#include "Classes/Rooms/CityChatPreview.h"
#include "Classes/Store/StoreQueries.h"
#include "Classes/Support/HandPhoneNumber.h"
#include "Classes/Widgets/CQSegmentControl.h"
#include "Classes/Widgets/CustemSectionAndRowTableView.h"
#include "Classes/Widgets/NetworkTitleView.h"
#include "Classes/Widgets/ProgressHUD.h"
#include "Classes/Widgets/RefreshTableHeaderView.h"
#include "core/IXmppClient.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/DocumentsFolder.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PropertyList.h"
#include "platform/uikit/AlertView.h"
#include "platform/uikit/Animation.h"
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

// Separate reuse identifiers keep the tile and list cells in their own pools, so a switch of style
// never gets back a cell of the wrong class.
const QString kTileCell = QStringLiteral("tileCell");
const QString kListCell = QStringLiteral("listCell");
// Within this many points of the end the wall counts as scrolled to its bottom.
constexpr double kBottomSlack = 2;
constexpr int kTiles = PhotoViewTileStyleCell::TilesPerRow;
// The core writes the joined room's address into a buffer of this size.
constexpr int kJoinBufferLength = 20;
// The condition panel: where it hides above the screen and where it stands when open.
constexpr double kPanelSlideSeconds = 0.4;
// The panel is 372 points high, so a centre at y -186 puts its bottom edge exactly at the top of
// the screen, and y 230 puts its top at 44, the table's top.
const QPointF kPanelShown(160, 230);
const QPointF kPanelHidden(160, -186);
// The alert that offers the own profile's editor, and its button that opens it.
constexpr int kEditProfileButton = 1;

// The wall turned `degrees` (0..180) about its vertical middle: the old picture until it stands
// edgewise, the new one after.
QImage flipFrame(const QImage& before, const QImage& after, double degrees, bool fromRight) {
    // The frame takes its size and pixel ratio from the new picture; white fills what the turned
    // picture no longer covers.
    QImage frame(after.size(), QImage::Format_ARGB32_Premultiplied);
    frame.setDevicePixelRatio(after.devicePixelRatio());
    frame.fill(Qt::white);
    const QSizeF size = after.deviceIndependentSize();
    // Example, not from the right: at 60 degrees the old picture is turned 60; at 120 the new one
    // is turned -60, and at 180 it stands flat (0). From the right every angle is negated.
    const bool first = degrees < 90;
    const double turn = (first ? degrees : degrees - 180) * (fromRight ? -1 : 1);
    QTransform transform;
    // Moving the origin to the middle before rotating, and back after, turns the picture about its
    // vertical centre line, not about its left edge.
    transform.translate(size.width() / 2, size.height() / 2);
    transform.rotate(turn, Qt::YAxis);
    transform.translate(-size.width() / 2, -size.height() / 2);
    QPainter painter(&frame);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setTransform(transform);
    painter.drawImage(QPointF(0, 0), first ? before : after);
    return frame;
}

}  // namespace

// Members are built in their declaration order, so services_ must be declared before pages_,
// searches_ and lookups_, which are given parts of it here.
PhotoWellViewController::PhotoWellViewController(PhotoWellServices services, QObject* parent)
    : uikit::ViewController(parent),
      services_(std::move(services)),
      pages_(services_.store, [this] { pageMerged(); }),
      searches_(services_.client, services_.session),
      avatars_(std::make_shared<AvatarCache>()),
      lookups_(services_.client, services_.session, [this] { loadInfoForOnscreenRows(); }),
      scrollRest_(new QTimer(this)) {
    // Single shot, restarted on each scroll, so it fires only once the offset has kept still for
    // ScrollRestMilliseconds.
    scrollRest_->setSingleShot(true);
    scrollRest_->setInterval(ScrollRestMilliseconds);
    connect(scrollRest_, &QTimer::timeout, this, [this] {
        // A drag or its coasting reports its own end.
        if (tableView_ && !tableView_->isDragging() && !tableView_->isDecelerating())
            scrollingEnded();
    });
}

// Removing the observers first means no later search or profile answer is handed to a wall being
// torn down.
PhotoWellViewController::~PhotoWellViewController() {
    foundation::NotificationCenter::defaultCenter().removeObserversOf(this);
    // The views may outlive the wall for a moment: none of them may call back into it.
    if (refreshHeader_)
        refreshHeader_->setDelegate(nullptr);
    if (loadingHUD_)
        loadingHUD_->setDelegate(nullptr);
    if (querySettingView_)
        querySettingView_->setDelegate(nullptr);
    if (profileAlert_)
        profileAlert_->setDelegate(nullptr);
    // Closed some other way than its back button (the stack emptied under it): the banner's
    // room is left all the same.
    if (!joinChatRoomJid_.isEmpty())
        services_.client.LeaveRoom(joinChatRoomJid_.toUtf8().constData());
}

// A fixed 320 by 416 layout: the segment, condition label and search button along the top 44
// points, the table from 44 to 372, and the room banner in the last 44.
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
    // Placed in the table just above its content and as tall as the table, so it only comes into
    // view when the list is pulled down past its top.
    refreshHeader_ = new RefreshTableHeaderView(
        QRectF(0, -tableView_->frame().height(), 320, tableView_->frame().height()), tableView_);
    refreshHeader_->setDelegate(this);
    refreshHeader_->refreshLastUpdatedDate();

    segment_ = new CQSegmentControl(
        {localized("PhotoWellSegmented_New"), localized("PhotoWellSegmented_Near")},
        CQSegmentControl::ImageStyle, QRectF(4, 6, 100, 32), root);
    segment_->setNormalImageItems({uikit::Image::named("city_latest_normal@2x.png"),
                                   uikit::Image::named("city_recent_normal@2x.png")});
    segment_->setHighlightImageItems({uikit::Image::named("city_latest_over@2x.png"),
                                      uikit::Image::named("city_recent_over@2x.png")});
    segment_->setSelectedItemColor(Qt::white);
    segment_->setUnselectedItemColor(QColor(0x44, 0x4c, 0x55));
    // Starts on the second segment, the near one.
    segment_->setSelectedSegmentIndex(1);
    segment_->setObjectName(QStringLiteral("photoWellSegment"));
    // The index goes through queryNewOrNear, which sets the mode only for 0 and 1 and starts a new
    // listing either way.
    segment_->addAction(uikit::ControlEventValueChanged, [this](uikit::Control*) {
        queryNewOrNear(segment_->selectedSegmentIndex());
    });

    conditionLabel_ = new uikit::Label(QRectF(100, 6, 150, 30), root);
    conditionLabel_->setFont(uikit::Font::systemFont(12));
    conditionLabel_->setTextAlignment(uikit::TextAlignment::Center);
    conditionLabel_->setNumberOfLines(0);
    conditionLabel_->setText(services_.conditions.summary());

    const uikit::Image search = uikit::Image::named("city_search_normal@2x.png");
    searchButton_ = new uikit::Button(QRectF(QPointF(254, 6), search.size()), root);
    searchButton_->setObjectName(QStringLiteral("photoWellSearch"));
    searchButton_->setBackgroundImage(search);
    searchButton_->setBackgroundImage(uikit::Image::named("city_search_over@2x.png"),
                                      uikit::ControlStateHighlighted);
    searchButton_->setTitle(localized("Search"));
    searchButton_->titleLabel()->setFont(uikit::Font::systemFont(12));
    // The same button opens and closes the condition panel; its title tells
    // conditionQuerySettingView which of the two to do.
    searchButton_->addAction(uikit::ControlEventTouchUpInside,
                             [this](uikit::Control*) { conditionQuerySettingView(); });

    cityChatPreview_ = new CityChatPreview(QRectF(0, 372, 320, 44), root);
    cityChatPreview_->setTextBGImage(
        uikit::Image::named("city_messagebox.png").stretchableImage(18, 18));
    cityChatPreview_->setSelectImage(
        uikit::Image::named("city_messagebox_over.png").stretchableImage(20, 18));
    // With no room joined, a tap on the banner does nothing.
    cityChatPreview_->setTouchAction([this] {
        // The wall keeps the banner's room: the room screen opened from it does not leave it.
        if (!joinChatRoomJid_.isEmpty())
            services_.navigator.openCityRoom(
                navigationController(),
                Navigator::CityRoom{joinProvince_, joinCity_, false, false, true});
    });
    setView(root);

    loadingHUD_ = new ProgressHUD(root);
    loadingHUD_->setObjectName(QStringLiteral("photoWellLoading"));
    loadingHUD_->setLabelText(localized("Loading"));
    loadingHUD_->setDelegate(this);
    root->addSubview(loadingHUD_);

    // Its action is backToTop, which leaves the joined room and pops to the root, skipping any
    // screens between.
    backButton_ = new uikit::Button(QRectF(0, 0, 50, 30));
    backButton_->setObjectName(QStringLiteral("photoWellBack"));
    backButton_->setBackgroundImage(uikit::Image::named("back.png"));
    backButton_->setTitle(localized("BackBarButtonTitle"));
    backButton_->titleLabel()->setFont(uikit::Font::systemFont(12));
    backButton_->addAction(uikit::ControlEventTouchUpInside,
                           [this](uikit::Control*) { backToTop(); });
    navigationItem()->setLeftBarButtonItem(new uikit::BarButtonItem(backButton_));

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
    auto* titleView = new NetworkTitleView(localized("SomeCityFriends"), Qt::gray);
    networkStatus_ = titleView->statusLabel();
    networkStatus_->setText(networkStatusText_);
    navigationItem()->setTitleView(titleView);

    auto& center = foundation::NotificationCenter::defaultCenter();
    // Clearing first means a second load of the view cannot register each handler twice.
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
    loadingHUD_->show(true);
    // So the first answer starts the listing instead of adding to it. The result of the first
    // search is ignored, so reloading_ stays false and a pull may ask again.
    needReload_ = true;
    conditionQuery();
}

void PhotoWellViewController::viewWillDisappear(bool) {
    finishReloading();
    if (loadingHUD_)
        loadingHUD_->hide(true);
}

// The HUD is let go only once it has finished hiding.
void PhotoWellViewController::hudWasHidden() {
    ProgressHUD::discard(loadingHUD_);
}

// Lets the wall ask for another page and lets go of a pulled-down list.
void PhotoWellViewController::finishReloading() {
    reloading_ = false;
    releasePull();
}

void PhotoWellViewController::releasePull() {
    // Only a pull holds the list down. Moving it when the page was asked for at the bottom
    // would tell the wall it is still at its end before the page is in, asking for it again.
    if (refreshHeader_ && tableView_ && refreshHeader_->state() == RefreshTableHeaderView::Loading)
        refreshHeader_->egoRefreshScrollViewDataSourceDidFinishedLoading(*tableView_);
}

// reloadTableViewDataSource may refuse or send nothing; reloading_ is false in both cases.
void PhotoWellViewController::egoRefreshTableHeaderDidTriggerRefresh(RefreshTableHeaderView&) {
    reloadTableViewDataSource();
    // Nothing went out (every person in, or not connected): the header, which holds the list
    // down once this returns, lets it go straight after.
    if (!reloading_)
        QTimer::singleShot(0, this, [this] {
            // Checked again when the timer runs: an answer that came meanwhile may already have
            // finished the load and released the header.
            if (!reloading_)
                releasePull();
        });
}

std::optional<QDateTime> PhotoWellViewController::egoRefreshTableHeaderDataSourceLastUpdated(
    RefreshTableHeaderView&) {
    // Invalid until the first answer that was not a time-out, so the header shows no date until
    // then.
    if (lastUpdated_.isValid())
        return lastUpdated_;
    return std::nullopt;
}

// Clearing the address here keeps the destructor from leaving the same room a second time.
void PhotoWellViewController::backToTop() {
    if (!joinChatRoomJid_.isEmpty()) {
        services_.client.LeaveRoom(joinChatRoomJid_.toUtf8().constData());
        joinChatRoomJid_.clear();
        joinProvince_.clear();
        joinCity_.clear();
    }
    if (navigationController())
        navigationController()->popToRootViewControllerAnimated(true);
}

// A missing or unreadable profile file gives an empty map, so every field read from it comes back
// empty.
QVariantMap PhotoWellViewController::ownProfile() {
    const auto info =
        foundation::PropertyList::readFile(foundation::DocumentsFolder::pathFor("UserInfo.plist"));
    return info ? info->toMap() : QVariantMap();
}

void PhotoWellViewController::showConditionSummary() {
    if (conditionLabel_)
        conditionLabel_->setText(services_.conditions.summary());
}

void PhotoWellViewController::conditionQuerySettingView() {
    // A title of Search means the panel is closed: this press opens it; any other title closes it.
    if (searchButton_->currentTitle() == localized("Search")) {
        searchButton_->setTitle(localized("Done"));
        if (!querySettingView_) {
            // Made once, off the top of the screen (height 372, top at -372), and then kept and
            // slid in and out.
            querySettingView_ = new QuerySettingView(QRectF(0, -372, 320, 372), view());
            querySettingView_->setDelegate(this);
            querySettingView_->setPikerSexSettingSource(QuerySettingView::sexTitles());
            querySettingView_->setPikerAgeSettingSource(QuerySettingView::ageTitles());
        }
        // The area and avatar texts are refreshed on every opening, since the pushed choosers may
        // have changed the conditions while the panel was away.
        const QString city = services_.conditions.city();
        querySettingView_->setAreaSetting(city.isEmpty() ? localized("Countrywide") : city);
        querySettingView_->setAvatarSetting(
            QuerySettingView::avatarTitles().value(services_.conditions.avatarOnly() ? 1 : 0));
        // Over the wall and its banner, under the bar's buttons.
        querySettingView_->raise();
        searchButton_->raise();
        // The slide holds only a guarded pointer, so a panel destroyed before the animation runs
        // is simply skipped.
        QPointer<QuerySettingView> panel = querySettingView_;
        uikit::Animation::animate(kPanelSlideSeconds, [panel] {
            if (panel)
                panel->setCenter(kPanelShown);
        });
        return;
    }
    // The current new or near mode is kept for the new listing.
    searchButton_->setTitle(localized("Search"));
    QPointer<QuerySettingView> panel = querySettingView_;
    uikit::Animation::animate(kPanelSlideSeconds, [panel] {
        if (panel)
            panel->setCenter(kPanelHidden);
    });
    // A new listing under the conditions chosen, which are the account's from now on.
    queryNewOrNear(isQueryRecently_ ? 1 : 0);
    services_.session.keepSearchConditions(services_.conditions);
}

// A picker row changes the conditions and the summary at once; no search goes out until the panel
// is closed.
void PhotoWellViewController::settingSelectRow(int row, int component) {
    services_.conditions.settingSelectRow(row, component);
    showConditionSummary();
}

void PhotoWellViewController::setQueryArea() {
    if (!navigationController())
        return;
    // The chooser calls back didSelectProvince for a real city, or didSelectObjectAtIndex for its
    // two extra entries: 0 for countrywide, 1 for the own city.
    auto* chooser = new ProvinceController(uikit::TableView::Style::Grouped);
    chooser->setDelegate(this);
    chooser->setPopViewContorller(this);
    chooser->setOtherSelect({localized("Countrywide"), localized("SomeCity")});
    navigationController()->pushViewController(chooser, true);
}

void PhotoWellViewController::didSelectProvince(const QString& province, const QString& city) {
    // The room is not switched here: the next search answer does it (userNotification), so it
    // follows the conditions the listing was made with.
    needSwitchChatRoom_ = true;
    services_.conditions.selectCity(province, city);
    if (querySettingView_)
        querySettingView_->setAreaSetting(city);
    showConditionSummary();
}

void PhotoWellViewController::didSelectObjectAtIndex(int index) {
    if (index == 0) {
        services_.conditions.selectCountrywide();
        if (querySettingView_)
            querySettingView_->setAreaSetting(localized("Countrywide"));
    } else if (index == 1) {
        // The own city comes from the stored profile file, not from the session.
        const QVariantMap own = ownProfile();
        const QString city = own.value(NoteKey::City).toString();
        const QString province = own.value(NoteKey::Province).toString();
        // With no city in the profile the conditions stay as they were and the profile editor
        // opens; the room switch is still marked below.
        if (city.isEmpty()) {
            jumpToEidtUserInfo();
        } else {
            // A province chosen before does not go with the own city.
            services_.conditions.selectCity(province == city ? QString() : province, city);
            if (querySettingView_)
                querySettingView_->setAreaSetting(city);
        }
    }
    needSwitchChatRoom_ = true;
    showConditionSummary();
}

void PhotoWellViewController::setQueryAvatar() {
    if (!navigationController())
        return;
    // Row 1 stands for avatars only and row 0 for any, as the current selection shows.
    auto* list = new CustemSectionAndRowTableView(uikit::TableView::Style::Grouped);
    list->setSettingArray(QuerySettingView::avatarTitles());
    list->setSection(1);
    list->setCurrentSelect(services_.conditions.avatarOnly() ? 1 : 0);
    list->setDelegate(this);
    list->setTitle(localized("QuerySettingOfAvatar"));
    navigationController()->pushViewController(list, true);
}

void PhotoWellViewController::selectRowAtIndexPath(CustemSectionAndRowTableView&,
                                                   const uikit::IndexPath& indexPath) {
    // The chosen row goes to the conditions as is; the panel's text is then read back from them,
    // so it always matches what will be searched.
    services_.conditions.selectAvatar(indexPath.row);
    if (querySettingView_)
        querySettingView_->setAvatarSetting(
            QuerySettingView::avatarTitles().value(services_.conditions.avatarOnly() ? 1 : 0));
    showConditionSummary();
}

void PhotoWellViewController::setNetworkStatusText(const QString& text) {
    // Kept so that viewDidLoad can show it when the text comes before the view is loaded.
    networkStatusText_ = text;
    if (networkStatus_)
        networkStatus_->setText(text);
}

void PhotoWellViewController::joinOtherChatRoom(QString province, QString city) {
    // The same city as the one joined does nothing: the room is not left and joined again.
    if (!city.isEmpty() && city == joinCity_)
        return;
    // An empty city means countrywide; the banner then takes the account's own city.
    if (city.isEmpty()) {
        std::tie(province, city) = services_.session.ownCity();
        // Without a city of its own the account has no room to show: its profile comes first.
        if (city.isEmpty()) {
            jumpToEidtUserInfo();
            return;
        }
        if (city == joinCity_)
            return;
    }
    // Only one room is held at a time: the old one is left before the new one is joined.
    if (!joinChatRoomJid_.isEmpty())
        services_.client.LeaveRoom(joinChatRoomJid_.toUtf8().constData());
    // Zeroed so that a join that writes nothing leaves an empty address.
    char room[kJoinBufferLength] = {};
    const QByteArray provinceText = province.toUtf8();
    const QByteArray cityText = city.toUtf8();
    // An empty province goes out as null, as a countrywide or province-less city choice gives.
    services_.client.JoinRegionRoom(province.isEmpty() ? nullptr : provinceText.constData(),
                                    cityText.constData(), room, sizeof room);
    // qstrnlen stops at the buffer's end, so an address that fills all 20 bytes without a
    // terminator is still read within the buffer.
    joinChatRoomJid_ = QString::fromUtf8(room, int(qstrnlen(room, sizeof room)));
    // An empty address means the join gave nothing back, and nothing is recorded with the session;
    // the province and city are stored all the same.
    if (!joinChatRoomJid_.isEmpty())
        services_.session.roomJoinedHere(joinChatRoomJid_);
    joinProvince_ = province;
    joinCity_ = city;
    needSwitchChatRoom_ = false;
    if (cityChatPreview_)
        cityChatPreview_->setMsgStr(localized("ClickJoinChatRoom"));
}

void PhotoWellViewController::handlerCityRoomMessage(const foundation::Notification& notice) {
    const QVariantMap& info = notice.userInfo;
    // Only messages of the room this wall joined reach the banner; other rooms and other notice
    // types are dropped.
    if (info.value(NoteKey::NotifType).toInt() != MUCRoomRecvHandler::RoomMessage ||
        joinChatRoomJid_.isEmpty() || info.value(NoteKey::RoomJid).toString() != joinChatRoomJid_ ||
        !cityChatPreview_)
        return;
    const QString number = info.value(NoteKey::PhoneNumber).toString();
    // The shown name is the formatted number unless the store has a contact with a non-empty
    // nickname for that number.
    QString name = HandPhoneNumber::setNumberDisplay(number);
    const std::optional<ContactRecord> sender =
        number.isEmpty() ? std::nullopt : services_.store.contactWithNumber(number);
    if (sender && !sender->nickName.isEmpty())
        name = sender->nickName;
    // Message types other than text, image and voice leave the banner as it was.
    switch (info.value(NoteKey::MessageType).toInt()) {
        case ChatMessageTypeText:
            cityChatPreview_->setMsgStr(
                name + QStringLiteral("说:%1").arg(info.value(NoteKey::MessageText).toString()));
            break;
        case ChatMessageTypeImage:
            cityChatPreview_->setMsgStr(name + QStringLiteral("发了一张照片"));
            break;
        case ChatMessageTypeVoice:
            cityChatPreview_->setMsgStr(name + QStringLiteral("发了一条语音"));
            break;
        default:
            break;
    }
}

// The page starts where the records received so far end: after two pages of 20 the next starts at
// 40. The mode follows isQueryRecently_.
bool PhotoWellViewController::conditionQuery() {
    return searches_.send(services_.conditions.search(
        pages_.received(),
        isQueryRecently_ ? QueryConditions::NearMode : QueryConditions::NewMode));
}

// An index other than 0 or 1 keeps the current mode and still starts a new listing.
void PhotoWellViewController::queryNewOrNear(int index) {
    if (index == 0 || index == 1)
        isQueryRecently_ = index == 1;
    // The answer to come starts the listing anew; what the old one still merges is dropped.
    needReload_ = true;
    reloading_ = false;
    // A page still on its way belongs to the old listing: its answer must not start this one.
    searches_.passOverThoseOnTheirWay();
    // The merges of the old listing are marked dropped before the pages restart, so a merge that
    // finishes later cannot add old people to the new list.
    pages_.dropPendingMerges();
    // -1 means the total is unknown, so reloadTableViewDataSource does not stop at a count left
    // over from the old listing.
    total_ = -1;
    pages_.restart();
    conditionQuery();
}

void PhotoWellViewController::reloadTableViewDataSource() {
    // While the first page of a new listing is on its way a next page would be appended to the
    // old one; once that first page is lost (a time-out) asking again starts the listing.
    if (reloading_ || (needReload_ && searches_.outstanding() > 0) ||
        (total_ >= 0 && pages_.received() >= total_))
        return;
    // A search the core refused (not connected) leaves the wall free to ask again.
    reloading_ = conditionQuery();
}

// answerIsCurrent filters out answers that belong to searches passed over by a new listing.
void PhotoWellViewController::userNotification(const foundation::Notification& notice) {
    if (!searches_.answerIsCurrent())
        return;
    if (reloading_)
        finishReloading();
    // A time-out returns before the listing is restarted, so needReload_ stays set and the next
    // successful answer still starts the new listing.
    const bool timedOut = notice.object == UserInfoRecvHandler::QueryTimeOut;
    if (timedOut && loadingHUD_) {
        // Nothing has been shown yet: say why, and let the user pull to ask again.
        loadingHUD_->setLabelText(QStringLiteral("由于网络原因，查询超时"));
        loadingHUD_->disappearedAfterTime(TimeOutCaptionSeconds, true);
        return;
    }
    if (!timedOut)
        lastUpdated_ = foundation::Clock::now();
    if (loadingHUD_)
        loadingHUD_->hide(true);
    const QVariantMap& info = notice.userInfo;
    // The first answer after a new listing began empties the list; later answers add to it.
    if (needReload_)
        pages_.restart();
    needReload_ = false;
    // The total is taken only when the answer carries it; otherwise the last known value is kept.
    if (info.contains(NoteKey::UserTotle))
        total_ = info.value(NoteKey::UserTotle).toInt();
    // A time-out carries nothing: an empty answer.
    if (!pages_.addPage(info.value(NoteKey::UserInfo).toList()) && tableView_)
        tableView_->reloadData();
    // The room switch marked by a change of area happens here, once an answer has come under the
    // new conditions.
    if (needSwitchChatRoom_)
        joinOtherChatRoom(services_.conditions.province(), services_.conditions.city());
}

void PhotoWellViewController::pageMerged() {
    if (tableView_)
        tableView_->reloadData();
    // New rows may now be on screen whose profiles have not been asked for yet.
    loadInfoForOnscreenRows();
}

void PhotoWellViewController::changeViewStyle() {
    const bool leavingTiles = style_ == TileStyle;
    styleButton_->setImage(uikit::Image::named(leavingTiles ? "city_user_thumbnail_mode.png"
                                                            : "city_user_list_mode.png"));
    // The old picture is taken before the style changes; with instant animations nothing is taken
    // and no flip runs.
    const QPixmap before = uikit::Animation::isInstant() ? QPixmap() : tableView_->grab();
    style_ = leavingTiles ? ListStyle : TileStyle;
    tableView_->reloadData();
    // The other style shows other rows on screen, so their profiles are asked for anew.
    loadInfoForOnscreenRows();
    if (!before.isNull())
        flip(before, leavingTiles);
}

void PhotoWellViewController::flip(const QPixmap& before, bool fromRight) {
    // A turn still running ends where it is: the new one starts from what the table shows.
    if (flipView_)
        delete flipView_;
    const QImage from = before.toImage();
    // Taken after the reload in changeViewStyle, so this is the new style as the table now draws
    // it.
    const QImage to = tableView_->grab().toImage();
    auto* picture = new uikit::ImageView(tableView_->frame(), view());
    picture->setObjectName(QStringLiteral("photoWellFlip"));
    picture->setImage(uikit::Image(flipFrame(from, to, 0, fromRight), from.devicePixelRatio()));
    flipView_ = picture;
    // Parented to the picture, so the animation goes when the picture is deleted at its end.
    auto* turn = new QVariantAnimation(picture);
    turn->setDuration(int(FlipSeconds * 1000));
    turn->setStartValue(0.0);
    turn->setEndValue(180.0);
    connect(turn, &QVariantAnimation::valueChanged, picture,
            [picture, from, to, fromRight](const QVariant& degrees) {
                picture->setImage(uikit::Image(flipFrame(from, to, degrees.toDouble(), fromRight),
                                               to.devicePixelRatio()));
            });
    // The picture over the table is removed once the turn reaches 180 degrees, leaving the real
    // table visible.
    connect(turn, &QVariantAnimation::finished, picture, [picture] { picture->deleteLater(); });
    turn->start(QAbstractAnimation::DeleteWhenStopped);
}

int PhotoWellViewController::numberOfRowsInSection(uikit::TableView&, int) {
    const int users = int(pages_.users().size());
    // Rows are rounded up in tile style: 9 people give 3 rows, the last with one tile filled.
    return style_ == TileStyle ? (users + kTiles - 1) / kTiles : users;
}

double PhotoWellViewController::heightForRow(uikit::TableView& tableView, const uikit::IndexPath&) {
    // A row as tall as a quarter of the width keeps the tiles square.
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
        // Row 2 gets records 8 to 11; mid returns fewer at the end of the list and the remaining
        // tiles are emptied.
        cell->setItemFromArray(users.mid(indexPath.row * kTiles, kTiles));
        return cell;
    }
    auto* cell = qobject_cast<PhotoViewListStyleCell*>(tableView.dequeueReusableCell(kListCell));
    if (cell == nullptr) {
        cell = new PhotoViewListStyleCell(kListCell);
        cell->setAvatarCache(avatars_);
        cell->setSelectionStyle(uikit::TableViewCell::SelectionStyle::None);
        cell->setBackgroundView(new uikit::ImageView(
            uikit::Image::named("city_bluebar_list.png").stretchableImage(2, 0)));
    }
    // A row outside the list leaves the cell showing whatever it showed before.
    if (indexPath.row >= 0 && indexPath.row < users.size())
        cell->setUserInfo(users[indexPath.row]);
    return cell;
}

void PhotoWellViewController::didSelectRow(uikit::TableView&, const uikit::IndexPath& indexPath) {
    // Only list rows select through the table; in tile style each tile reports its own tap through
    // its select callback.
    if (style_ == ListStyle && indexPath.row >= 0 && indexPath.row < pages_.users().size())
        selectUserCheckInfo(pages_.users()[indexPath.row]);
}

void PhotoWellViewController::selectUserCheckInfo(const UserObjectInfo& user) {
    const QVariantMap own = ownProfile();
    // The area counts as given when either the province or the city is stored.
    const QString area = own.value(NoteKey::Province).toString().isEmpty()
                             ? own.value(NoteKey::City).toString()
                             : own.value(NoteKey::Province).toString();
    // A missing nickname, avatar, birthday or area shows the alert instead; its confirming button
    // opens the own profile's editor.
    if (own.value(NoteKey::NickName).toString().isEmpty() ||
        own.value(NoteKey::IconPath).toString().isEmpty() ||
        own.value(NoteKey::Brithday).toString().isEmpty() || area.isEmpty()) {
        // Others' profiles are for those who show their own.
        profileAlert_ = new uikit::AlertView(QString(), localized("NotInfoAlert"), this,
                                             localized("Cancel"), {localized("Done")});
        profileAlert_->show();
        return;
    }
    // The person is opened by their address, their phone number at the session's server, as a
    // stranger.
    services_.navigator.showFriendInfo(
        navigationController(),
        user.phoneNumber + QStringLiteral("@") + services_.session.serverName(),
        Navigator::Stranger);
}

void PhotoWellViewController::alertViewClickedButtonAtIndex(uikit::AlertView*, int index) {
    if (index == kEditProfileButton)
        jumpToEidtUserInfo();
}

void PhotoWellViewController::jumpToEidtUserInfo() {
    services_.navigator.editOwnProfile(navigationController());
}

void PhotoWellViewController::scrollViewDidScroll(uikit::ScrollView& scrollView) {
    // The wheel, the keys and jumps of the offset have no end of their own: the wall is at rest
    // once its offset keeps still a moment.
    scrollRest_->start();
    // The refresh header is told of the scroll only while the list is at or above its top, where
    // it can be pulled.
    if (refreshHeader_ && scrollView.contentOffset().y() <= 0)
        refreshHeader_->egoRefreshScrollViewDidScroll(scrollView);
    // Example: content 1000 high in a table 328 high gives a bottom of 672, so offsets from 670 to
    // 672 ask for the next page. y > 0 keeps content shorter than the table, whose bottom is at or
    // below 0, from asking on every scroll.
    const double bottom = scrollView.contentSize().height() - scrollView.frame().height();
    const double y = scrollView.contentOffset().y();
    if (y > 0 && y <= bottom && bottom - y <= kBottomSlack)
        reloadTableViewDataSource();
}

void PhotoWellViewController::scrollViewDidEndDragging(uikit::ScrollView& scrollView,
                                                       bool willDecelerate) {
    if (refreshHeader_ && scrollView.contentOffset().y() <= 0)
        refreshHeader_->egoRefreshScrollViewDidEndDragging(scrollView);
    // A drag that will not coast is over now; one that coasts ends in
    // scrollViewDidEndDecelerating.
    if (!willDecelerate)
        scrollingEnded();
}

void PhotoWellViewController::scrollViewDidEndDecelerating(uikit::ScrollView&) {
    scrollingEnded();
}

void PhotoWellViewController::scrollingEnded() {
    // Stopped so an end already reported is not reported a second time by the rest timer.
    scrollRest_->stop();
    loadInfoForOnscreenRows();
}

void PhotoWellViewController::loadInfoForOnscreenRows() {
    if (!tableView_)
        return;
    QList<UserObjectInfo>& users = pages_.users();
    for (const uikit::IndexPath& path : tableView_->indexPathsForVisibleRows()) {
        // A tile row covers four records: row 2 covers records 8 to 11, cut off at the end of the
        // list.
        const int first = style_ == TileStyle ? path.row * kTiles : path.row;
        const int last = style_ == TileStyle ? first + kTiles : first + 1;
        for (int index = first; index < last && index < users.size(); ++index)
            if (index >= 0 && !lookups_.lookUp(users[index]))
                return;
    }
}

void PhotoWellViewController::userInfoNotification(const foundation::Notification& notice) {
    // Each record the answer updated is redrawn through showUser with its index in the list.
    lookups_.answer(notice.userInfo, pages_.users(), [this](int index) { showUser(index); });
}

void PhotoWellViewController::showUser(int index) {
    if (!tableView_)
        return;
    const UserObjectInfo& user = pages_.users()[index];
    if (style_ == TileStyle) {
        // The row is the record's index divided by four; a row the table gives no tile cell for is
        // skipped, the next reload drawing it from the list.
        if (auto* cell = qobject_cast<PhotoViewTileStyleCell*>(
                tableView_->cellForRow(uikit::IndexPath{0, index / kTiles})))
            cell->reloadCellForUserInfo(user, index);
    } else if (auto* cell = qobject_cast<PhotoViewListStyleCell*>(
                   tableView_->cellForRow(uikit::IndexPath{0, index}))) {
        cell->setUserInfo(user);
    }
}
