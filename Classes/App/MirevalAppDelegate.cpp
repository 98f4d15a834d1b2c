#include "Classes/App/MirevalAppDelegate.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QFile>
#include <QLoggingCategory>
#include <QStringDecoder>
#include <QTimer>

#include <algorithm>
#include <optional>

#include "Classes/Support/ClientIdentity.h"
#include "Classes/Account/AuthCodeViewController.h"
#include "Classes/Account/UserLoginViewController.h"
#include "Classes/Account/loginViewController.h"
#include "Classes/App/CrashLog.h"
#include "Classes/Store/ContactsTable.h"
#include "Classes/Store/DBManager.h"
#include "Classes/Store/HistoryWriter.h"
#include "Classes/Support/HandPhoneNumber.h"
#include "Classes/Support/HostCache.h"
#include "Classes/Support/DeviceIdentity.h"
#include "Classes/Support/KeychainUtils.h"
#include "Classes/Store/MessageSender.h"
#include "Classes/Store/MessageWriter.h"
#include "Classes/Bridges/NotificationNames.h"
#include "Classes/Widgets/ProgressHUD.h"
#include "Classes/Support/Reachability.h"
#include "Classes/Store/RoomWriter.h"
#include "Classes/Store/RosterWriter.h"
#include "Classes/App/ServerList.h"
#include "Classes/App/ServiceCertificate.h"
#include "Classes/App/ServerName.h"
#include "Classes/App/UnreadableStoreAlert.h"
#include "Classes/Widgets/StatusBarView.h"
#include "Classes/App/UpdateNotice.h"
#include "Classes/Support/SystemAccount.h"
#include "Classes/Support/VersionText.h"
#include "Classes/Calls/CallServices.h"
#include "Classes/Calls/CallHistoryViewController.h"
#include "Classes/Calls/InCallViewController.h"
#include "Classes/Calls/MirCallViewController.h"
#include "Classes/Calls/OnCallViewController.h"
#include "Classes/Chat/Cells/DialogueCell.h"
#include "Classes/Chat/DialogueViewController.h"
#include "Classes/Chat/FriendRequestViewController.h"
#include "Classes/Chat/SingleChatViewController.h"
#include "Classes/Rooms/CityChatRoomViewController.h"
#include "Classes/Rooms/MUCRoomViewController.h"
#include "Classes/Friends/AddFriendViewController.h"
#include "Classes/Friends/SmsInvitation.h"
#include "Classes/Profile/PhotoScrollViewController.h"
#include "Classes/Friends/BlackListViewController.h"
#include "Classes/Friends/MyFriendsViewController.h"
#include "Classes/People/OnlineUserViewController.h"
#include "Classes/People/PhotoWellViewController.h"
#include "Classes/People/QueryConditions.h"
#include "Classes/Profile/FriendsInfoViewController.h"
#include "Classes/Profile/UserInfoViewController.h"
#include "Classes/Rooms/InvitedFriendViewController.h"
#include "Classes/Rooms/MUCRoomMemberViewController.h"
#include "Classes/Rooms/RoomServices.h"
#include "Classes/Rooms/TopicChatRoomViewController.h"
#include "Classes/Settings/EmbeddedAppViewController.h"
#include "Classes/Settings/SettingViewController.h"
#include "Classes/Settings/WebViewController.h"
#include "Classes/Settings/SplashViewController.h"
#include "core/ConnectionError.h"
#include "core/IXmppClient.h"
#include "platform/audio/SystemSound.h"
#include "platform/audio/Vibration.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/BundleTranslator.h"
#include "platform/foundation/DocumentsFolder.h"
#include "platform/foundation/MainQueue.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/Timer.h"
#include "platform/foundation/URLConnection.h"
#include "platform/foundation/UnreadableFile.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/systemconfiguration/NetworkReachability.h"
#include "platform/uikit/AlertView.h"
#include "platform/uikit/Application.h"
#include "platform/uikit/BarButtonItem.h"
#include "platform/uikit/NavigationItem.h"
#include "platform/uikit/Image.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/NavigationController.h"
#include "platform/uikit/TabBarController.h"
#include "platform/uikit/Window.h"

namespace {

// Quiet unless asked for (QT_LOGGING_RULES="mireval.lifecycle=true").
Q_LOGGING_CATEGORY(lifeCycle, "mireval.lifecycle", QtWarningMsg)

// The five tabs: conversations, call history, friends and address book, calls, more.
struct TabSpec {
    const char* title;
    const char* image;
    bool navigationBarHidden;
};
constexpr TabSpec kTabs[] = {
    {"Mireval", "menu_chattings", false}, {"通话记录", "menu_history", false},
    {"通讯录", "menu_adbook", false},     {"MirCall", "menu_mircall", true},
    {"更多", "menu_more", false},
};
constexpr int kVersionTab = 3;
constexpr int kCallHistoryTab = 1;
constexpr int kDialPadTab = 3;
constexpr int kFriendsTab = 2;
constexpr int kAppsTab = 4;

// Keychain services: passwords of accepted logins and SMS codes that logged an account in.
constexpr const char* kPasswordService = "Mireval";
constexpr const char* kAuthCodeService = "MirevalAuthCode";
// The user default that lists the numbers that logged in on this device.
constexpr char kKnownNumbersKey[] = "LoggedInNumbers";

constexpr int kUpdatePagePort = 5280;
constexpr int kUpdatePageTimeoutMs = 60000;

foundation::UserDefaults& defaults() {
    return foundation::UserDefaults::standardUserDefaults();
}

// A password of exactly four ASCII digits goes to the service as an SMS code (IXmppClient::Login).
bool isSmsCode(const QString& password) {
    return password.size() == 4 && std::all_of(password.begin(), password.end(), [](QChar c) {
               return c >= QLatin1Char('0') && c <= QLatin1Char('9');
           });
}

using foundation::localized;

QString keychainValue(const QString& account, const char* service) {
    std::optional<int> error;
    return KeychainUtils::getPasswordForUsername(account, QString::fromUtf8(service), error);
}

void storeInKeychain(const QString& account, const QString& value, const char* service) {
    std::optional<int> error;
    KeychainUtils::storeUsername(account, value, QString::fromUtf8(service), true, error);
}

void removeFromKeychain(const QString& account, const char* service) {
    std::optional<int> error;
    KeychainUtils::deleteItemForUsername(account, QString::fromUtf8(service), error);
}

// The device identity sent with an SMS-code request: the one kept in the keychain, or a new
// one stored there.
QString networkTitle(int status) {
    switch (status) {
        case Session::GettingUserData:
            return localized("GetUserData");
        case Session::Connecting:
            return localized("Connecting");
        case Session::Online:
            return localized("Online_Status");
        default:
            return localized("Offline_Status");
    }
}

// Hides a screen at once and frees it once the current event is done (it may be the caller).
void dismissController(uikit::ViewController* controller) {
    if (controller == nullptr)
        return;
    if (controller->isViewLoaded())
        controller->view()->hide();
    controller->deleteLater();
}

}  // namespace

MirevalAppDelegate::MirevalAppDelegate() {
    connect(&session_, &Session::networkStatusChanged, this, [this](int status) {
        updateNetworkTitle();
        emit currNetworkStatusChanged(status);
    });
    smsInvitation_ = std::make_unique<SmsInvitation>(
        [this]() -> uikit::ViewController* { return tabBarController_.data(); });
    // Until the friends tab takes it, the invitation alert's number is invited from here.
    rosterHost_.screens.sendSMSInviteFriends = [this](const QString& number) {
        smsInvitation_->sendSMSInviteFriends(number);
    };
    // The settings that hold until the user changes them.
    defaults().registerDefaults({{"VoiceQualityLevel", 1},
                                 {"MessageValue", true},
                                 {"SoundValue", false},
                                 {"ShockValue", true},
                                 {"ExitValue", false}});
}

MirevalAppDelegate* MirevalAppDelegate::shared() {
    uikit::Application* application = uikit::Application::sharedApplication();
    return application != nullptr ? dynamic_cast<MirevalAppDelegate*>(application->delegate())
                                  : nullptr;
}

MirevalAppDelegate::~MirevalAppDelegate() {
    foundation::NotificationCenter::defaultCenter().removeObserversOf(this);
    audio::Vibration::setHandler({});
    // The incoming-call screen lets go of the call bridge as it goes: before the bridges do.
    delete inCallView_.data();
    session_.stop();
    delete loadHUD_;
    delete userLoginNav_;
    delete loginNav_;
    delete tabBarController_;
    delete window_;
    session_.useAccountFolder({});
}

void MirevalAppDelegate::showBanner(const QString& text) {
    if (overlayWindow_ == nullptr)
        return;
    overlayWindow_->messageLable()->setText(text);
    overlayWindow_->messageAlertWithAnimation(true, true, BannerSeconds);
}

void MirevalAppDelegate::messagesArrived(const QString& from, int count) {
    msgFormJid_ = from;
    systemSetting(count);
}

void MirevalAppDelegate::conversationChanged(const std::shared_ptr<ContactsTable>& contact) {
    if (dialogueList_)
        dialogueList_->updateTableWithMessage(contact);
}

void MirevalAppDelegate::roomChanged(const coredata::ManagedObjectPtr& room) {
    if (dialogueList_)
        dialogueList_->updateTableWithMUCRoom(room);
}

void MirevalAppDelegate::messagesNotSaved() {
    showAlert(localized("AlertTitle_StoreNotSaved"), localized("AlertMsg_StoreNotSaved"));
}

IXmppClient& MirevalAppDelegate::client() const {
    return session_.client();
}

ConnectHandler::DelegateLease MirevalAppDelegate::leaseAccountAnswers(UserLoginDelegate& delegate) {
    return session_.bridges().connection().setDelegate(delegate);
}

bool MirevalAppDelegate::didFinishLaunching(uikit::Application& application) {
    qCInfo(lifeCycle) << "launched";
    CrashLog::install();
    translator_ = std::make_unique<foundation::BundleTranslator>(foundation::Bundle::mainBundle());
    translator_->install();
    haveUserInfo_ = false;
    haveNickNmae_ = true;
    serverIndex_ = 1;
    versions_ = QCoreApplication::applicationVersion();
    if (versions_.isEmpty())
        versions_ = QString::fromUtf8(kClientVersion);
    if (!defaults().objectForKey("CurrentVersion").isValid()) {
        needGetFriendList_ = true;
        defaults().setObject("CurrentVersion", versions_);
    }
    observeNotifications();
    session_.launch();
    session_.bridges().connection().setPasswordSink(
        [this](const QString& password) { keepHandedOutPassword(password); });
    session_.bridges().calls().setMissedCallSink(
        [this](const QString& number, const std::optional<QDateTime>& startTime) {
            if (session_.storeInUse())
                callHistoryWriter_.recordMissedCall(number, startTime);
        });

    window_ = new uikit::Window(QRectF(0, 0, 320, 480));
    window_->setFixedSize(320, 480);
    overlayWindow_ = new StatusBarView(QRectF(0, 0, 320, 20), window_);
    application.setKeyWindow(window_);
    // The desktop has no vibrator: the window shakes instead.
    audio::Vibration::setHandler([window = window_] { audio::Vibration::shake(window); });

    loadServerList();
    launchWithStoredLogin();
    window_->makeKeyAndVisible();
    unreadableFiles_.showIn(window_);
    session_.startTicking();
    return true;
}

void MirevalAppDelegate::observeNotifications() {
    auto& center = foundation::NotificationCenter::defaultCenter();
    center.removeObserversOf(this);
    center.addObserver(
        ConnectServerNotification, nullptr,
        [this](const foundation::Notification& note) { handlerConnect(note.userInfo); }, this);
    center.addObserver(
        AudioRequestNotification, nullptr,
        [this](const foundation::Notification& note) { audioRequestNotification(note.userInfo); },
        this);
    center.addObserver(
        Reachability::kReachabilityChangedNotification, nullptr,
        [this](const foundation::Notification&) { reachabilityChanged(); }, this);
}

StockPageSource MirevalAppDelegate::stockPageSource() const {
    // The key is configuration the service shares; without it both use the built-in one.
    QString key = qEnvironmentVariable("MIREVAL_STOCK_PAGE_KEY");
    if (key.isEmpty())
        key = QString::fromLatin1(WebViewController::DefaultStockPageKey);
    return {currentIP_, key, ServiceCertificate().filePath()};
}

QStringList MirevalAppDelegate::defaultServerHosts() {
    QString server = qEnvironmentVariable("MIREVAL_SERVER");
    if (server.isEmpty())
        server = QStringLiteral("127.0.0.1");
    return {server, server, server};
}

void MirevalAppDelegate::loadServerList() {
    const ServerList::Loaded loaded = ServerList().load(defaultServerHosts());
    // Entry 0 stands for the list's date, so hosts are tried from index 1 on.
    serverArray_ = QStringList{QString()} + loaded.hosts;
    serverListRefreshDue_ = loaded.needsRefresh;
    serverIndex_ = 1;
    currentIP_ = HostCache(QString(), versions_).resolve(serverArray_.value(serverIndex_));
}

void MirevalAppDelegate::launchWithStoredLogin() {
    // Settings that could not be read were written by an earlier start: no first-run guide.
    if (!defaults().loadError().isEmpty())
        defaults().setObject("AlreadyUse", true);
    if (!defaults().boolForKey("AlreadyUse")) {
        showGuide();
        return;
    }
    QString password;
    const auto stored = foundation::UnreadableFile::readPropertyList(
        foundation::DocumentsFolder::pathFor("UserInfo.plist"), QMetaType::QVariantMap);
    if (stored.value) {
        const QVariantMap user = stored.value->toMap();
        haveUserInfo_ = true;
        session_.setSelfPhoneNumber(user.value("PhoneNumber").toString());
        userNickName_ = user.value("NickName").toString();
        password = keptLogin(session_.selfPhoneNumber());
    }
    if (password.isEmpty()) {
        if (defaults().stringForKey("CurrentView") == QLatin1String("GetAuthCodeView"))
            startWithRegistView();
        else
            startLoginViewWithModel(0);
        return;
    }
    session_.createFolder();
    if (!accountStoreOpens()) {
        // The account's screens show behind the question, empty, and no login goes out.
        startWithLoginView();
        askAboutUnopenedStore([this] {
            // The screens made without a store are made again on the one that opened.
            dismissController(tabBarController_);
            tabBarController_ = nullptr;
            launchWithStoredLogin();
        });
        return;
    }
    // The stored conversations show first; the connection to the server (its connect, TLS and
    // login exchange) starts once the window has painted them.
    const QByteArray jid = (session_.selfPhoneNumber() + "@" + currentIP_).toUtf8();
    auto login = [this, jid, secret = password.toUtf8()] {
        const int result = client().Login(jid.constData(), secret.constData(), kPlatformKind,
                                          platformString().toUtf8().constData(), kClientVersion, 1);
        if (result != ResultOk)
            startLoginViewWithModel(0);
        else
            tellCoreOwnNickname();
    };
    if (window_)
        window_->afterFirstFrame(login);
    startWithLoginView();
    if (!window_)
        login();
}

void MirevalAppDelegate::willResignActive(uikit::Application&) {
    qCInfo(lifeCycle) << "resigned active";
    isSleepStatus_ = true;
    // A call goes on while another window has the focus; it ends when the program quits.
    // Messages still going out when the window is left count as failed; before any login
    // there is no store to touch.
    if (!startWithRegist_ && session_.storeInUse())
        DBManager::sharedDBManager().changeMessageStatus();
}

void MirevalAppDelegate::didBecomeActive(uikit::Application& application) {
    qCInfo(lifeCycle) << "became active";
    application.setApplicationIconBadgeNumber(0);
    if (isSleepStatus_ && !startWithRegist_)
        client().KeepAlive(0);
    isSleepStatus_ = false;
}

void MirevalAppDelegate::willTerminate(uikit::Application&) {
    qCInfo(lifeCycle) << "terminating";
    if (session_.callState().busy())
        foundation::NotificationCenter::defaultCenter().post(HomeExitNotification);
    CrashLog::uninstall();
}

void MirevalAppDelegate::didEnterBackground(uikit::Application& application) {
    qCInfo(lifeCycle) << "entered the background";
    // No logout: the service sees the connection end.
    if (defaults().integerForKey("ExitValue") != 0)
        application.terminate(0);
}

void MirevalAppDelegate::updateNetworkTitle() {
    if (!tabBarController_)
        return;
    auto* navigation =
        qobject_cast<uikit::NavigationController*>(tabBarController_->viewControllers().value(0));
    if (navigation != nullptr && !navigation->viewControllers().isEmpty()) {
        uikit::ViewController* list = navigation->viewControllers().first();
        list->setTitle(networkTitle(session_.currNetworkStatus()));
        // The state shows in the list's own title view; the tab and the back button to the
        // list keep the program's short name, which fits them.
        const QString name = localized("Online_Status");
        navigation->tabBarItem()->setTitle(name);
        if (list->navigationItem()->backBarButtonItem() == nullptr)
            list->navigationItem()->setBackBarButtonItem(
                new uikit::BarButtonItem(name, uikit::BarButtonItem::Style::Bordered, {}, list));
    }
    if (dialogueList_)
        dialogueList_->setNetworkStatusText(networkTitle(session_.currNetworkStatus()));
}

DialogueViewController* MirevalAppDelegate::dialogueList() const {
    return dialogueList_;
}

DialogueViewController* MirevalAppDelegate::makeDialogueList() {
    dialogueList_ =
        new DialogueViewController(DBManager::sharedDBManager(), conversationListWriter_);
    // A long list reads the rows past its first screenfuls once the window shows them.
    if (window_)
        dialogueList_->hooks.afterFirstFrame =
            [window = QPointer<uikit::Window>(window_)](std::function<void()> action) {
                if (window)
                    window->afterFirstFrame(std::move(action));
                else
                    action();
            };
    dialogueList_->setOwnName(userNickName_.isEmpty() ? session_.selfPhoneNumber() : userNickName_);
    // The room and profile screens fill openRoom, openTopicRoom and showContactInfo when they
    // exist.
    dialogueList_->hooks.createRoom = [this] { createMUCRoom(); };
    dialogueList_->hooks.openContact = [this](const coredata::ManagedObjectPtr& contact) {
        if (contact->value("UserJid").toString() == QLatin1String(SystemAccountNumber)) {
            openSystemDialogue(dialogueList_->navigationController(), contact);
            return;
        }
        openSingleChat(contact->value("UserJid").toString(), DialogueCell::displayName(contact));
    };
    dialogueList_->hooks.startChatWithNumber = [this](const QString& number) {
        queryUserIsRegist(number, 2);
    };
    dialogueList_->hooks.leaveRoom = [this](const QString& jid) {
        const int result = client().LeaveRoom(jid.toUtf8().constData());
        if (result == ResultNotConnected)
            loginAgain();
        return result;
    };
    dialogueList_->hooks.joinTopicRoom = [this](const QString& title) {
        char room[20] = {};
        client().JoinRegionRoom(nullptr, title.toUtf8().constData(), room, sizeof room);
        const QString name = QString::fromUtf8(room, int(qstrnlen(room, sizeof room)));
        session_.getJoinLocalRoomJids().insert(name);
        return name;
    };
    dialogueList_->hooks.serverName = [this] { return session_.serverName(); };
    dialogueList_->hooks.selfPhoneNumber = [this] { return session_.selfPhoneNumber(); };
    fillRoomHooks(*dialogueList_);
    return dialogueList_;
}

// A registered number typed in the list's search: its chat opens.
void MirevalAppDelegate::openChatWithNumber(const QString& number) {
    const QString jid = number + QLatin1Char('@') + session_.serverName();
    std::optional<coredata::ObjectList> rows;
    std::optional<DBManager::Error> error;
    DBManager::sharedDBManager().findObjectsInEntityWithPredicate(
        ContactsTable::EntityName, coredata::Predicate::format("UserJid == %@", {jid}), rows,
        error);
    openSingleChat(jid, rows && !rows->empty() ? DialogueCell::displayName(rows->back())
                                               : HandPhoneNumber::setNumberDisplay(number));
}

// The system account's conversation with its friend requests, over the conversation list.
void MirevalAppDelegate::openSystemDialogue(uikit::NavigationController* navigation,
                                            const coredata::ManagedObjectPtr& contact) {
    if (!navigation)
        return;
    auto* screen = new FriendRequestViewController(chatServices(), friendRequestWriter_);
    screen->dialogueName = contact->value("NickName").toString();
    if (screen->dialogueName.isEmpty())
        screen->dialogueName = localized("AppName");
    screen->helperNewMessage = contact->value("NewMessageCount").toInt();
    screen->hooks.updateBadgeNumber = [this] { updateBadgeNumber(); };
    screen->hooks.addToRecentContacts = [this](const coredata::ManagedObjectPtr& row) {
        if (dialogueList_)
            dialogueList_->addObjectToRecentContacts(row);
    };
    screen->hooks.showImageDetail = [this, screen](const coredata::ManagedObjectPtr& message) {
        showImageDetail(screen->navigationController(), message);
    };
    screen->hooks.showProfile = [this, screen](const QString& jid, int friendShip) {
        showFriendInfo(screen->navigationController(), jid, friendShip);
    };
    pushHidingTabBar(navigation, screen);
}

SingleChatViewController* MirevalAppDelegate::openSingleChat(const QString& jid,
                                                             const QString& title) {
    if (!dialogueList_)
        return nullptr;
    return openChat(dialogueList_->navigationController(), jid, title);
}

SingleChatViewController* MirevalAppDelegate::openChat(uikit::NavigationController* navigation,
                                                       const QString& jid, const QString& title) {
    if (!navigation || jid.isEmpty() || !session_.messageWriter())
        return nullptr;
    auto* chat = SingleChatViewController::pushOnto(navigation, chatServices(), jid, title);
    chat->hooks.serverName = [this] { return session_.serverName(); };
    chat->hooks.updateBadgeNumber = [this] { updateBadgeNumber(); };
    chat->hooks.addToRecentContacts = [this](const coredata::ManagedObjectPtr& row) {
        if (dialogueList_)
            dialogueList_->addObjectToRecentContacts(row);
    };
    chat->hooks.showImageDetail = [this, chat](const coredata::ManagedObjectPtr& message) {
        showImageDetail(chat->navigationController(), message);
    };
    chat->hooks.checkFriendInfo = [this, chat](const QString& userJid) {
        showFriendInfo(chat->navigationController(), userJid, FriendsInfoViewController::FromChat);
    };
    chat->hooks.goToChatRoom = [this, chat](const QString& roomJid, const QString& title) {
        openChatRoom(chat->navigationController(), roomJid, title);
    };
    chat->hooks.createMirCall = [this](const QString& peer) { presentOutgoingCall(peer); };
    return chat;
}

// The room screens.

RoomChatServices MirevalAppDelegate::roomChatServices() {
    return RoomChatServices{chatServices(), session_.roomWriter()};
}

// The conversation list's rooms: a private room's row opens its screen, a topic room's row
// (joined by the list) opens the public room screen.
void MirevalAppDelegate::fillRoomHooks(DialogueViewController& list) {
    list.hooks.openRoom = [this, &list](const coredata::ManagedObjectPtr& room) {
        const QString name = room->value("RoomName").toString();
        const int total = room->value("MemberTotal").toInt();
        openChatRoom(list.navigationController(), room->value("RoomJid").toString(),
                     total > 0 ? QStringLiteral("%1(%2)").arg(name).arg(total) : name);
    };
    list.hooks.openTopicRoom = [this, &list](const coredata::ManagedObjectPtr&,
                                             const QString& title) {
        openCityRoom(list.navigationController(), CityRoomOptions{{}, title, true, false, false});
    };
}

MUCRoomViewController* MirevalAppDelegate::openChatRoom(uikit::NavigationController* navigation,
                                                        const QString& roomJid,
                                                        const QString& title) {
    if (!navigation && dialogueList_)
        navigation = dialogueList_->navigationController();
    if (!navigation || roomJid.isEmpty() || !session_.messageWriter())
        return nullptr;
    auto* room = MUCRoomViewController::pushOnto(navigation, roomChatServices(), roomJid, title);
    room->hooks.serverName = [this] { return session_.serverName(); };
    room->hooks.selfPhoneNumber = [this] { return session_.selfPhoneNumber(); };
    room->hooks.updateBadgeNumber = [this] { updateBadgeNumber(); };
    room->hooks.showImageDetail = [this, room](const coredata::ManagedObjectPtr& message) {
        showImageDetail(room->navigationController(), message);
    };
    room->hooks.showProfile = [this, room](const QString& jid) {
        showFriendInfo(room->navigationController(), jid, FriendsInfoViewController::FromChat);
    };
    room->roomHooks.showMembers = [this, room](const QString& jid) {
        showRoomMembers(room->navigationController(), jid);
    };
    room->roomHooks.roomLeft = [this](const QString& jid) {
        if (!dialogueList_)
            return;
        for (const auto& row : coredata::ObjectList(dialogueList_->rows())) {
            if (row->value("RoomJid").toString() == jid)
                dialogueList_->removeRecentContact(row);
        }
    };
    return room;
}

MUCRoomViewController* MirevalAppDelegate::openRoom(uikit::NavigationController* navigation,
                                                    const QString& roomJid, const QString& title) {
    return openChatRoom(navigation, roomJid, title);
}

CityChatRoomViewController* MirevalAppDelegate::openCityRoom(
    uikit::NavigationController* navigation, const CityRoomOptions& options) {
    if (!navigation && dialogueList_)
        navigation = dialogueList_->navigationController();
    if (!navigation || options.city.isEmpty() || !session_.messageWriter())
        return nullptr;
    auto* room = new CityChatRoomViewController(roomChatServices());
    room->joinProvince = options.province;
    room->joinCityName = options.city;
    room->needLeaveChatRoom = options.needLeaveChatRoom;
    room->canSwitchChatRoom = options.canSwitchChatRoom;
    room->needQueryMembers = options.needQueryMembers;
    room->hooks.serverName = [this] { return session_.serverName(); };
    room->hooks.selfPhoneNumber = [this] { return session_.selfPhoneNumber(); };
    room->hooks.updateBadgeNumber = [this] { updateBadgeNumber(); };
    room->hooks.showImageDetail = [this, room](const coredata::ManagedObjectPtr& message) {
        showImageDetail(room->navigationController(), message);
    };
    room->hooks.showProfile = [this, room](const QString& jid) {
        showFriendInfo(room->navigationController(), jid, FriendsInfoViewController::Stranger);
    };
    room->cityHooks.roomJoined = [this](const QString& jid) {
        session_.getJoinLocalRoomJids().insert(jid);
    };
    room->cityHooks.takeServerTime = [this](MUCRoomDelegate& delegate) {
        return session_.bridges().rooms().setDelegate(delegate);
    };
    room->cityHooks.ownCity = [] {
        const auto info = foundation::PropertyList::readFile(
            foundation::DocumentsFolder::pathFor("UserInfo.plist"));
        const QVariantMap map = info ? info->toMap() : QVariantMap();
        return std::make_pair(map.value("Province").toString(), map.value("City").toString());
    };
    room->cityHooks.setCurrentCityRoom = [this](CityChatRoomViewController* screen) {
        cityChatRoom_ = screen;
    };
    navigation->pushViewController(room, true);
    return room;
}

CityChatRoomViewController* MirevalAppDelegate::cityChatRoom() const {
    return cityChatRoom_;
}

// A new login while a city or topic room is on screen joins it again.
void MirevalAppDelegate::rejoinCityRoom() {
    if (cityChatRoom_)
        cityChatRoom_->joinRoom();
}

uikit::NavigationController* MirevalAppDelegate::selectedNavigation() const {
    return tabBarController_ ? qobject_cast<uikit::NavigationController*>(
                                   tabBarController_->selectedViewController())
                             : nullptr;
}

BlackListViewController* MirevalAppDelegate::showBlackList(
    uikit::NavigationController* navigation) {
    navigation = navigation ? navigation : selectedNavigation();
    if (!navigation)
        return nullptr;
    auto* screen = new BlackListViewController(
        BlackListServices{client(), DBManager::sharedDBManager(), session_.rosterWriter(),
                          session_.serverName(), session_.selfPhoneNumber(), *this, *this});
    pushHidingTabBar(navigation, screen);
    return screen;
}

FriendsInfoViewController* MirevalAppDelegate::showFriendInfo(
    uikit::NavigationController* navigation, const QString& jid, int friendShip) {
    if (!navigation)
        navigation = selectedNavigation();
    if (!navigation || jid.isEmpty())
        return nullptr;
    auto* screen = new FriendsInfoViewController(
        FriendProfileServices{client(), DBManager::sharedDBManager(), session_.rosterWriter(),
                              friendRequestWriter_, *this, *this});
    screen->setUserJid(jid);
    screen->setFriendShip(friendShip);
    pushHidingTabBar(navigation, screen);
    return screen;
}

void MirevalAppDelegate::showImageDetail(uikit::NavigationController* navigation,
                                         const coredata::ManagedObjectPtr& message) {
    PhotoScrollViewController::pushConversationPictures(navigation, client(),
                                                        DBManager::sharedDBManager(), message);
}

ChatServices MirevalAppDelegate::chatServices() {
    return ChatServices{client(),
                        *session_.messageWriter(),
                        *session_.messageSender(),
                        DBManager::sharedDBManager(),
                        session_.folders(),
                        session_.conversationOnScreen(),
                        [this] { return session_.currNetworkStatus(); },
                        [this] { loginAgain(); }};
}

QString MirevalAppDelegate::platformString() {
    return QStringLiteral("Linux");
}

QString MirevalAppDelegate::applicationDocumentsDirectory() const {
    return foundation::DocumentsFolder::path();
}

// The way in.

void MirevalAppDelegate::login(const QString& host, const QString& authCode, bool needGetPath) {
    loggedOut_ = false;
    if (loadHUD_)
        loadHUD_->setLabelText(localized("Connecting"));
    if (needGetPath)
        session_.createFolder();
    currentAuthCode_ = authCode;
    if (session_.currNetworkStatus() == Session::Connecting)
        return;
    if (!session_.networkReachable(host)) {
        session_.setCurrNetworkStatus(Session::Offline);
        hideHUD();
        showAlert(localized("AlertTitle"), QStringLiteral("没有网络连接,请检查一下您的网络"));
        return;
    }
    session_.setCurrNetworkStatus(Session::Connecting);
    session_.startKeepOnlineTimer();
    // The lookup may block: it runs on a worker, and the login goes out on the main thread.
    QPointer<MirevalAppDelegate> self(this);
    const QString folder = foundation::DocumentsFolder::path();
    const QString version = versions_;
    lookups_.start([self, host, folder, version] {
        const QString address = HostCache(folder, version).resolve(host);
        foundation::MainQueue::post([self, address] {
            if (self)
                self->loginUpdate(address);
        });
    });
}

QString MirevalAppDelegate::keptLogin(const QString& phone) {
    if (phone.isEmpty())
        return {};
    const QString password = keychainValue(phone, kPasswordService);
    return !password.isEmpty() ? password : keychainValue(phone, kAuthCodeService);
}

bool MirevalAppDelegate::loggedInHere(const QString& phone) const {
    return !keptLogin(phone).isEmpty() ||
           defaults().objectForKey(kKnownNumbersKey).toStringList().contains(phone);
}

QString MirevalAppDelegate::loginSecret() const {
    if (!currentAuthCode_.isEmpty())
        return currentAuthCode_;
    if (!pendingPhone_.isEmpty() && pendingPhone_ == session_.selfPhoneNumber())
        return pendingPassword_;
    return keptLogin(session_.selfPhoneNumber());
}

void MirevalAppDelegate::loginUpdate(const QString& address) {
    if (session_.currNetworkStatus() != Session::Connecting)
        return;
    const QByteArray jid = (session_.selfPhoneNumber() + "@" + address).toUtf8();
    const int rosterFlag = startWithRegist_ || needGetFriendList_ ? 1 : 0;
    const int result =
        client().Login(jid.constData(), loginSecret().toUtf8().constData(), kPlatformKind,
                       platformString().toUtf8().constData(), kClientVersion, rosterFlag);
    if (result == ResultOk) {
        currentIP_ = address;
        tellCoreOwnNickname();
        return;
    }
    session_.setCurrNetworkStatus(Session::Offline);
    if (loadHUD_) {
        loadHUD_->setLabelText(localized("LgoniFailed_Status"));
        loadHUD_->disappearedAfterTime(1, true);
    }
}

// The session asks for the own profile only when none is stored: the core has the stored
// nickname for its friend requests from the start.
void MirevalAppDelegate::tellCoreOwnNickname() {
    client().SetOwnNickname(userNickName_.toUtf8().constData());
}

void MirevalAppDelegate::loginAgain() {
    // After a logout there is no session to reconnect until a login screen starts one; a store
    // that took no more messages is not filled again.
    if (session_.currNetworkStatus() == Session::Connecting || serverArray_.size() < 2 ||
        loggedOut_ || session_.storeUnsaved())
        return;
    serverIndex_ = serverIndex_ < serverArray_.size() - 1 ? serverIndex_ + 1 : 1;
    login(serverArray_.at(serverIndex_), QString(), startWithRegist_);
}

void MirevalAppDelegate::reachabilityChanged() {
    if (!session_.internetReachable() || session_.currNetworkStatus() != Session::Offline ||
        serverArray_.size() < 2 || session_.selfPhoneNumber().isEmpty() || session_.storeUnsaved())
        return;
    login(serverArray_.value(serverIndex_), QString(), startWithRegist_);
}

void MirevalAppDelegate::handlerConnect(const QVariantMap& info) {
    switch (info.value(NoteKey::NotificationType).toInt()) {
        case 9:
            session_.setCurrNetworkStatus(Session::GettingUserData);
            if (loadHUD_)
                loadHUD_->setLabelText(localized("GetUserData"));
            break;
        case 0:
            onLoggedIn();
            break;
        case 1:
            hideHUD();
            onConnectionError(info.value(NoteKey::ErrorNumber).toInt());
            break;
        case 2:
            if (authCodeRequestOutstanding_)
                onAuthCode(info.value(NoteKey::AuthCode).toString());
            break;
        case 3:
            if (authCodeRequestOutstanding_)
                onAuthCodeError(info.value(NoteKey::ErrorCode).toInt());
            break;
        case 7:
            onVersionInfo(info.value(NoteKey::Version).toString(),
                          info.value(NoteKey::MustUpdate).toBool());
            break;
        case 8: {
            const QString name = ServerName::of(client());
            if (!name.isEmpty())
                session_.setServerName(name);
            if (tabBarController_ && haveUserInfo_)
                jumpToUserInfoView();
            else if (!tabBarController_)
                haveNickNmae_ = false;
            break;
        }
        default:
            break;
    }
}

void MirevalAppDelegate::onLoggedIn() {
    untrustedServerTold_ = false;
    // The account that logged in is the one a screen just sent, when one did.
    if (!pendingPhone_.isEmpty() && pendingPhone_ != session_.selfPhoneNumber()) {
        session_.setSelfPhoneNumber(pendingPhone_);
        defaults().setObject("SelfPhoneNumber", session_.selfPhoneNumber());
    }
    session_.createFolder();
    keepSecretsOfAcceptedLogin();
    // A number that logged in here may ask the login screen for a code after a logout.
    QStringList known = defaults().objectForKey(kKnownNumbersKey).toStringList();
    if (!session_.selfPhoneNumber().isEmpty() && !known.contains(session_.selfPhoneNumber())) {
        known << session_.selfPhoneNumber();
        // A property list holds arrays of variants.
        defaults().setObject(kKnownNumbersKey, QVariant(known).toList());
    }
    if (!accountStoreOpens()) {
        endSessionWithoutStore();
        askAboutUnopenedStore(
            [this] { login(serverArray_.value(serverIndex_), QString(), startWithRegist_); });
        return;
    }
    startWithLoginView();
    session_.startKeepOnlineTimer();
    session_.setCurrNetworkStatus(Session::Online);
    session_.setServerName(ServerName::of(client()));
    session_.setStoreInUse(true);
    Session::cleanFriendsPresence();
    checkCurrentVersion();
    if (!haveUserInfo_)
        client().QueryUserInfo(nullptr);
    client().RequestBlackList();
    client().IsConnected();
    client().QueryOfflineFiles();
    if (session_.messageSender())
        session_.messageSender()->sendWaitingTexts();
    rejoinCityRoom();
    // The server answers list requests only in a session.
    if (serverListRefreshDue_ && client().QueryServerList() == ResultOk)
        serverListRefreshDue_ = false;
}

bool MirevalAppDelegate::accountStoreOpens() {
    return DBManager::sharedDBManager().objectContext() != nullptr;
}

void MirevalAppDelegate::askAboutUnopenedStore(std::function<void()> resume) {
    storeAlert_ =
        std::make_unique<UnreadableStoreAlert>(DBManager::sharedDBManager(), std::move(resume), [] {
            if (uikit::Application::sharedApplication())
                uikit::Application::sharedApplication()->terminate(0);
        });
    storeAlert_->show(window_);
}

void MirevalAppDelegate::endSessionWithoutStore() {
    // As after a logout, the session's end starts no reconnection; the next login (once the
    // store opens) starts anew.
    loggedOut_ = true;
    client().Logout();
    session_.stopKeepOnline();
    hideHUD();
    session_.setCurrNetworkStatus(Session::Offline);
}

void MirevalAppDelegate::keepSecretsOfAcceptedLogin() {
    // A code typed as the password logs in once: it is kept as the code, never as the password.
    if (!pendingPhone_.isEmpty() && pendingPhone_ == session_.selfPhoneNumber() &&
        !pendingPassword_.isEmpty())
        storeInKeychain(session_.selfPhoneNumber(), pendingPassword_,
                        isSmsCode(pendingPassword_) ? kAuthCodeService : kPasswordService);
    if (!currentAuthCode_.isEmpty())
        storeInKeychain(session_.selfPhoneNumber(), currentAuthCode_, kAuthCodeService);
    pendingPhone_.clear();
    pendingPassword_.clear();
}

// The password the server hands out with a login by SMS code is the account's password from
// then on. It comes on the tick after the login was accepted; one that comes with a refusal
// waits until a login with it is accepted.
void MirevalAppDelegate::keepHandedOutPassword(const QString& password) {
    if (password.isEmpty())
        return;  // no password: the server sent it by SMS
    if (session_.currNetworkStatus() == Session::Online && !session_.selfPhoneNumber().isEmpty()) {
        storeInKeychain(session_.selfPhoneNumber(), password, kPasswordService);
        return;
    }
    if (pendingPhone_.isEmpty())
        pendingPhone_ = session_.selfPhoneNumber();
    pendingPassword_ = password;
}

// A login with an SMS code was refused: a code kept for the number that the service refuses is
// of no more use (the sign-up screen would offer it again instead of asking for a new one).
void MirevalAppDelegate::onAuthCodeRefused(int error) {
    // A login screen's login is of its own number; the hub's of the own number.
    const bool screensLogin = currentAuthCode_.isEmpty() && !pendingPhone_.isEmpty();
    const QString phone = screensLogin ? pendingPhone_ : session_.selfPhoneNumber();
    const QString refused = screensLogin ? pendingPassword_ : loginSecret();
    for (const char* service : {kAuthCodeService, kPasswordService})
        if (!refused.isEmpty() && refused == keychainValue(phone, service))
            removeFromKeychain(phone, service);
    // On the code screen nobody else tells the user that the code was refused; a code is no
    // password, so a refused one is named as a wrong code.
    const bool onCodeScreen =
        !currentAuthCode_.isEmpty() && (startWithRegist_ || error == ConnectionWrongPassword);
    currentAuthCode_.clear();
    if (error == ConnectionVoidAuthCode) {
        // The pause between two requests is there for typing a code already sent; this one
        // cannot be used any more, so the next "下一步" asks for a new one.
        defaults().removeObjectForKey("CountDownTime");
        if (loginNav_)
            loginNav_->popToRootViewControllerAnimated(true);
        showAlert(localized("AlertTitle"), localized("AlertMsg_AuthCodeVoid"));
    } else if (onCodeScreen) {
        showAlert(localized("AlertTitle"), localized("AlertMsg_WrongAuthCode"));
    }
}

void MirevalAppDelegate::onConnectionError(int error) {
    switch (error) {
        case ConnectionWrongPassword:
            if (!currentAuthCode_.isEmpty())
                onAuthCodeRefused(error);
            else
                showAlert(QStringLiteral("通知"), QStringLiteral("登录失败，密码或用户名出错。"));
            pendingPhone_.clear();
            pendingPassword_.clear();
            break;
        case ConnectionRefused:
        case ConnectionVoidAuthCode:
            session_.setCurrNetworkStatus(Session::Offline);
            if (error == ConnectionVoidAuthCode || !currentAuthCode_.isEmpty())
                onAuthCodeRefused(error);
            pendingPhone_.clear();
            pendingPassword_.clear();
            break;
        case ConnectionLoggedInElsewhere:
            session_.setCurrNetworkStatus(Session::Offline);
            showAlert(localized("AlertTitle"), localized("AlertMsg_RemoteLogin"), RemoteLoginAlert,
                      this);
            break;
        case ConnectionNoAnswer:
            break;
        default:
            // Another host of the list, or the next round, may be the service itself.
            tellUntrustedServer(error);
            session_.setCurrNetworkStatus(Session::Offline);
            if (serverIndex_ < serverArray_.size() - 1) {
                loginAgain();
            } else if (!reconnectScheduled_) {
                // The whole list failed: pause before the next round rather than retry at once.
                reconnectScheduled_ = true;
                QTimer::singleShot(ReconnectPauseMs, this, [this] {
                    reconnectScheduled_ = false;
                    loginAgain();
                });
            }
            break;
    }
}

QString MirevalAppDelegate::untrustedServerReason(int error) {
    switch (error) {
        case ConnectionNoTls:
            return localized("AlertMsg_NoTls");
        case ConnectionUntrustedServer:
            return localized("AlertMsg_UntrustedServer");
        case ConnectionUnsafeLogin:
            return localized("AlertMsg_UnsafeLogin");
        default:
            return {};
    }
}

void MirevalAppDelegate::tellUntrustedServer(int error) {
    const QString reason = untrustedServerReason(error);
    if (reason.isEmpty())
        return;
    qCWarning(lifeCycle).noquote() << "login to" << currentIP_ << "refused:" << reason;
    if (!untrustedServerTold_) {
        untrustedServerTold_ = true;
        showAlert(localized("AlertTitle"), reason);
    }
}

void MirevalAppDelegate::onAuthCode(const QString& code) {
    authCodeRequestOutstanding_ = false;
    authCodeRetries_ = 0;
    if (code.size() > 3) {
        login(serverArray_.value(serverIndex_), code, startWithRegist_);
        return;
    }
    hideHUD();
    currentAuthCode_.clear();
    pushAuthCodeView();
}

void MirevalAppDelegate::onAuthCodeError(int code) {
    const int last = int(serverArray_.size()) - 1;
    switch (code) {
        case 2:
        case 9:
        case 10:
        case 12:
        case 13:
        case 14:
            authCodeRetries_ = 0;
            if (serverIndex_ + 1 <= last) {
                ++serverIndex_;
                getAuthCode(session_.selfPhoneNumber(), serverArray_.at(serverIndex_));
            } else {
                serverIndex_ = 1;
                const QString untrusted = untrustedServerReason(code);
                if (!untrusted.isEmpty())
                    qCWarning(lifeCycle).noquote() << "SMS code request refused:" << untrusted;
                showAuthCodeFailure(untrusted.isEmpty() ? localized("AlertMsg_GetAuthFailed")
                                                        : untrusted);
            }
            break;
        case 21:
            if (serverIndex_ < last)
                ++serverIndex_;
            showAuthCodeFailure(localized("AlertMsg_GetAuthTimeOut"));
            break;
        default:
            // Each request may send an SMS: ask the same host only a few times.
            if (++authCodeRetries_ < AuthCodeRetriesPerHost) {
                getAuthCode(session_.selfPhoneNumber(), serverArray_.value(serverIndex_));
            } else {
                showAuthCodeFailure(localized("AlertMsg_GetAuthFailed"));
            }
            break;
    }
}

void MirevalAppDelegate::showAuthCodeFailure(const QString& text) {
    authCodeRequestOutstanding_ = false;
    authCodeRetries_ = 0;
    if (loadHUD_) {
        loadHUD_->setLabelText(text);
        loadHUD_->disappearedAfterTime(2, true);
    } else {
        showAlert(localized("AlertTitle"), text);
    }
}

void MirevalAppDelegate::getAuthCode(const QString& phone, const QString& host) {
    if (!session_.networkReachable(host)) {
        authCodeRequestOutstanding_ = false;
        if (loadHUD_) {
            loadHUD_->setLabelText(QStringLiteral("没有网络,激活码获取失败"));
            loadHUD_->disappearedAfterTime(2, true);
        } else {
            showAlert(localized("AlertTitle"),
                      QStringLiteral("没有网络,在验证号码的过程中需要连接服务器"));
        }
        return;
    }
    // The core is driven from the main thread only, so the request goes out here; the lookup
    // is answered from the host cache or blocks briefly.
    authCodeRequestOutstanding_ = true;
    const QString address = HostCache(QString(), versions_).resolve(host);
    client().RequestAuthCode(phone.toUtf8().constData(),
                             DeviceIdentity::identifier(theDeviceToken_).toUtf8().constData(),
                             address.toUtf8().constData(), 0, versions_.toUtf8().constData(),
                             kPlatformKind);
}

void MirevalAppDelegate::authPhoneNumber(const QString& phone, const QString& authCode,
                                         bool needGetAuthCode) {
    session_.setSelfPhoneNumber(phone);
    defaults().setObject("SelfPhoneNumber", phone);
    if (authCode.size() >= 4) {
        ensureHUD(localized("Connecting"));
        login(serverArray_.value(serverIndex_), authCode, startWithRegist_);
    } else if (needGetAuthCode) {
        hideHUD();
        ensureHUD(QStringLiteral("正在获取激活码..."));
        authCodeRetries_ = 0;
        getAuthCode(phone, serverArray_.value(serverIndex_));
        defaults().setObject("GetAuthCodeTime", defaults().integerForKey("GetAuthCodeTime") + 1);
        defaults().setObject("CountDownTime", QDateTime::currentDateTime());
    } else {
        hideHUD();
        pushAuthCodeView();
    }
    defaults().synchronize();
}

void MirevalAppDelegate::bindingTheNumber(const QString& phone, const QString& authCode) {
    session_.setSelfPhoneNumber(phone);
    if (serverIndex_ >= serverArray_.size())
        serverIndex_ = 1;
    if (ProgressHUD* hud = ensureHUD(QString()))
        hud->setLabelText(QStringLiteral("正在验证激活码..."));
    login(serverArray_.value(serverIndex_), authCode, startWithRegist_);
}

void MirevalAppDelegate::pushAuthCodeView() {
    if (!loginNav_)
        return;
    auto* authCodeView = new AuthCodeViewController();
    authCodeView->setDelegate(this);
    authCodeView->setPhoneNO(session_.selfPhoneNumber());
    loginNav_->pushViewController(authCodeView, true);
}

void MirevalAppDelegate::userLoginWithPhoneNumber(const QString& phone, int result) {
    session_.setSelfPhoneNumber(phone);
    if (ProgressHUD* hud = ensureHUD(QString()))
        hud->setLabelText(QStringLiteral("正在登录..."));
    defaults().setObject("SelfPhoneNumber", phone);
    session_.createFolder();
    haveNickNmae_ = result != 1;
    // The login just sent goes no further while the account's store cannot be opened: its
    // session would take texts that cannot be stored.
    if (!accountStoreOpens()) {
        endSessionWithoutStore();
        askAboutUnopenedStore(
            [this] { login(serverArray_.value(serverIndex_), QString(), startWithRegist_); });
    }
}

void MirevalAppDelegate::setPendingPassword(const QString& phone, const QString& password) {
    loggedOut_ = false;
    pendingPhone_ = phone;
    pendingPassword_ = password;
}

void MirevalAppDelegate::dismissScreens() {
    dismissController(splashView_);
    splashView_ = nullptr;
    dismissController(tabBarController_);
    dismissController(userLoginNav_);
    dismissController(loginNav_);
    tabBarController_ = nullptr;
    userLoginNav_ = nullptr;
    loginNav_ = nullptr;
    loginScreenLease_.release();
}

void MirevalAppDelegate::startLoginViewWithModel(int) {
    defaults().setObject("AlreadyUse", true);
    defaults().synchronize();
    haveUserInfo_ = false;
    startWithRegist_ = false;
    dismissScreens();
    auto* screen = new UserLoginViewController(*this);
    screen->setServerIP(currentIP_);
    loginScreenLease_ = leaseAccountAnswers(*screen);
    userLoginNav_ = new uikit::NavigationController(screen);
    if (window_)
        userLoginNav_->showInHost(window_);
}

void MirevalAppDelegate::startWithRegistView() {
    startWithRegist_ = true;
    haveUserInfo_ = false;
    defaults().setObject("AlreadyUse", true);
    // The password login screen goes: left underneath, it would keep answering the account
    // events meant for sign-up. The sign-up screens offer the way back to it.
    dismissController(userLoginNav_);
    userLoginNav_ = nullptr;
    loginScreenLease_.release();
    dismissController(splashView_);
    splashView_ = nullptr;
    if (!loginNav_) {
        auto* phoneScreen = new loginViewController(*this);
        phoneScreen->setDelegate(this);
        phoneScreen->navigationItem()->setLeftBarButtonItem(new uikit::BarButtonItem(
            localized("Login"), uikit::BarButtonItem::Style::Bordered,
            [this] { startLoginViewWithModel(0); }, phoneScreen));
        loginNav_ = new uikit::NavigationController(phoneScreen);
        if (window_)
            loginNav_->showInHost(window_);
    }
    if (defaults().stringForKey("CurrentView") == QLatin1String("GetAuthCodeView")) {
        currentAuthCode_.clear();
        session_.setSelfPhoneNumber(defaults().stringForKey("SelfPhoneNumber"));
        pushAuthCodeView();
    }
    dismissController(tabBarController_);
    tabBarController_ = nullptr;
    checkNewVersions();
}

void MirevalAppDelegate::startWithLoginView() {
    hideHUD();
    defaults().setObject("CurrentView", QStringLiteral("TabBarController"));
    defaults().synchronize();
    startWithRegist_ = false;
    if (userLoginNav_ || loginNav_) {
        dismissController(userLoginNav_);
        dismissController(loginNav_);
        userLoginNav_ = nullptr;
        loginNav_ = nullptr;
        loginScreenLease_.release();
        dismissController(tabBarController_);
        tabBarController_ = nullptr;
    }
    if (tabBarController_)
        return;
    tabBarController_ = new uikit::TabBarController();
    QList<uikit::ViewController*> tabs;
    for (const TabSpec& tab : kTabs) {
        uikit::ViewController* screen = makeTabRoot(int(&tab - kTabs));
        screen->setTitle(QString::fromUtf8(tab.title));
        auto* navigation = new uikit::NavigationController(screen);
        navigation->tabBarItem()->setTitle(QString::fromUtf8(tab.title));
        navigation->tabBarItem()->setImage(uikit::Image::named(tab.image).qImage());
        navigation->setNavigationBarHidden(tab.navigationBarHidden, false);
        tabs.append(navigation);
    }
    tabBarController_->setViewControllers(tabs);
    if (window_) {
        tabBarController_->showInHost(window_);
        // The other tabs' screens load once the first frame is up (the address book's import
        // starts with the friends screen).
        window_->afterFirstFrame([tabBar = QPointer<uikit::TabBarController>(tabBarController_)] {
            if (tabBar)
                for (uikit::ViewController* tab : tabBar->viewControllers())
                    tab->view();
        });
    }
    updateNetworkTitle();
    updateBadgeNumberWithNewMessage();
    if (haveNewVersion_)
        setNewVersionBadge();
}

void MirevalAppDelegate::logout() {
    client().Logout();
    loggedOut_ = true;
    session_.stopKeepOnline();
    // The next login asks for the password again.
    removeFromKeychain(session_.selfPhoneNumber(), kPasswordService);
    removeFromKeychain(session_.selfPhoneNumber(), kAuthCodeService);
    session_.setSelfPhoneNumber({});
    userNickName_.clear();
    pendingPhone_.clear();
    pendingPassword_.clear();
    SettingViewController::DeleteSingleFile(foundation::DocumentsFolder::pathFor("UserInfo.plist"));
    DBManager::sharedDBManager().resetDBManager();
    session_.setStoreInUse(false);
    session_.forgetUnsavedStore();
    session_.useAccountFolder({});
    session_.conversationOnScreen().clear();
    currentAuthCode_.clear();
    session_.setCurrNetworkStatus(Session::Offline);
    startLoginViewWithModel(0);
}

// The hub.

void MirevalAppDelegate::checkCurrentVersion() {
    DBManager& db = DBManager::sharedDBManager();
    std::optional<DBManager::ObjectList> rows;
    std::optional<DBManager::Error> error;
    if (!db.findObjectsInEntityWithPredicate(
            "ContactsTable",
            coredata::Predicate::format("UserInfoStatus == NO AND PhoneNumber != %@",
                                        {SystemAccountNumber}),
            rows, error) ||
        !rows)
        return;
    for (const auto& row : *rows)
        client().QueryUserInfo(row->value("UserJid").toString().toUtf8().constData());
}

void MirevalAppDelegate::updateBadgeNumber() {
    DBManager& db = DBManager::sharedDBManager();
    int total = 0;
    for (const char* entity : {"ContactsTable", "ChatRoomTable"}) {
        std::optional<DBManager::ObjectList> rows;
        std::optional<DBManager::Error> error;
        if (db.findObjectsInEntityWithPredicate(
                entity, coredata::Predicate::format("NewMessageCount > 0"), rows, error) &&
            rows) {
            for (const auto& row : *rows)
                total += row->value("NewMessageCount").toInt();
        }
    }
    newMessageTotal_ = total;
    updateBadgeNumberWithNewMessage();
}

void MirevalAppDelegate::updateBadgeNumberWithNewMessage() {
    if (!tabBarController_)
        return;
    const QList<uikit::ViewController*> tabs = tabBarController_->viewControllers();
    if (tabs.isEmpty())
        return;
    tabs.first()->tabBarItem()->setBadgeValue(
        newMessageTotal_ < 1 ? QString() : QString::number(newMessageTotal_));
}

void MirevalAppDelegate::systemSetting(int messages) {
    if (defaults().boolForKey("MessageValue")) {
        if (defaults().boolForKey("SoundValue"))
            audio::SystemSound::playSystemSound(audio::SystemSound::kMessageReceived);
        if (defaults().boolForKey("ShockValue"))
            audio::SystemSound::playSystemSound(audio::SystemSound::kVibrate);
    }
    if (session_.getJoinLocalRoomJids().contains(msgFormJid_))
        return;
    newMessageTotal_ += messages;
    updateBadgeNumberWithNewMessage();
}

void MirevalAppDelegate::setNewVersionBadge() {
    if (!tabBarController_)
        return;
    // The More tab's settings offer the update too.
    for (int index : {kVersionTab, kAppsTab})
        if (auto* tab = tabBarController_->viewControllers().value(index))
            tab->tabBarItem()->setBadgeValue(QStringLiteral("New"));
}

void MirevalAppDelegate::onVersionInfo(const QString& version, bool mandatory) {
    const QString message =
        mandatory
            ? QStringLiteral("由于兼容问题，需要更新到最新版本%1，否则可能会出现问题").arg(version)
            : localized("UpgradeAlertMsg").replace(QLatin1String("%@"), version);
    mustbBeUpdated_ = mandatory;
    showAlert(localized("UpgradeAlertTitle"), message, UpgradeAlert, this,
              {localized("UpgradeAlertDone")});
    haveNewVersion_ = true;
    setNewVersionBadge();
}

QString MirevalAppDelegate::systemMessages(const QString& text) {
    if (text.size() <= 11)
        return text;
    QString compact = text;
    compact.remove(QLatin1Char(' '));
    if (!compact.startsWith(QLatin1String("{update-ios:")))
        return text;
    const std::optional<UpdateNotice> notice = UpdateNotice::parse(compact);
    const QStringList parts = compact.mid(12).split(QLatin1Char(','));
    if (!notice || parts.value(0).size() != 1 || !VersionText::isNewer(notice->version, versions_))
        return QString();
    HostCache(QString(), versions_).storeNewVersion({notice->version, notice->mandatory});
    onVersionInfo(notice->version, notice->mandatory);
    return localized("UpgradeAlertMsg").replace(QLatin1String("%@"), notice->version);
}

void MirevalAppDelegate::checkNewVersions() {
    foundation::URLConnection::sendAsynchronousRequest(
        updatePageUrl(), kUpdatePageTimeoutMs, this,
        [this](bool succeeded, const QByteArray& body) {
            if (succeeded) {
                QStringDecoder decoder("GB18030");
                resolveNetworkData(decoder.isValid() ? QString(decoder(body))
                                                     : QString::fromUtf8(body));
            }
            emit versionCheckFinished();
        });
}

void MirevalAppDelegate::resolveNetworkData(const QString& text) {
    const std::optional<UpdateNotice> notice = UpdateNotice::parse(text);
    if (!notice || !QFile::exists(foundation::DocumentsFolder::pathFor(HostCache::FileName)))
        return;
    const HostCache cache(QString(), versions_);
    std::optional<QString> stored;
    if (const auto entry = cache.newVersion())
        stored = entry->version;
    if (!notice->isNewerThan(stored))
        return;
    cache.storeNewVersion({notice->version, notice->mandatory});
    onVersionInfo(notice->version, notice->mandatory);
}

ProfileServices MirevalAppDelegate::ownProfileServices() {
    return ProfileServices{client(),
                           ownProfileWriter_,
                           DBManager::sharedDBManager(),
                           session_.folders(),
                           session_.selfPhoneNumber(),
                           session_.serverName(),
                           *this};
}

void MirevalAppDelegate::ownNicknamePublished(const QString& nickname) {
    userNickName_ = nickname;
    if (dialogueList_)
        dialogueList_->setOwnName(nickname);
}

void MirevalAppDelegate::keepSearchConditions(const QueryConditions& conditions) {
    conditions.save(defaults(), session_.selfPhoneNumber());
}

std::pair<QString, QString> MirevalAppDelegate::ownCity() const {
    const auto info =
        foundation::PropertyList::readFile(foundation::DocumentsFolder::pathFor("UserInfo.plist"));
    const QVariantMap own = info ? info->toMap() : QVariantMap();
    return std::make_pair(own.value("Province").toString(), own.value("City").toString());
}

void MirevalAppDelegate::jumpToUserInfoView() {
    if (currentViewIsInfoView_ || !tabBarController_)
        return;
    auto* navigation =
        qobject_cast<uikit::NavigationController*>(tabBarController_->selectedViewController());
    if (navigation == nullptr)
        return;
    navigation->popToRootViewControllerAnimated(false);
    pushOwnProfileEditor(navigation, false);
}

void MirevalAppDelegate::editOwnProfile(uikit::NavigationController* navigation) {
    if (navigation == nullptr)
        return;
    for (uikit::ViewController* screen : navigation->viewControllers()) {
        if (qobject_cast<UserInfoViewController*>(screen)) {
            navigation->popToViewController(screen, true);
            return;
        }
    }
    pushOwnProfileEditor(navigation, true);
}

void MirevalAppDelegate::pushOwnProfileEditor(uikit::NavigationController* navigation,
                                              bool showDetailInfoAlert) {
    auto* screen = new UserInfoViewController(ownProfileServices());
    screen->setIsEdit(true);
    screen->setPushFromSettingView(false);
    screen->setShowDetailInfoAlert(showDetailInfoAlert);
    screen->navigationItem()->setHidesBackButton(true);
    pushHidingTabBar(navigation, screen);
}

uikit::ViewController* MirevalAppDelegate::makeTabRoot(int index) {
    switch (index) {
        case 0:
            return makeDialogueList();
        case kCallHistoryTab:
            return new CallHistoryViewController(CallHistoryServices{
                DBManager::sharedDBManager(), callHistoryWriter_, *this, *this});
        case kFriendsTab:
            return makeFriendsTab();
        case kDialPadTab:
            return new MirCallViewController(addFriendServices());
        case kAppsTab:
            return makeMoreTab();
        default:
            return new uikit::ViewController();
    }
}

MyFriendsViewController* MirevalAppDelegate::makeFriendsTab() {
    auto* screen = new MyFriendsViewController(FriendsTabServices{
        client(), DBManager::sharedDBManager(), session_.folders(), contactsWriter_,
        session_.selfPhoneNumber(), session_.serverName(), *this, *this});
    QPointer<MyFriendsViewController> tab = screen;
    rosterHost_.screens.updateUserRegistStatus = [tab](const QVariantMap& answer) {
        if (tab)
            tab->updateUserRegistStatus(answer.value(NoteKey::UserName).toString(),
                                        answer.value(NoteKey::Result).toBool());
    };
    rosterHost_.screens.updateFriendshipStatus = [tab](const QString& number) {
        if (tab)
            tab->updateFriendshipStatus(number);
    };
    return screen;
}

void MirevalAppDelegate::inviteBySms(const QString& number) {
    if (number.isEmpty())
        smsInvitation_->inviteWithoutRecipient();
    else
        smsInvitation_->sendSMSInviteFriends(number);
}

OnlineUserViewController* MirevalAppDelegate::openOnlineUsers(
    uikit::NavigationController* navigation) {
    navigation = navigation ? navigation : selectedNavigation();
    if (!navigation)
        return nullptr;
    auto* screen = new OnlineUserViewController(
        OnlineUserServices{client(), DBManager::sharedDBManager(), session_.serverName(),
                           session_.selfPhoneNumber(), *this, *this});
    screen->setNetworkStatusText(networkTitle(session_.currNetworkStatus()));
    connect(this, &MirevalAppDelegate::currNetworkStatusChanged, screen,
            [screen](int status) { screen->setNetworkStatusText(networkTitle(status)); });
    pushHidingTabBar(navigation, screen);
    return screen;
}

PhotoWellViewController* MirevalAppDelegate::openPeopleWall(
    uikit::NavigationController* navigation) {
    navigation = navigation ? navigation : selectedNavigation();
    if (!navigation)
        return nullptr;
    const auto [ownProvince, city] = ownCity();
    const QueryConditions conditions =
        QueryConditions::load(defaults(), session_.selfPhoneNumber(), ownProvince, city);
    auto* screen = new PhotoWellViewController(PhotoWellServices{
        client(), DBManager::sharedDBManager(), session_.serverName(), conditions, *this, *this});
    screen->setNetworkStatusText(networkTitle(session_.currNetworkStatus()));
    connect(this, &MirevalAppDelegate::currNetworkStatusChanged, screen,
            [screen](int status) { screen->setNetworkStatusText(networkTitle(status)); });
    pushHidingTabBar(navigation, screen);
    return screen;
}

void MirevalAppDelegate::pushHidingTabBar(uikit::NavigationController* navigation,
                                          uikit::ViewController* screen) {
    screen->setHidesBottomBarWhenPushed(true);
    navigation->pushViewController(screen, true);
}

uikit::NavigationController* MirevalAppDelegate::selectTab(int index) {
    if (!tabBarController_)
        return nullptr;
    tabBarController_->setSelectedIndex(index);
    return qobject_cast<uikit::NavigationController*>(
        tabBarController_->viewControllers().value(index));
}

AddFriendViewController* MirevalAppDelegate::openAddFriend() {
    auto* navigation = selectTab(kFriendsTab);
    if (navigation == nullptr)
        return nullptr;
    auto* screen = new AddFriendViewController(addFriendServices());
    pushHidingTabBar(navigation, screen);
    return screen;
}

AddFriendServices MirevalAppDelegate::addFriendServices() {
    return AddFriendServices{DBManager::sharedDBManager(), contactsWriter_,
                             inputFullPhoneNumberUser(), *this, *this};
}

// Rooms.

RoomServices MirevalAppDelegate::roomServices() {
    RoomServices services{client(),
                          DBManager::sharedDBManager(),
                          session_.folders(),
                          roomRowsWriter_,
                          conversationListWriter_,
                          session_.selfPhoneNumber(),
                          session_.getJoinLocalRoomJids(),
                          [this] { loginAgain(); },
                          {},
                          {},
                          {},
                          {},
                          {},
                          {},
                          [this] { updateBadgeNumber(); }};
    services.openRoom = [this](uikit::NavigationController* navigation, const QString& roomJid,
                               const QString& title) { openChatRoom(navigation, roomJid, title); };
    services.openCityRoom = [this](uikit::NavigationController* navigation,
                                   const RoomServices::CityRoom& room) {
        auto* screen = openCityRoom(navigation, CityRoomOptions{room.province, room.title, true,
                                                                room.canSwitchChatRoom, false});
        if (screen) {
            screen->setChatRoomJid(room.roomJid);
            screen->cityHooks.newCityTitle = room.cityAdded;
        }
    };
    services.editOwnProfile = [this](uikit::NavigationController* navigation) {
        if (navigation)
            pushOwnProfileEditor(navigation, true);
    };
    services.roomCreated = [this](const coredata::ManagedObjectPtr& room) {
        if (dialogueList_)
            dialogueList_->updateTableWithMUCRoom(room);
    };
    services.topicRoomAdded = [this](const coredata::ManagedObjectPtr& room) {
        if (dialogueList_)
            dialogueList_->inSertTopicRoom(room);
    };
    services.roomRemoved = [this](const coredata::ManagedObjectPtr& room) {
        if (dialogueList_)
            dialogueList_->removeRecentContact(room);
    };
    return services;
}

TopicChatRoomViewController* MirevalAppDelegate::openTopicRoomList() {
    auto* navigation = selectTab(kAppsTab);
    if (navigation == nullptr)
        return nullptr;
    auto* screen = new TopicChatRoomViewController(roomServices());
    screen->setTitle(localized("ChatRoomList"));
    pushHidingTabBar(navigation, screen);
    return screen;
}

InvitedFriendViewController* MirevalAppDelegate::createMUCRoom() {
    if (!dialogueList_)
        return nullptr;
    auto* picker = new InvitedFriendViewController(roomServices());
    picker->isShowAllFriends = true;
    const QPointer<DialogueViewController> list = dialogueList_;
    picker->delegate.goToSingleChat = [this, list](const coredata::ManagedObjectPtr& contact) {
        if (list)
            openChat(list->navigationController(), contact->value("UserJid").toString(),
                     DialogueCell::displayName(contact));
    };
    picker->delegate.goToChatRoom = [this, list](int memberTotal, const QString& roomJid,
                                                 const QString& roomName) {
        if (list)
            openChatRoom(list->navigationController(), roomJid,
                         memberTotal > 0 ? QStringLiteral("%1(%2)").arg(roomName).arg(memberTotal)
                                         : roomName);
    };
    dialogueList_->presentModalViewController(picker, true);
    return picker;
}

MUCRoomMemberViewController* MirevalAppDelegate::showRoomMembers(
    uikit::NavigationController* navigation, const QString& roomJid) {
    if (!navigation || roomJid.isEmpty())
        return nullptr;
    auto* screen = new MUCRoomMemberViewController(roomServices(), roomJid);
    pushHidingTabBar(navigation, screen);
    return screen;
}

QSet<QString>& MirevalAppDelegate::inputFullPhoneNumberUser() {
    return session_.rosterWriter().inputFullPhoneNumberUser();
}

void MirevalAppDelegate::queryUserIsRegist(const QString& phoneNumber, int requestFrom) {
    session_.rosterWriter().queryUserIsRegist(phoneNumber, requestFrom);
}

void MirevalAppDelegate::addAsFriends(const QString& phoneNumber, int requestFrom) {
    session_.rosterWriter().addAsFriends(phoneNumber, requestFrom);
}

void MirevalAppDelegate::audioRequestNotification(const QVariantMap& info) {
    const QString from = info.value(NoteKey::jidFrom).toString();
    if (from.isEmpty())
        return;
    if (session_.callState().busy()) {
        client().DeclineCall((from + "/mv").toUtf8().constData(), 1);
        return;
    }
    if (info.contains(NoteKey::timeStamp)) {
        client().AskIsCalling(from.section(QLatin1Char('/'), 0, 0).toUtf8().constData());
        return;
    }
    if (!window_)
        return;
    // Over whatever screen is up, the chat or another modal included.
    auto* screen = new InCallViewController(callServices(), this);
    screen->setIsInCall(true);
    screen->setPhoneNumber(from + "/mv");
    inCallView_ = screen;
    screen->showInHost(window_);
    screen->view()->raise();
    if (overlayWindow_)
        overlayWindow_->raise();
}

CallServices MirevalAppDelegate::callServices() {
    return CallServices{client(), callHistoryWriter_, session_.callState(), session_.serverName(),
                        *this};
}

void MirevalAppDelegate::installReceiver(CallEventReceiver* receiver) {
    session_.bridges().calls().setReceiver(receiver);
}

void MirevalAppDelegate::removeReceiver(CallEventReceiver* receiver) {
    if (session_.bridges().calls().receiver() == receiver)
        session_.bridges().calls().setReceiver(nullptr);
}

void MirevalAppDelegate::openUrl(const QUrl& url) {
    if (uikit::Application::sharedApplication())
        uikit::Application::sharedApplication()->openURL(url);
}

InCallViewController* MirevalAppDelegate::inCallView() const {
    return inCallView_.data();
}

OnCallViewController* MirevalAppDelegate::call(const QString& peer) {
    return presentOutgoingCall(peer);
}

OnCallViewController* MirevalAppDelegate::presentOutgoingCall(const QString& jid) {
    if (session_.callState().busy() || !tabBarController_ || jid.isEmpty())
        return nullptr;
    uikit::ViewController* presenter = tabBarController_;
    while (presenter->modalViewController() != nullptr)
        presenter = presenter->modalViewController();
    auto* screen = new OnCallViewController(callServices());
    screen->setIsInCall(false);
    screen->setPhoneNumber(jid);
    presenter->presentModalViewController(screen, false);
    return screen;
}

void MirevalAppDelegate::closeCallView() {
    InCallViewController* screen = inCallView_;
    inCallView_ = nullptr;
    if (screen == nullptr)
        return;
    screen->beginAppearanceTransition(false, false);
    screen->endAppearanceTransition();
    dismissController(screen);
}

// The settings, the More tab and the guide.

EmbeddedAppViewController* MirevalAppDelegate::makeMoreTab() {
    return new EmbeddedAppViewController(EmbeddedAppServices{*this});
}

void MirevalAppDelegate::openApp(uikit::NavigationController* navigation, int tag) {
    if (tag == EmbeddedAppViewController::TopicRooms) {
        openTopicRoomList();
    } else if (tag == EmbeddedAppViewController::PeopleWall) {
        openPeopleWall(navigation);
    } else if (tag == EmbeddedAppViewController::StockPage && navigation) {
        auto* page = new WebViewController(session_.selfPhoneNumber(), stockPageSource());
        pushHidingTabBar(navigation, page);
    }
}

UserInfoViewController* MirevalAppDelegate::showOwnProfile(
    uikit::NavigationController* navigation) {
    navigation = navigation ? navigation : selectedNavigation();
    if (!navigation)
        return nullptr;
    auto* screen = new UserInfoViewController(ownProfileServices());
    screen->setIsEdit(false);
    screen->setPushFromSettingView(true);
    screen->setShowDetailInfoAlert(false);
    pushHidingTabBar(navigation, screen);
    return screen;
}

SettingViewController* MirevalAppDelegate::showSettings(uikit::NavigationController* navigation) {
    navigation = navigation ? navigation : selectedNavigation();
    if (!navigation)
        return nullptr;
    auto* screen =
        new SettingViewController(SettingServices{*this, session_.selfPhoneNumber(), *this, *this});
    pushHidingTabBar(navigation, screen);
    return screen;
}

// Logging out replaces the tab bar that holds the settings screen: it happens once the sheet's
// tap is over.
void MirevalAppDelegate::logoutLater() {
    QTimer::singleShot(0, this, [this] { logout(); });
}

void MirevalAppDelegate::keepPassword(const QString& password) {
    if (!session_.selfPhoneNumber().isEmpty())
        storeInKeychain(session_.selfPhoneNumber(), password, kPasswordService);
}

QString MirevalAppDelegate::newVersion() const {
    const auto entry = HostCache(QString(), versions_).newVersion();
    return entry ? entry->version : QString();
}

bool MirevalAppDelegate::cleanHistory() {
    if (!session_.storeInUse())
        return false;
    const bool cleaned =
        HistoryWriter(DBManager::sharedDBManager()).cleanHistory(session_.folders().path());
    if (dialogueList_) {
        // The rooms stay listed; of the contacts only the system account does.
        const coredata::ObjectList rows = dialogueList_->rows();
        for (const auto& row : rows)
            if (row->entityName() == QLatin1String("ContactsTable") &&
                row->value("UserJid").toString() != QLatin1String(SystemAccountNumber))
                dialogueList_->removeRecentContact(row);
    }
    newMessageTotal_ = 0;
    updateBadgeNumber();
    return cleaned;
}

QUrl MirevalAppDelegate::updatePageUrl() const {
    QUrl page;
    page.setScheme(QStringLiteral("http"));
    page.setHost(currentIP_);
    page.setPort(kUpdatePagePort);
    page.setPath(QStringLiteral("/update"));
    return page;
}

void MirevalAppDelegate::openUpdatePage() {
    if (uikit::Application* application = uikit::Application::sharedApplication())
        application->openURL(updatePageUrl());
}

void MirevalAppDelegate::showGuide() {
    dismissScreens();
    auto* guide = new SplashViewController([this] { startLoginViewWithModel(0); });
    splashView_ = guide;
    if (window_)
        guide->showInHost(window_);
}

// Panels.

ProgressHUD* MirevalAppDelegate::ensureHUD(const QString& label) {
    if (!loadHUD_ && window_) {
        loadHUD_ = ProgressHUD::showHUDAddedTo(window_, true);
        loadHUD_->setDelegate(this);
        loadHUD_->setRemoveFromSuperViewOnHide(true);
        loadHUD_->setLabelText(label);
    }
    return loadHUD_;
}

void MirevalAppDelegate::hideHUD() {
    // The panel fades out and frees itself; the next use builds a new one meanwhile.
    ProgressHUD* hud = loadHUD_;
    loadHUD_ = nullptr;
    if (hud != nullptr) {
        hud->setDelegate(nullptr);
        hud->hide(true);
    }
}

void MirevalAppDelegate::hudWasHidden() {
    loadHUD_ = nullptr;
}

void MirevalAppDelegate::showAlert(const QString& title, const QString& message, int tag,
                                   uikit::AlertViewDelegate* delegate, const QStringList& others) {
    if (!window_)
        return;
    auto* alert =
        new uikit::AlertView(title, message, delegate,
                             tag == UpgradeAlert ? localized("Cancel") : localized("Done"), others);
    alert->setTag(tag);
    alert->show(window_);
}

void MirevalAppDelegate::alertViewClickedButtonAtIndex(uikit::AlertView* alert, int index) {
    if (alert->tag() == UpgradeAlert) {
        if (index != alert->cancelButtonIndex()) {
            openUpdatePage();
            return;
        }
        if (mustbBeUpdated_ && uikit::Application::sharedApplication())
            uikit::Application::sharedApplication()->terminate(-1);
    } else if (alert->tag() == RemoteLoginAlert) {
        QFile::remove(foundation::DocumentsFolder::pathFor("UserInfo.plist"));
        if (uikit::Application::sharedApplication())
            uikit::Application::sharedApplication()->terminate(-1);
    }
}
