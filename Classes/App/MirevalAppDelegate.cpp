/*
 * Acts as the application hub: it owns the window, the status-bar banner, the loading panel, the
 * tab bar and the session. It answers the session's notices (login results, messages, version
 * announcements, store failures) and the application's life-cycle calls. didFinishLaunching builds
 * the window, then launchWithStoredLogin chooses the guide, the login or registration screens, or
 * the account's tabs, opening the account's store before the kept secret is sent.
 * startWithLoginView builds the five-tab bar once, and dismissTabBar drops it so the next call
 * rebuilds it. Alerts are answered by tag in alertViewClickedButtonAtIndex.
 */
#include "Classes/App/MirevalAppDelegate.h"

#include <QFile>
#include <QLoggingCategory>
#include <QStringDecoder>
#include <QTimer>

#include <algorithm>
#include <optional>

#include "Classes/App/CrashLog.h"
#include "Classes/App/KeptLogins.h"
#include "Classes/Store/ContactsTable.h"
#include "Classes/Store/DBManager.h"
#include "Classes/Store/HistoryWriter.h"
#include "Classes/Store/RosterWriter.h"
#include "Classes/Support/HostCache.h"
#include "Classes/Bridges/NotificationNames.h"
#include "Classes/Widgets/ProgressHUD.h"
#include "Classes/App/UnreadableStoreAlert.h"
#include "Classes/Widgets/StatusBarView.h"
#include "Classes/App/UpdateNotice.h"
#include "Classes/Support/SystemAccount.h"
#include "Classes/Support/VersionText.h"
#include "Classes/Calls/InCallViewController.h"
#include "Classes/Chat/DialogueViewController.h"
#include "Classes/Rooms/CityChatRoomViewController.h"
#include "Classes/Friends/SmsInvitation.h"
#include "Classes/People/QueryConditions.h"
#include "Classes/Settings/SettingViewController.h"
#include "core/IJingleHandler.h"
#include "core/IXmppClient.h"
#include "platform/audio/SystemSound.h"
#include "platform/audio/Vibration.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/BundleTranslator.h"
#include "platform/foundation/DocumentsFolder.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/URLConnection.h"
#include "platform/foundation/UnreadableFile.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/uikit/AlertView.h"
#include "platform/uikit/Application.h"
#include "platform/uikit/BarButtonItem.h"
#include "platform/uikit/NavigationItem.h"
#include "platform/uikit/Image.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/NavigationBar.h"
#include "platform/uikit/NavigationController.h"
#include "platform/uikit/TabBarController.h"
#include "platform/uikit/Window.h"

namespace {

// Quiet unless asked for (QT_LOGGING_RULES="mireval.lifecycle=true").
Q_LOGGING_CATEGORY(lifeCycle, "mireval.lifecycle", QtWarningMsg)

// The five tabs: conversations, call history, friends and address book, calls, more.
struct TabSpec {
    // Used both as the tab root's title and as the tab-bar item's title.
    const char* title;
    // Name of the tab-bar image, looked up with Image::named.
    const char* image;
    // Passed to setNavigationBarHidden; only the fourth entry sets it.
    bool navigationBarHidden;
};
// Order matters: an entry's index is passed to makeTabRoot, and index 0 is treated as the
// conversations tab by the badge and the network title.
constexpr TabSpec kTabs[] = {
    {"Mireval", "menu_chattings", false}, {"通话记录", "menu_history", false},
    {"通讯录", "menu_adbook", false},     {"MirCall", "menu_mircall", true},
    {"更多", "menu_more", false},
};
// These two tabs get the "New" badge once an update is known.
constexpr int kVersionTab = ScreenNavigator::DialPadTab;
constexpr int kAppsTab = ScreenNavigator::AppsTab;

constexpr int kUpdatePagePort = 5280;
// Timeout in milliseconds, so 60 seconds, for fetching the update page from the session's current
// server.
constexpr int kUpdatePageTimeoutMs = 60000;

foundation::UserDefaults& defaults() {
    return foundation::UserDefaults::standardUserDefaults();
}

using foundation::localized;

// The bottom of the navigation bar the window shows, 0 when it shows none.
double shownNavigationBarBottom(uikit::Window* window) {
    // Several navigation bars may exist; the lowest bottom edge among the visible ones, in window
    // coordinates, wins. For example, a bar at y 20 with height 44 gives 64.
    double bottom = 0;
    for (auto* bar : window->findChildren<uikit::NavigationBar*>())
        if (bar->isVisible())
            bottom = std::max(bottom, double(bar->mapTo(window, QPoint(0, bar->height())).y()));
    return bottom;
}

}  // namespace

MirevalAppDelegate::MirevalAppDelegate() {
    connect(&wayIn_, &WayIn::takingWindow, this, &MirevalAppDelegate::dismissTabBar);
    connect(&wayIn_, &WayIn::signUpShown, this, &MirevalAppDelegate::checkNewVersions);
    // The list is retitled before the signal reaches other listeners.
    connect(&session_, &Session::networkStatusChanged, this, [this](int status) {
        updateNetworkTitle();
        emit currNetworkStatusChanged(status);
    });
    // The lambda reads tabBarController_ at each call, so the invitation is shown over whatever
    // tab bar exists then, or gets null when there is none.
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

// Any status other than the three named ones reads as offline.
QString MirevalAppDelegate::networkTitle(int status) {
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

MirevalAppDelegate::~MirevalAppDelegate() {
    // The observer and the vibration handler are removed first, so neither calls into the hub
    // while it is torn down.
    foundation::NotificationCenter::defaultCenter().removeObserversOf(this);
    audio::Vibration::setHandler({});
    // The incoming-call screen lets go of the call bridge as it goes: before the bridges do.
    delete navigator_.inCallView();
    // The session stops after the in-call screen is gone and before the panel, login screens, tabs
    // and window are deleted.
    session_.stop();
    delete panel_.hud();
    wayIn_.deleteScreens();
    delete tabBarController_;
    delete window_;
    session_.storage().use({});
}

void MirevalAppDelegate::showBanner(const QString& text) {
    if (overlayWindow_ == nullptr)
        return;
    overlayWindow_->messageLable()->setText(text);
    // Under the shown screen's bar, whose title and buttons stay in sight.
    overlayWindow_->setFrame(
        QRectF(0, shownNavigationBarBottom(window_), window_->width(), overlayWindow_->height()));
    // The banner is placed anew at each call, because the visible bar changes with the shown
    // screen.
    overlayWindow_->messageAlertWithAnimation(true, true, BannerSeconds);
}

void MirevalAppDelegate::messagesArrived(const QString& from, int count) {
    // Recorded before systemSetting, which skips counting messages that come from joined local
    // rooms.
    msgFormJid_ = from;
    systemSetting(count);
}

void MirevalAppDelegate::roomChanged(const coredata::ConstObjectPtr& room) {
    if (DialogueViewController* list = dialogueList())
        list->updateTableWithMUCRoom(room);
}

void MirevalAppDelegate::unreadCounted(int total) {
    newMessageTotal_ = total;
    updateBadgeNumberWithNewMessage();
}

void MirevalAppDelegate::historyCleaned() {
    if (DialogueViewController* list = dialogueList()) {
        // The rooms stay listed; of the contacts only the system account does.
        const coredata::ConstObjectList rows = list->rows();
        // Iterates a copy of the rows taken before any removal, so removing rows does not disturb
        // the loop.
        for (const auto& row : rows)
            if (row->entityName() == QLatin1String("ContactsTable") &&
                row->value("UserJid").toString() != QLatin1String(SystemAccountNumber))
                list->removeRecentContact(row);
    }
    // Zeroed even when no conversation list is on screen.
    newMessageTotal_ = 0;
}

void MirevalAppDelegate::ownNicknameChanged(const QString& nickname) {
    if (DialogueViewController* list = dialogueList())
        list->setOwnName(nickname);
}

void MirevalAppDelegate::loggedOut() {
    // The old account's room invitations are dropped before the login screen returns.
    roomInvitations_.forgetAll();
    wayIn_.startLoginViewWithModel(0);
}

void MirevalAppDelegate::messagesNotSaved() {
    showAlert(localized("AlertTitle_StoreNotSaved"), localized("AlertMsg_StoreNotSaved"));
}

// The screens read the store that was closed: they are made again on the one that opens, and the
// account logs in as at a start.
void MirevalAppDelegate::storeWritableAgain() {
    // Dropping the tab bar first makes startWithLoginView, reached through launchWithStoredLogin,
    // build new tabs instead of returning early.
    dismissTabBar();
    launchWithStoredLogin();
    // The texts of the failed saves were counted as they came, and are gone with them.
    session_.updateBadgeNumber();
}

void MirevalAppDelegate::passwordLoginSent(bool hasNickname) {
    wayIn_.passwordLoginSent();
    // ownProfileArrived opens the profile editor only while this flag is false.
    haveNickNmae_ = hasNickname;
}

void MirevalAppDelegate::loginStarted() {
    // Only relabels a panel that is already up; no panel is created here.
    if (ProgressHUD* hud = panel_.hud())
        hud->setLabelText(localized("Connecting"));
}

void MirevalAppDelegate::noNetwork() {
    panel_.hide();
    showAlert(localized("AlertTitle"), QStringLiteral("没有网络连接,请检查一下您的网络"));
}

void MirevalAppDelegate::loginNotSent() {
    if (ProgressHUD* hud = panel_.hud()) {
        hud->setLabelText(localized("LgoniFailed_Status"));
        // The failure label shows briefly, then the panel fades by itself.
        hud->disappearedAfterTime(1, true);
    }
}

void MirevalAppDelegate::gettingUserData() {
    if (ProgressHUD* hud = panel_.hud())
        hud->setLabelText(localized("GetUserData"));
}

void MirevalAppDelegate::loggedIn() {
    // Shows the account's tabs; an existing tab bar is kept.
    startWithLoginView();
}

// A new login while a city or topic room is on screen joins it again, and the invitations that
// came with the login are asked.
void MirevalAppDelegate::sessionReady() {
    if (CityChatRoomViewController* room = navigator_.cityChatRoom())
        room->joinRoom();
    roomInvitations_.sessionReady();
}

void MirevalAppDelegate::connectionFailed() {
    panel_.hide();
}

void MirevalAppDelegate::loginRefused(LoginRefusal refusal, const QString& reason) {
    // Each refusal leads either to an alert or to a step of the sign-in flow. Only the
    // remote-login alert carries a tag and this object as delegate, so only its button is answered
    // here.
    switch (refusal) {
        case LoginRefusal::WrongPassword:
            showAlert(QStringLiteral("通知"), QStringLiteral("登录失败，密码或用户名出错。"));
            break;
        case LoginRefusal::LoggedInElsewhere:
            showAlert(localized("AlertTitle"), localized("AlertMsg_RemoteLogin"), RemoteLoginAlert,
                      this);
            break;
        case LoginRefusal::AuthCodeVoid:
            wayIn_.authCodeVoid();
            break;
        case LoginRefusal::AuthCodeWrong:
            wayIn_.authCodeRefused();
            break;
        // Only this case shows the refusal's own reason text.
        case LoginRefusal::ServerNotTrusted:
            showAlert(localized("AlertTitle"), reason);
            break;
        case LoginRefusal::LoginDeferred:
            showAlert(QStringLiteral("通知"), localized("AlertMsg_LoginDeferred"));
            break;
        case LoginRefusal::AuthCodeDeferred:
            wayIn_.authCodeDeferred();
            break;
    }
}

void MirevalAppDelegate::storeNotOpened(std::function<void()> resume) {
    panel_.hide();
    // The loading panel is hidden so it does not cover the question; resume is handed to the
    // alert.
    askAboutUnopenedStore(std::move(resume));
}

void MirevalAppDelegate::profileIncomplete() {
    // With tabs up and a profile record, the editor opens now. Before the tabs exist, the flag is
    // cleared so a later ownProfileArrived may open it. With tabs but no record, nothing happens.
    if (tabBarController_ && session_.haveUserInfo())
        jumpToUserInfoView();
    else if (!tabBarController_)
        haveNickNmae_ = false;
}

void MirevalAppDelegate::versionAnnounced(const QString& version, bool mandatory) {
    onVersionInfo(version, mandatory);
}

void MirevalAppDelegate::authCodeSent() {
    wayIn_.authCodeSent();
}

void MirevalAppDelegate::authCodeFailed(const QString& text) {
    wayIn_.authCodeFailed(text);
}

void MirevalAppDelegate::authCodeNeedsNetwork() {
    wayIn_.authCodeNeedsNetwork();
}

bool MirevalAppDelegate::didFinishLaunching(uikit::Application& application) {
    qCInfo(lifeCycle) << "launched";
    // Installed first, so a crash during the rest of the launch is logged too.
    CrashLog::install();
    translator_ = std::make_unique<foundation::BundleTranslator>(foundation::Bundle::mainBundle());
    translator_->install();
    // Starts true, so no profile editor opens until a login reports that the nickname is missing.
    haveNickNmae_ = true;
    observeNotifications();
    session_.launch();
    // A missed call is written only while a store is in use; otherwise it is not recorded.
    session_.bridges().calls().setMissedCallSink(
        [this](const QString& number, const std::optional<QDateTime>& startTime) {
            if (session_.storeInUse())
                callHistoryWriter_.recordMissedCall(number, startTime);
        });

    // The factories get the history writer before startWithLoginView makes any tab root.
    navigator_.makeFactories(callHistoryWriter_);
    // Fixed 320 × 480 window, with a 20-high banner strip at its top made as its child.
    window_ = new uikit::Window(QRectF(0, 0, 320, 480));
    window_->setFixedSize(320, 480);
    overlayWindow_ = new StatusBarView(QRectF(0, 0, 320, 20), window_);
    panel_.setHost(window_);
    wayIn_.setWindow(window_);
    application.setKeyWindow(window_);
    // The desktop has no vibrator: the window shakes instead.
    audio::Vibration::setHandler([window = window_] { audio::Vibration::shake(window); });

    // Runs before the window is made visible, so the first frame already shows the chosen screen,
    // and afterFirstFrame callbacks queued here run after that frame.
    launchWithStoredLogin();
    window_->makeKeyAndVisible();
    unreadableFiles_.showIn(window_);
    session_.startTicking();
    return true;
}

void MirevalAppDelegate::observeNotifications() {
    auto& center = foundation::NotificationCenter::defaultCenter();
    // Removing first keeps a repeated call from adding a second observer.
    center.removeObserversOf(this);
    center.addObserver(
        AudioRequestNotification, nullptr,
        [this](const foundation::Notification& note) { audioRequestNotification(note.userInfo); },
        this);
}

void MirevalAppDelegate::launchWithStoredLogin() {
    // Settings that could not be read were written by an earlier start: no first-run guide.
    if (!defaults().loadError().isEmpty())
        defaults().setObject("AlreadyUse", true);
    if (!defaults().boolForKey("AlreadyUse")) {
        wayIn_.showGuide();
        return;
    }
    QString password;
    // A missing or unreadable UserInfo.plist leaves password empty, which leads to the login or
    // registration screen.
    const auto stored = foundation::UnreadableFile::readPropertyList(
        foundation::DocumentsFolder::pathFor("UserInfo.plist"), QMetaType::QVariantMap);
    if (stored.value) {
        const QVariantMap user = stored.value->toMap();
        session_.setHaveUserInfo(true);
        session_.setSelfPhoneNumber(user.value("PhoneNumber").toString());
        session_.setUserNickName(user.value("NickName").toString());
        // The kept secret may be a password or an SMS code.
        password = KeptLogins::secretFor(session_.selfPhoneNumber());
    }
    if (password.isEmpty()) {
        // A run that was last on the auth-code screen resumes registration.
        if (defaults().stringForKey("CurrentView") == QLatin1String("GetAuthCodeView"))
            wayIn_.startWithRegistView();
        else
            wayIn_.startLoginViewWithModel(0);
        return;
    }
    // The store is opened before the tabs are built, since the tabs read it.
    session_.storage().open(session_.selfPhoneNumber());
    if (!AccountStorage::storeOpens()) {
        // The account's screens show behind the question, empty, and no login goes out.
        startWithLoginView();
        // The retry drops the store-less tab bar first, so launchWithStoredLogin builds fresh
        // tabs.
        askAboutUnopenedStore([this] {
            // The screens made without a store are made again on the one that opened.
            dismissTabBar();
            launchWithStoredLogin();
        });
        return;
    }
    // The stored conversations show first; the connection to the server (its connect, TLS and
    // login exchange) starts once the window has painted them.
    auto login = [this, password] {
        // If the kept secret cannot be sent, the login screen is shown instead.
        if (!session_.loginWithKeptSecret(password))
            wayIn_.startLoginViewWithModel(0);
    };
    // The login is queued before the tabs are built; without a window it runs at once, after them.
    if (window_)
        window_->afterFirstFrame(login);
    startWithLoginView();
    if (!window_)
        login();
}

void MirevalAppDelegate::willResignActive(uikit::Application&) {
    qCInfo(lifeCycle) << "resigned active";
    // Marks that didBecomeActive should send a keep-alive when the window comes back.
    isSleepStatus_ = true;
    // A call goes on while another window has the focus; it ends when the program quits.
    // Messages still going out when the window is left count as failed; before any login
    // there is no store to touch.
    if (!session_.startWithRegist() && session_.storeInUse())
        DBManager::sharedDBManager().changeMessageStatus();
    foundation::NotificationCenter::defaultCenter().post(WindowLeftNotification);
}

void MirevalAppDelegate::didBecomeActive(uikit::Application& application) {
    qCInfo(lifeCycle) << "became active";
    application.setApplicationIconBadgeNumber(0);
    // A keep-alive goes out only when returning from a resigned state and when not in
    // registration.
    if (isSleepStatus_ && !session_.startWithRegist())
        session_.client().KeepAlive(0);
    isSleepStatus_ = false;
}

void MirevalAppDelegate::willTerminate(uikit::Application&) {
    qCInfo(lifeCycle) << "terminating";
    // A call in progress is told that the program is exiting before the window-left notice goes
    // out.
    if (session_.callState().busy())
        foundation::NotificationCenter::defaultCenter().post(HomeExitNotification);
    foundation::NotificationCenter::defaultCenter().post(WindowLeftNotification);
    // Removed last, so the rest of the shutdown still goes through the crash handler.
    CrashLog::uninstall();
}

void MirevalAppDelegate::didEnterBackground(uikit::Application& application) {
    qCInfo(lifeCycle) << "entered the background";
    // No logout: the service sees the connection end.
    if (defaults().integerForKey("ExitValue") != 0)
        application.terminate(0);
}

void MirevalAppDelegate::updateNetworkTitle() {
    // Before the tabs exist there is no list to retitle.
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
        // The back button is made only once and then kept across later status changes.
        if (list->navigationItem()->backBarButtonItem() == nullptr)
            list->navigationItem()->setBackBarButtonItem(
                new uikit::BarButtonItem(name, uikit::BarButtonItem::Style::Bordered, {}, list));
    }
    // The conversation list also shows the status text in its own view.
    if (DialogueViewController* list = dialogueList())
        list->setNetworkStatusText(networkTitle(session_.currNetworkStatus()));
}

DialogueViewController* MirevalAppDelegate::dialogueList() const {
    return navigator_.dialogueList();
}

QString MirevalAppDelegate::applicationDocumentsDirectory() const {
    return foundation::DocumentsFolder::path();
}

// The account's screens.

void MirevalAppDelegate::askAboutUnopenedStore(std::function<void()> resume) {
    // Replaces any earlier store alert; its second callback ends the program with code 0 when an
    // application object exists.
    storeAlert_ =
        std::make_unique<UnreadableStoreAlert>(DBManager::sharedDBManager(), std::move(resume), [] {
            if (uikit::Application::sharedApplication())
                uikit::Application::sharedApplication()->terminate(0);
        });
    storeAlert_->show(window_);
}

void MirevalAppDelegate::startWithLoginView() {
    panel_.hide();
    // Saved and synchronized at once, so a later launchWithStoredLogin, which reads CurrentView,
    // does not return to registration.
    defaults().setObject("CurrentView", QStringLiteral("TabBarController"));
    defaults().synchronize();
    session_.setStartWithRegist(false);
    // When login screens were up, any old tab bar is dropped so that new tabs are built.
    if (wayIn_.closeLoginScreens())
        dismissTabBar();
    if (tabBarController_)
        return;
    tabBarController_ = new uikit::TabBarController();
    QList<uikit::ViewController*> tabs;
    for (const TabSpec& tab : kTabs) {
        // The tab's index comes from pointer arithmetic on kTabs; the third entry gives 2.
        uikit::ViewController* screen = navigator_.makeTabRoot(int(&tab - kTabs));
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
    // New tabs start without a title, badge or update mark, so all three are applied here.
    updateNetworkTitle();
    updateBadgeNumberWithNewMessage();
    if (haveNewVersion_)
        setNewVersionBadge();
}

void MirevalAppDelegate::dismissTabBar() {
    uikit::ViewController::dismissFromHost(tabBarController_);
    tabBarController_ = nullptr;
}

// The hub.

void MirevalAppDelegate::updateBadgeNumberWithNewMessage() {
    if (!tabBarController_)
        return;
    const QList<uikit::ViewController*> tabs = tabBarController_->viewControllers();
    if (tabs.isEmpty())
        return;
    // For example, 0 unread shows no badge and 3 shows "3"; a negative total also shows none.
    tabs.first()->tabBarItem()->setBadgeValue(
        newMessageTotal_ < 1 ? QString() : QString::number(newMessageTotal_));
}

void MirevalAppDelegate::systemSetting(int messages) {
    // Sound and vibration play only while message alerts are on; each then follows its own
    // setting.
    if (defaults().boolForKey("MessageValue")) {
        if (defaults().boolForKey("SoundValue"))
            audio::SystemSound::playSystemSound(audio::SystemSound::kMessageReceived);
        if (defaults().boolForKey("ShockValue"))
            audio::SystemSound::playSystemSound(audio::SystemSound::kVibrate);
    }
    // Messages from a joined local room still sound but are not counted.
    if (session_.getJoinLocalRoomJids().contains(msgFormJid_))
        return;
    newMessageTotal_ += messages;
    // The badge is redrawn through badgeUpdate_, not directly here.
    badgeUpdate_.ask();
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
    // A mandatory update uses a fixed message with the version. Otherwise the localized text has
    // "%@" replaced by the version, so "%@" becomes "2.1.0".
    const QString message =
        mandatory
            ? QStringLiteral("由于兼容问题，需要更新到最新版本%1，否则可能会出现问题").arg(version)
            : localized("UpgradeAlertMsg").replace(QLatin1String("%@"), version);
    // Read when the alert is answered: Cancel on a mandatory update quits the program.
    mustbBeUpdated_ = mandatory;
    showAlert(localized("UpgradeAlertTitle"), message, UpgradeAlert, this,
              {localized("UpgradeAlertDone")});
    // Remembered so that a tab bar built later still gets the badge.
    haveNewVersion_ = true;
    setNewVersionBadge();
}

QString MirevalAppDelegate::systemMessages(const QString& text) {
    // A text of 11 characters or fewer is returned unchanged; the prefix "{update-ios:" alone is
    // 12.
    if (text.size() <= 11)
        return text;
    QString compact = text;
    // Spaces are removed before the prefix check and before parsing.
    compact.remove(QLatin1Char(' '));
    if (!compact.startsWith(QLatin1String("{update-ios:")))
        return text;
    const std::optional<UpdateNotice> notice = UpdateNotice::parse(compact);
    // The part after the 12-character prefix is split at commas; its first field must be exactly
    // one character.
    const QStringList parts = compact.mid(12).split(QLatin1Char(','));
    // An unparsable notice, a wrong first field, or a version that is not newer than the running
    // ones returns an empty string.
    if (!notice || parts.value(0).size() != 1 ||
        !VersionText::isNewer(notice->version, session_.versions()))
        return QString();
    // A newer version is stored in the host cache before the alert is shown.
    HostCache(QString(), session_.versions()).storeNewVersion({notice->version, notice->mandatory});
    onVersionInfo(notice->version, notice->mandatory);
    // The caller gets the upgrade text in place of the raw notice.
    return localized("UpgradeAlertMsg").replace(QLatin1String("%@"), notice->version);
}

void MirevalAppDelegate::checkNewVersions() {
    foundation::URLConnection::sendAsynchronousRequest(
        updatePageUrl(), kUpdatePageTimeoutMs, this,
        [this](bool succeeded, const QByteArray& body) {
            if (succeeded) {
                // The body is decoded as GB18030 when Qt supports that encoding, otherwise as
                // UTF-8.
                QStringDecoder decoder("GB18030");
                resolveNetworkData(decoder.isValid() ? QString(decoder(body))
                                                     : QString::fromUtf8(body));
            }
            // Emitted on failure too, so listeners always learn that the check ended.
            emit versionCheckFinished();
        });
}

void MirevalAppDelegate::resolveNetworkData(const QString& text) {
    const std::optional<UpdateNotice> notice = UpdateNotice::parse(text);
    // Nothing is compared when there is no host cache file.
    if (!notice || !QFile::exists(foundation::DocumentsFolder::pathFor(HostCache::FileName)))
        return;
    const HostCache cache(QString(), session_.versions());
    std::optional<QString> stored;
    if (const auto entry = cache.newVersion())
        stored = entry->version;
    // Stops unless the notice counts as newer than the stored version; with no stored entry,
    // stored stays empty.
    if (!notice->isNewerThan(stored))
        return;
    cache.storeNewVersion({notice->version, notice->mandatory});
    onVersionInfo(notice->version, notice->mandatory);
}

void MirevalAppDelegate::jumpToUserInfoView() {
    // Does nothing when the profile is already showing or when no tabs exist.
    if (session_.ownProfileIsOnScreen() || !tabBarController_)
        return;
    auto* navigation =
        qobject_cast<uikit::NavigationController*>(tabBarController_->selectedViewController());
    if (navigation == nullptr)
        return;
    // The tab is popped to its root without animation, then the editor is pushed on top.
    navigation->popToRootViewControllerAnimated(false);
    navigator_.pushOwnProfileEditor(navigation, false);
}

QSet<QString>& MirevalAppDelegate::inputFullPhoneNumberUser() {
    return session_.rosterWriter().inputFullPhoneNumberUser();
}

void MirevalAppDelegate::audioRequestNotification(const QVariantMap& info) {
    const QString from = info.value(NoteKey::jidFrom).toString();
    if (from.isEmpty())
        return;
    // During a call, a new caller is declined as busy at its "/mv" resource.
    if (session_.callState().busy()) {
        session_.client().DeclineCall((from + "/mv").toUtf8().constData(), CallDeclinedBusy);
        return;
    }
    if (info.contains(NoteKey::timeStamp)) {
        // A notice with a timestamp only asks whether the bare jid is still calling; "a@b/mv"
        // becomes "a@b".
        session_.client().AskIsCalling(from.section(QLatin1Char('/'), 0, 0).toUtf8().constData());
        return;
    }
    if (!window_)
        return;
    // Over whatever screen is up, the chat or another modal included.
    navigator_.showIncomingCall(window_, from);
    // The banner is raised above the incoming-call screen.
    if (overlayWindow_)
        overlayWindow_->raise();
}

// The update page and the alerts.

QUrl MirevalAppDelegate::updatePageUrl() const {
    QUrl page;
    page.setScheme(QStringLiteral("http"));
    page.setHost(session_.currentIP());
    page.setPort(kUpdatePagePort);
    page.setPath(QStringLiteral("/update"));
    return page;
}

void MirevalAppDelegate::openUpdatePage() {
    if (uikit::Application* application = uikit::Application::sharedApplication())
        application->openURL(updatePageUrl());
}

void MirevalAppDelegate::showAlert(const QString& title, const QString& message, int tag,
                                   uikit::AlertViewDelegate* delegate, const QStringList& others) {
    // Without a window the alert is dropped, not shown later.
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
        // Any button other than cancel opens the update page.
        if (index != alert->cancelButtonIndex()) {
            openUpdatePage();
            return;
        }
        // Cancel on a mandatory update ends the program with -1.
        if (mustbBeUpdated_ && uikit::Application::sharedApplication())
            uikit::Application::sharedApplication()->terminate(-1);
    } else if (alert->tag() == RemoteLoginAlert) {
        // Without UserInfo.plist, the next launchWithStoredLogin finds no stored account and asks
        // for a login.
        QFile::remove(foundation::DocumentsFolder::pathFor("UserInfo.plist"));
        if (uikit::Application::sharedApplication())
            uikit::Application::sharedApplication()->terminate(-1);
    }
}
