/*
 * Drives another user's profile screen: viewDidLoad finds or makes the user's store row, copies
 * its details into details_ and its photos into the shared album, fills the header, then asks the
 * service for the profile. Notification callbacks feed the fetched profile (updateUserInfo), photo
 * downloads (handlerAvatarEvent) and roster answers (friendRelationshipChange) back into details_,
 * the album and friendShip_, which the table and action bar read on each reload. Friendship
 * actions go through action sheets, send a client request, show the shared progress indicator, and
 * mostly leave the roster answer to close it.
 */
#include "Classes/Profile/FriendsInfoViewController.h"

#include <algorithm>
#include <optional>

#include "Classes/Bridges/NotificationNames.h"
#include "Classes/Bridges/PhotoUploadResult.h"
#include "Classes/Navigation/SessionLink.h"
#include "Classes/Bridges/ProfileNotice.h"
#include "Classes/Bridges/RosterRecvHandler.h"
#include "Classes/Chat/Input/InputMoreView.h"
#include "Classes/Chat/SingleChatViewController.h"
#include "Classes/Profile/PhotoScrollViewController.h"
#include "Classes/Profile/ProfileAvatarView.h"
#include "Classes/Profile/StoredAlbum.h"
#include "Classes/Profile/UserPhotoInfo.h"
#include "Classes/Store/StoreQueries.h"
#include "Classes/Store/FriendRequestWriter.h"
#include "Classes/Store/RosterWriter.h"
#include "Classes/Support/HandPhoneNumber.h"
#include "Classes/Widgets/GridView/GridView.h"
#include "core/ClientResult.h"
#include "core/IXmppClient.h"
#include "core/PresenceStatus.h"
#include "platform/foundation/Bundle.h"
#include "platform/uikit/BarButtonItem.h"
#include "platform/uikit/Button.h"
#include "platform/uikit/Font.h"
#include "platform/uikit/Image.h"
#include "platform/uikit/ImageView.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/NavigationController.h"
#include "platform/uikit/NavigationItem.h"
#include "platform/uikit/TableViewCell.h"
#include "platform/uikit/TapGestureRecognizer.h"

namespace {

using foundation::localized;

const QString kDetailCell = QStringLiteral("normalInfoCell");
const QString kActionCell = QStringLiteral("actionBarCell");
// Delays handed to disappearedAfterTime: the short one after a roster answer or a black-list
// removal, the long one after a friend request went out so its message stays up longer.
constexpr double kQuickHide = 1.0;
constexpr double kAddedHide = 2.0;

// The client takes C strings, so each address is encoded as UTF-8 and the returned array keeps the
// bytes alive while constData() is used within the call.
QByteArray utf8(const QString& text) {
    return text.toUtf8();
}

// A picture of the bundle named `name` of type "png".
uikit::Image bundlePicture(const char* name) {
    // Example: "friendinfo_chat_btn" becomes the image named "friendinfo_chat_btn.png".
    return uikit::Image::named(QString::fromLatin1(name) + QStringLiteral(".png"));
}

}  // namespace

FriendsInfoViewController::FriendsInfoViewController(FriendProfileServices services,
                                                     QObject* parent)
    : uikit::ViewController(parent), services_(std::move(services)) {}

// The notification callbacks capture this, so they must be removed before the object goes away.
FriendsInfoViewController::~FriendsInfoViewController() {
    foundation::NotificationCenter::defaultCenter().removeObserversOf(this);
    // The indicator fades out on the view, which may outlive the screen.
    if (waitingView_)
        waitingView_->setDelegate(nullptr);
}

ContactRecord FriendsInfoViewController::contact() const {
    // Without a row every field of the record is empty or default, so callers need no null check.
    return friendInfo_ ? ContactRecord::of(*friendInfo_) : ContactRecord{};
}

QString FriendsInfoViewController::detail(const char* key) const {
    // A key not in details_ gives an empty string.
    return details_.value(QString::fromUtf8(key)).toString();
}

bool FriendsInfoViewController::isFriend() const {
    // madeFriend_ covers a friendship made on a screen opened from a chat, where friendShip_ stays
    // FromChat.
    return madeFriend_ || contact().isFriend;
}

// Building the screen.

void FriendsInfoViewController::loadView() {
    setTitle(localized("DetailInfo"));
    // The root is a fixed 320 by 416; the table follows its size through the autoresizing mask,
    // and the 182-point header matches FriendInfoView's default frame.
    auto* root = new uikit::View(QRectF(0, 0, 320, 416));
    tableView_ = new uikit::TableView(root->bounds(), uikit::TableView::Style::Grouped, root);
    tableView_->setObjectName(QStringLiteral("friendInfoTable"));
    tableView_->setAutoresizingMask(uikit::AutoresizingFlexibleWidth |
                                    uikit::AutoresizingFlexibleHeight);
    tableView_->setSeparatorColor(QColor::fromRgbF(0.686, 0.725, 0.773));
    tableView_->setBackgroundView(new uikit::ImageView(uikit::Image::named("bg.png")));
    tableView_->setSectionHeaderHeight(6);
    tableView_->setSectionFooterHeight(0);
    header_ = new FriendInfoView(QRectF(0, 0, 320, 182));
    header_->setBackgroundColor(Qt::gray);
    // Photo taps in the header come back through checkPhotoDetailWithEidt.
    header_->setDelegate(this);
    tableView_->setTableHeaderView(header_);
    tableView_->setDataSource(this);
    tableView_->setDelegate(this);
    setView(root);
}

void FriendsInfoViewController::viewDidLoad() {
    navigationItem()->setBackBarButtonItem(new uikit::BarButtonItem(
        localized("BackBarButtonTitle"), uikit::BarButtonItem::Style::Plain));
    // Start from an empty album so findOrAddRow fills it only from the store or the icon path.
    userPhotosInfo_->clear();
    // No address and no row means nothing to show: the screen is popped at once, before any
    // observer or menu button is set up.
    if (!findOrAddRow()) {
        if (navigationController() != nullptr)
            navigationController()->popViewControllerAnimated(false);
        return;
    }
    tableView_->reloadData();
    auto& center = foundation::NotificationCenter::defaultCenter();
    // Roster answers to the friendship requests made here; registered with this as owner so the
    // destructor removes it.
    center.addObserver(
        HandlerRosterRecvNotification, nullptr,
        [this](const foundation::Notification& notice) {
            friendRelationshipChange(notice.userInfo);
        },
        this);
    auto* more = new uikit::Button(QRectF(0, 0, 50, 30));
    more->setObjectName(QStringLiteral("friendshipMenuButton"));
    more->setBackgroundImage(bundlePicture("userinfo_morebtn"));
    more->addAction(uikit::ControlEventTouchUpInside,
                    [this](uikit::Control*) { controlFriendship(); });
    navigationItem()->setRightBarButtonItem(new uikit::BarButtonItem(more));
}

// The row the screen shows: the caller's, the stored one for the address, or a new one for a
// user the store does not know. False when there is no user to show.
bool FriendsInfoViewController::findOrAddRow() {
    // A row handed in by the caller wins; its address replaces any set with setUserJid.
    if (friendInfo_) {
        userJid_ = contact().jid;
        if (userJid_.isEmpty())
            return false;
        readDetails();
        getUserPhotos();
    } else if (userJid_.isEmpty()) {
        return false;
    } else if (!findStoredRow()) {
        if (!(friendInfo_ = services_.roster.addStranger(userJid_)))
            return false;
        readDetails();
    }
    // Every path that returns true fills the header and then asks the service, whose answer
    // refreshes both.
    loadUserPhotoView();
    fetchProfile();
    return true;
}

bool FriendsInfoViewController::findStoredRow() {
    friendInfo_ = services_.store.contactRow(userJid_);
    if (!friendInfo_)
        return false;
    const ContactRecord stored = contact();
    // A black-listed row overrides the mode the caller set; a stored friend turns any mode but
    // FromChat into Friend, so a screen opened from a chat keeps its mode.
    if (stored.inBlackList)
        friendShip_ = BlackListed;
    else if (stored.isFriend && friendShip_ != FromChat)
        friendShip_ = Friend;
    readDetails();
    getUserPhotos();
    return true;
}

// What the store holds may be old: the service's answer replaces it while the screen is open.
void FriendsInfoViewController::fetchProfile() {
    // The observer is added before the query goes out so the answer cannot arrive unheard;
    // updateUserInfo drops answers for other addresses.
    foundation::NotificationCenter::defaultCenter().addObserver(
        UpdateRosterInfoNotification, nullptr,
        [this](const foundation::Notification& notice) { updateUserInfo(notice.userInfo); }, this);
    services_.client.QueryUserInfo(utf8(userJid_).constData());
}

// The screen's copy of the row's details; a fetched profile replaces it without touching the
// store, which the roster writer keeps.
void FriendsInfoViewController::readDetails() {
    const ContactRecord stored = contact();
    // These keys must match those read through detail() and written by updateUserInfo, spelled as
    // they stand.
    details_.insert(QStringLiteral("NickName"), stored.nickName);
    details_.insert(QStringLiteral("Signature"), stored.signature);
    details_.insert(QStringLiteral("Sex"), stored.sex);
    details_.insert(QStringLiteral("Brithday"), stored.birthday);
    details_.insert(QStringLiteral("City"), stored.city);
    details_.insert(QStringLiteral("Icon_URL"), stored.iconPath);
}

void FriendsInfoViewController::getUserPhotos() {
    // storedAlbum sets downloading when some photo files are still being fetched; only then are
    // download notices watched.
    bool downloading = false;
    *userPhotosInfo_ = storedAlbum(services_.store, services_.client, userJid_, &downloading);
    if (downloading)
        observeDownloads();
}

void FriendsInfoViewController::observeDownloads() {
    // updateUserInfo calls this on every fetched profile; the flag keeps a single observer so each
    // download notice is handled once.
    if (watchingDownloads_)
        return;
    watchingDownloads_ = true;
    foundation::NotificationCenter::defaultCenter().addObserver(
        UploadUserAvatatrNotification, nullptr,
        [this](const foundation::Notification& notice) { handlerAvatarEvent(notice.userInfo); },
        this);
}

void FriendsInfoViewController::loadUserPhotoView() {
    // Called again after each fetched profile, so each step either replaces what it set before or
    // is guarded from running twice.
    if (!header_)
        return;
    ProfileAvatarView* avatar = header_->getUserAvatarView();
    const QString iconPath = detail("Icon_URL");
    header_->setUserInteractionEnabled(true);
    // The album's first entry is the avatar. With no photos and no icon path the default icon
    // shows and the header takes no touches; with only an icon path a one-entry album is made from
    // it so the avatar can still be opened.
    if (!userPhotosInfo_->empty()) {
        showAvatar(userPhotosInfo_->front());
    } else if (iconPath.isEmpty()) {
        avatar->setImage(uikit::Image::named("friend_icon.png"));
        header_->setUserInteractionEnabled(false);
    } else {
        auto photo = std::make_shared<UserPhotoInfo>();
        photo->userJid = contact().jid;
        photo->photoPath = iconPath;
        userPhotosInfo_->push_back(photo);
        showAvatar(photo);
    }
    header_->setUserPhotosInfo(userPhotosInfo_);
    // The tap recognizer is added on the first call only; it opens the album at entry 0, the
    // avatar.
    if (avatar->gestureRecognizers().isEmpty()) {
        avatar->setUserInteractionEnabled(true);
        avatar->addGestureRecognizer(
            new uikit::TapGestureRecognizer([this](uikit::GestureRecognizer*) {
                if (!userPhotosInfo_->empty())
                    checkPhotoDetailWithEidt(0, false);
            }));
    }
    const QString nickname = detail("NickName");
    // An empty nickname shows the formatted account number instead.
    header_->getNickNameLab()->setText(nickname.isEmpty() ? shownNumber() : nickname);
    header_->setSignatureText(detail("Signature"));
    // Unknown and Windows Phone leave the mark untouched, and since getModleLogo makes its view on
    // first use, none is created for them; a value outside the listed ones clears the picture.
    switch (contact().systemType) {
        case PlatformUnknown:
        case PlatformWindowsPhone:
            break;
        case PlatformAndroid:
            header_->getModleLogo()->setImage(bundlePicture("friendinfo_system_android"));
            break;
        case PlatformIos:
            header_->getModleLogo()->setImage(bundlePicture("friendinfo_system_ios"));
            break;
        case PlatformSymbian:
            header_->getModleLogo()->setImage(bundlePicture("friendinfo_system_symbian"));
            break;
        default:
            header_->getModleLogo()->setImage(uikit::Image());
            break;
    }
}

void FriendsInfoViewController::showAvatar(const UserPhotoInfoPtr& photo) {
    // An entry without a file yet keeps whatever the avatar shows; handlerAvatarEvent calls here
    // again once the file arrives.
    if (photo->photoPath.isEmpty())
        return;
    // A file that is no picture, or too large a one, leaves the default avatar.
    const uikit::Image picture = uikit::Image::withContentsOfFile(photo->photoPath);
    header_->getUserAvatarView()->setImage(picture.isNull() ? uikit::Image::named("friend_icon.png")
                                                            : picture);
}

QString FriendsInfoViewController::shownNumber() const {
    if (friendInfo_)
        return contact().shownNumber();
    return HandPhoneNumber::setNumberDisplay(userJid_.section('@', 0, 0));
}

QString FriendsInfoViewController::chatName() const {
    // Order of preference: the row's phoneName, then the nickname, then the shown number.
    if (const QString phoneName = contact().phoneName; !phoneName.isEmpty())
        return phoneName;
    const QString nickname = detail("NickName");
    return nickname.isEmpty() ? shownNumber() : nickname;
}

// The table.

int FriendsInfoViewController::numberOfRowsInSection(uikit::TableView&, int section) {
    // The action section holds only the bar; the detail section has one row for each DetailRow
    // before DetailRowCount.
    return section == ActionSection ? 1 : DetailRowCount;
}

uikit::TableViewCell* FriendsInfoViewController::cellForRow(uikit::TableView& tableView,
                                                            const uikit::IndexPath& indexPath) {
    if (indexPath.section == ActionSection) {
        auto* cell = tableView.dequeueReusableCell(kActionCell);
        if (cell == nullptr) {
            // The content view is hidden so the cell's own labels do not show under the bar.
            cell = new uikit::TableViewCell(uikit::TableViewCell::Style::Default, kActionCell);
            cell->setSelectionStyle(uikit::TableViewCell::SelectionStyle::None);
            cell->contentView()->hide();
        }
        // The bar covers the whole row and takes its touches.
        cell->addSubview(actionBar());
        return cell;
    }
    auto* cell = tableView.dequeueReusableCell(kDetailCell);
    if (cell == nullptr) {
        cell = new uikit::TableViewCell(uikit::TableViewCell::Style::Value2, kDetailCell);
        cell->setSelectionStyle(uikit::TableViewCell::SelectionStyle::None);
        cell->setTextFont(uikit::Font::systemFont(14));
        cell->setDetailTextFont(uikit::Font::systemFont(14));
        cell->setTextColor(QColor::fromRgbF(0.49, 0.49, 0.49));
        cell->setDetailTextColor(QColor::fromRgbF(0.196, 0.196, 0.196));
    }
    // Cells are reused, so the previous detail text is cleared before this row's is set.
    cell->setDetailText(QString());
    switch (indexPath.row) {
        case AccountRow:
            cell->setText(localized("Account"));
            cell->setDetailText(shownNumber());
            break;
        case SexRow:
            cell->setText(localized("Sex"));
            cell->setDetailText(detail("Sex"));
            break;
        case BirthdayRow:
            cell->setText(localized("Brithday"));
            cell->setDetailText(detail("Brithday"));
            break;
        case CityRow:
            cell->setText(localized("City"));
            cell->setDetailText(detail("City"));
            break;
        default:
            break;
    }
    return cell;
}

// The bar of the relation the screen shows now.
uikit::View* FriendsInfoViewController::actionBar() {
    // The bar is rebuilt only when the relation changed since it was built; the old one is deleted
    // and the QPointer clears itself.
    if (actionBar_ && barMode_ == friendShip_)
        return actionBar_;
    delete actionBar_;
    barMode_ = friendShip_;
    auto* bar = new uikit::View(QRectF(0, 0, 320, 44));
    bar->setObjectName(QStringLiteral("friendActionBar"));
    actionBar_ = bar;
    // BlackListed and AskedUs get two 152-point buttons; every other relation, Friend, FromChat
    // and Stranger included, gets three 101-point buttons for message, voice and call.
    switch (friendShip_) {
        case BlackListed: {
            barButton(bar, 0, 152, "friendinfo_chat_btn", "SendMessage",
                      &FriendsInfoViewController::sendTextMessage);
            auto* clean = barButton(bar, 152, 152, "friendinfo_clean_btn", "RemoveBlacklist",
                                    &FriendsInfoViewController::removeBlacklist);
            clean->setTitleEdgeInsets(QMarginsF(40, 0, 10, 0));
            break;
        }
        case AskedUs:
            barButton(bar, 0, 152, "friendinfo_accept_btn", "AcceptBtnTitle",
                      &FriendsInfoViewController::acceptFriendRequest);
            barButton(bar, 152, 152, "friendinfo_refuse_btn", "RefuseBtnTitle",
                      &FriendsInfoViewController::refuseFriendRequest);
            break;
        default:
            barButton(bar, 0, 101, "friendinfo_chat_btn", "SendMessage",
                      &FriendsInfoViewController::sendTextMessage);
            barButton(bar, 101, 101, "friendinfo_voicechat_btn", "VoiceMessage",
                      &FriendsInfoViewController::sendVoiceMessage);
            barButton(bar, 202, 101, "friendinfo_mircall_btn", "MirCall",
                      &FriendsInfoViewController::sendCall);
            break;
    }
    return bar;
}

uikit::Button* FriendsInfoViewController::barButton(uikit::View* bar, double x, double width,
                                                    const char* image, const char* titleKey,
                                                    void (FriendsInfoViewController::*action)()) {
    auto* button = new uikit::Button(QRectF(x, 0, width, 44), bar);
    // The title key doubles as the object name, so a button can be found by it.
    button->setObjectName(QString::fromLatin1(titleKey));
    button->setBackgroundImage(bundlePicture(image));
    // The pressed picture is looked up by adding "_p" to the name, e.g.
    // "friendinfo_chat_btn_p.png"; when the bundle has none the button keeps its normal picture
    // while held.
    const uikit::Image pressed = bundlePicture((QByteArray(image) + "_p").constData());
    if (!pressed.isNull())
        button->setBackgroundImage(pressed, uikit::ControlStateHighlighted);
    button->setTitle(localized(titleKey));
    button->titleLabel()->setFont(uikit::Font::systemFont(13));
    button->setTitleColor(Qt::black);
    button->setTitleShadowColor(Qt::white);
    button->titleLabel()->setShadowOffset(QPointF(0.5, 1));
    // The member pointer is captured by value, so each button calls its own action on this screen
    // when tapped.
    button->addAction(uikit::ControlEventTouchUpInside,
                      [this, action](uikit::Control*) { (this->*action)(); });
    return button;
}

QList<uikit::Button*> FriendsInfoViewController::actionButtons() const {
    QList<uikit::Button*> buttons;
    if (actionBar_)
        buttons = actionBar_->findChildren<uikit::Button*>(QString(), Qt::FindDirectChildrenOnly);
    // findChildren does not promise an order by position, so the buttons are sorted by x: 0, 101,
    // 202 for the three-button bar.
    std::sort(buttons.begin(), buttons.end(),
              [](auto* a, auto* b) { return a->frame().x() < b->frame().x(); });
    return buttons;
}

// Chat and call.

SingleChatViewController* FriendsInfoViewController::openChat() {
    // Without a navigation controller nothing opens and nullptr is returned, so sendVoiceMessage
    // then does nothing.
    auto* navigation = navigationController();
    if (navigation == nullptr)
        return nullptr;
    // Back to the chat with this user when the profile was opened from it.
    for (auto* screen : navigation->viewControllers()) {
        auto* chat = qobject_cast<SingleChatViewController*>(screen);
        if (chat && chat->dialogueJid() == contact().jid) {
            navigation->popToViewController(chat, true);
            return chat;
        }
    }
    // Otherwise the navigator opens a new chat named by chatName().
    return services_.navigator.openChat(navigation, contact().jid, chatName());
}

void FriendsInfoViewController::sendTextMessage() {
    openChat();
}

void FriendsInfoViewController::sendVoiceMessage() {
    // Voice input starts in whichever chat openChat returned, reused or new.
    if (auto* chat = openChat())
        chat->inputImageOrVoice();
}

void FriendsInfoViewController::sendCall() {
    services_.navigator.call(userJid_ + QStringLiteral("/mv"));
}

// The friendship menu.

void FriendsInfoViewController::controlFriendship() {
    // No menu while the user's friend request is pending, since the bar offers accept and refuse,
    // and none while a sheet is already showing.
    if (friendShip_ == AskedUs || (actionSheet_ && actionSheet_->isShowing()))
        return;
    // A black-listed user gets only the removal item; others get the black-list item plus either
    // delete or add, chosen by isFriend().
    if (friendShip_ == BlackListed) {
        actionSheet_ = new uikit::ActionSheet(QString(), this, QStringLiteral("取消"),
                                              QStringLiteral("移出黑名单"));
    } else {
        actionSheet_ = new uikit::ActionSheet(
            QString(), this, QStringLiteral("取消"), QStringLiteral("列入黑名单"),
            {isFriend() ? QStringLiteral("删除") : QStringLiteral("加为好友")});
    }
    actionSheet_->setTag(FriendshipSheetTag);
    actionSheet_->showInView(view());
}

void FriendsInfoViewController::showConfirmation(const char* titleKey, int tag) {
    // Replaces actionSheet_ with a confirmation whose tag tells actionSheetClickedButtonAtIndex
    // which request to send on Done.
    actionSheet_ =
        new uikit::ActionSheet(localized(titleKey), this, localized("Cancel"), localized("Done"));
    actionSheet_->setTag(tag);
    actionSheet_->showInView(view());
}

void FriendsInfoViewController::actionSheetClickedButtonAtIndex(uikit::ActionSheet* sheet,
                                                                int index) {
    // Cleared first so the friendship menu can open again, and so the confirmation opened below
    // can take its place.
    actionSheet_ = nullptr;
    if (index == sheet->cancelButtonIndex())
        return;
    switch (sheet->tag()) {
        case FriendshipSheetTag:
            // Index 0 is the black-list item and index 1 the add-or-delete item, matching the
            // sheet built in controlFriendship; a black-listed sheet has no index 1.
            if (index == 0)
                friendShip_ == BlackListed ? removeBlacklist() : addToBlacklist();
            else if (index == 1 && friendShip_ != BlackListed)
                isFriend() ? deleteFriends() : addBuddy();
            break;
        case BlackListSheetTag:
            // Index 0 is Done. requestSent shows the indicator only when the request went out, and
            // it is then marked in progress until friendRelationshipChange hides it on the roster
            // answer.
            if (index == 0 &&
                requestSent(services_.client.AddToBlackList(utf8(userJid_).constData()),
                            "RequestSending"))
                waitingView_->setTaskInProgress(true);
            break;
        case DeleteSheetTag:
            if (index == 0 && requestSent(services_.client.RemoveFriend(utf8(userJid_).constData()),
                                          "RequestSending"))
                waitingView_->setTaskInProgress(true);
            break;
        default:
            break;
    }
}

void FriendsInfoViewController::addToBlacklist() {
    showConfirmation("ActionSheetTitle_AddBlacklist", BlackListSheetTag);
}

void FriendsInfoViewController::deleteFriends() {
    showConfirmation("ActionSheetTitle_Detlet", DeleteSheetTag);
}

// Friendship requests.

bool FriendsInfoViewController::requestSent(int result, const char* waiting) {
    // Not connected: a new login is asked for and nothing is shown. Any other failure returns
    // false silently; only ResultOk shows the waiting indicator.
    if (result == ResultNotConnected) {
        services_.session.loginAgain();
        return false;
    }
    if (result != ResultOk)
        return false;
    showWaiting(localized(waiting));
    return true;
}

void FriendsInfoViewController::showWaiting(const QString& text) {
    // One indicator at a time: it removes itself from the view when hidden and hudWasHidden clears
    // the pointer, so the next request makes a fresh one.
    if (!waitingView_) {
        waitingView_ = new ProgressHUD(view());
        waitingView_->setObjectName(QStringLiteral("friendshipHUD"));
        view()->addSubview(waitingView_);
        waitingView_->setDelegate(this);
        waitingView_->setRemoveFromSuperViewOnHide(true);
    }
    waitingView_->setMode(ProgressHUD::Indeterminate);
    waitingView_->setLabelText(text);
    waitingView_->show(true);
}

void FriendsInfoViewController::addBuddy() {
    // addBuddy and acceptFriendRequest both call AddFriend; only the last argument differs, 0 here
    // and 2 when accepting.
    if (!requestSent(services_.client.AddFriend(utf8(userJid_).constData(), nullptr, 0),
                     "AddFriendsLoad"))
        return;
    // The request went out: the user is told so, not left with the sending panel.
    showDone("AddFriendsSent");
    // Unlike the other requests, this one hides on its own after kAddedHide rather than waiting
    // for the roster answer.
    waitingView_->disappearedAfterTime(kAddedHide, true);
}

void FriendsInfoViewController::acceptFriendRequest() {
    // The indicator stays until a roster notice, such as FriendAdded, hides it.
    requestSent(services_.client.AddFriend(utf8(userJid_).constData(), nullptr, 2), "AcceptRquest");
}

void FriendsInfoViewController::removeBlacklist() {
    if (!requestSent(services_.client.RemoveFromBlackList(utf8(userJid_).constData()),
                     "RequestSending"))
        return;
    // The roster is updated at once, without waiting for the service's answer; friendShip_ is left
    // as it is.
    services_.roster.takenOffBlackList(userJid_);
    waitingView_->disappearedAfterTime(kQuickHide, true);
}

// Refused here only: the user is not told.
void FriendsInfoViewController::refuseFriendRequest() {
    // A missing request row is passed over; the relation still becomes Stranger and the reload
    // rebuilds the bar with the chat buttons.
    if (const coredata::ConstObjectPtr request = services_.store.friendRequestRowFrom(userJid_))
        services_.requests.refuse(request);
    friendShip_ = Stranger;
    tableView_->reloadData();
}

// What the service answers.

void FriendsInfoViewController::updateUserInfo(const QVariantMap& info) {
    // Only successful answers for this screen's address are taken; fields go into details_ only,
    // and the store is not written here.
    if (!info.value(NoteKey::Result).toBool() ||
        info.value(NoteKey::userjid).toString() != userJid_)
        return;
    details_.insert(QStringLiteral("Icon_URL"), info.value(NoteKey::IconPath));
    for (const char* key : {NoteKey::NickName, NoteKey::Signature, NoteKey::Brithday, NoteKey::Sex})
        details_.insert(QString::fromLatin1(key), info.value(key));
    details_.insert(QStringLiteral("City"), ProfileNotice::area(info));
    tableView_->reloadData();

    // Photos already here are kept with their files; only new ones are downloaded.
    const UserPhotoAlbum known = *userPhotosInfo_;
    userPhotosInfo_->clear();
    for (const ProfileNotice::AlbumEntry& entry : ProfileNotice::albumEntries(info)) {
        const auto kept = std::find_if(known.begin(), known.end(), [&](const auto& photo) {
            return photo->photoHash == entry.hash;
        });
        auto photo = kept != known.end() ? *kept : std::make_shared<UserPhotoInfo>();
        photo->userJid = userJid_;
        photo->photoHash = entry.hash;
        photo->photoIndex = entry.index;
        // Only entries without a small file are downloaded; the file's path arrives later through
        // handlerAvatarEvent.
        if (photo->photoPath.isEmpty())
            services_.client.DownloadPhoto(utf8(userJid_).constData(), utf8(entry.hash).constData(),
                                           0, 1);
        photo->photoFileSize = entry.fileSize;
        userPhotosInfo_->push_back(photo);
    }
    // The avatar leads the album wherever the service listed it.
    std::stable_sort(
        userPhotosInfo_->begin(), userPhotosInfo_->end(),
        [](const auto& a, const auto& b) { return a->photoIndex.toInt() < b->photoIndex.toInt(); });
    // The sort above turns photoIndex values "2", "0", "1" into "0", "1", "2", and being stable
    // keeps equal indexes in the service's order. Downloads requested above are watched from here
    // on; observeDownloads adds its observer only once.
    observeDownloads();
    // Redraws the header from the new details and album; the grid is then reloaded so its cells
    // match.
    loadUserPhotoView();
    if (header_ && header_->userPhotosView())
        header_->userPhotosView()->reloadData();
}

void FriendsInfoViewController::handlerAvatarEvent(const QVariantMap& info) {
    // Only finished downloads are handled, and every entry carrying the same hash is updated.
    if (info.value(NoteKey::UploadResult).toInt() != PhotoDownloaded)
        return;
    const QString hash = info.value(NoteKey::photoHash).toString();
    const QString path = info.value(NoteKey::localPath).toString();
    const bool fullSize = info.value(NoteKey::isHDImage).toBool();
    for (size_t i = 0; i < userPhotosInfo_->size(); ++i) {
        const UserPhotoInfoPtr& photo = (*userPhotosInfo_)[i];
        if (photo->photoHash != hash)
            continue;
        photo->userJid = userJid_;
        // A full-size file only records its path and changes nothing on screen.
        if (fullSize) {
            photo->photoHDPath = path;
            continue;
        }
        // A small file already known is kept, so a repeated notice does not redraw.
        if (!photo->photoPath.isEmpty())
            continue;
        photo->photoPath = path;
        // Entry 0 is the avatar and the grid shows entries from 1 on, so entry i is grid item i -
        // 1; example: entry 2 reloads grid item 1. Without a grid the album is handed to the
        // header again.
        if (i == 0)
            showAvatar(photo);
        else if (header_ && header_->userPhotosView())
            header_->userPhotosView()->reloadObjectAtIndex(int(i) - 1, true);
        else if (header_)
            header_->setUserPhotosInfo(userPhotosInfo_);
    }
}

void FriendsInfoViewController::friendRelationshipChange(const QVariantMap& info) {
    const QString jid = info.value(NoteKey::jid).toString();
    const bool aboutUser = jid == userJid_;
    // The user-specific cases ignore notices that name another address.
    switch (info.value(NoteKey::NotifType).toInt()) {
        case RosterRecvHandler::FriendAdded:
            if (!aboutUser)
                return;
            showDone("AddFriendSuccess");
            // On a screen opened from a chat friendShip_ stays FromChat so the bar keeps its mode;
            // madeFriend_ makes isFriend() true instead.
            if (friendShip_ == FromChat)
                madeFriend_ = true;
            else
                friendShip_ = Friend;
            tableView_->reloadData();
            break;
        case RosterRecvHandler::AddFriendFailed:
            if (aboutUser)
                showText("AddFriendFailed");
            break;
        // A removal pops to the root whatever address it names; its success text shows only for
        // this user.
        case RosterRecvHandler::FriendRemoved:
            if (aboutUser)
                showDone("DeleteFriendSucc");
            popToRoot();
            break;
        case RosterRecvHandler::RemoveFriendFailed:
            if (aboutUser)
                showText("DeleteFriendFailed");
            break;
        case RosterRecvHandler::BlackList:
            // A black-listing shows its text and pops to the root whatever address the notice
            // names.
            showDone("BlacklistSucc");
            popToRoot();
            break;
        case RosterRecvHandler::BlackListAddFailed:
            // Failed black-list additions name their addresses in a list, not in the jid field.
            if (info.value(NoteKey::jids).toStringList().contains(userJid_))
                showText("BLAddFailed");
            break;
        case RosterRecvHandler::BlackListRemoveFailed:
            if (aboutUser)
                showText("BLDeleteFailed");
            break;
        default:
            // Any other notice returns before the indicator is touched.
            return;
    }
    // Every handled case, matching user or not, hides any indicator after kQuickHide.
    if (waitingView_)
        waitingView_->disappearedAfterTime(kQuickHide, true);
}

void FriendsInfoViewController::showText(const char* textKey) {
    // Texts go only onto an indicator already showing; with none, nothing is shown.
    if (!waitingView_)
        return;
    // Not under the check mark of a request that went out.
    waitingView_->setMode(ProgressHUD::Indeterminate);
    waitingView_->setLabelText(localized(textKey));
}

void FriendsInfoViewController::showDone(const char* textKey) {
    if (!waitingView_)
        return;
    waitingView_->setCustomView(new uikit::ImageView(uikit::Image::named("37x-Checkmark.png")));
    waitingView_->setMode(ProgressHUD::CustomView);
    waitingView_->setLabelText(localized(textKey));
}

void FriendsInfoViewController::popToRoot() {
    if (navigationController() != nullptr)
        navigationController()->popToRootViewControllerAnimated(true);
}

// The indicator removes itself from the view once hidden.
void FriendsInfoViewController::hudWasHidden() {
    waitingView_ = nullptr;
}

void FriendsInfoViewController::checkPhotoDetailWithEidt(int index, bool) {
    // index counts album entries with the avatar at 0; the edit flag is not used on this screen.
    PhotoScrollViewController::pushAlbumPhotos(navigationController(), services_.client,
                                               *userPhotosInfo_, index);
}
