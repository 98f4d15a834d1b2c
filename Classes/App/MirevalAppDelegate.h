#pragma once

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariantMap>

#include <functional>
#include <memory>

#include "Classes/Account/WayIn.h"
#include "Classes/App/ConversationNotices.h"
#include "Classes/App/HubRosterHost.h"
#include "Classes/App/RosterNotices.h"
#include "Classes/App/ScreenNavigator.h"
#include "Classes/App/Session.h"
#include "Classes/App/SessionObserver.h"
#include "Classes/App/UnreadableFilesNotice.h"
#include "Classes/Rooms/RoomInvitationAlert.h"
#include "Classes/Widgets/LoadingPanel.h"
#include "Classes/Store/CallHistoryWriter.h"
#include "Classes/Store/DBManager.h"
#include "Classes/Support/FrameHeldCall.h"
#include "Classes/Widgets/StatusBarView.h"
#include "core/IXmppClient.h"
#include "platform/coredata/ManagedObject.h"
#include "platform/uikit/AlertViewDelegate.h"
#include "platform/uikit/ApplicationDelegate.h"
#include "platform/uikit/NavigationController.h"
#include "platform/uikit/TabBarController.h"
#include "platform/uikit/Window.h"

// The application delegate: the program's launch and life cycle and its window, with the tab bar,
// the banner over it, the badge of unread messages and the arrival signal. It owns the three parts
// of the hub: the session (login, reconnection, the ticks, the core and its bridges), the way in
// (WayIn) and the screens' way around (ScreenNavigator), and shows what the session tells it.
// Screens never reach it: they are handed what they need. Main thread only.
class IXmppClient;
class DialogueViewController;
class InCallViewController;
class SmsInvitation;
class SettingViewController;
class CityChatRoomViewController;
class MessageSender;
class MessageWriter;
class Reachability;
class RoomWriter;
class UnreadableStoreAlert;
namespace foundation {
class BundleTranslator;
class Timer;
}  // namespace foundation

class MirevalAppDelegate : public QObject,
                           public uikit::ApplicationDelegate,
                           public uikit::AlertViewDelegate,
                           private SessionObserver {
    Q_OBJECT
  public:
    // Alert tags.
    enum AlertTag { UpgradeAlert = 11, RemoteLoginAlert = 21 };
    // How long the notice of a new message or friend request stays up.
    static constexpr double BannerSeconds = 2.0;

    MirevalAppDelegate();
    ~MirevalAppDelegate() override;

    // Life cycle.
    bool didFinishLaunching(uikit::Application& application) override;
    void willResignActive(uikit::Application& application) override;
    void didBecomeActive(uikit::Application& application) override;
    void willTerminate(uikit::Application& application) override;
    // With "ExitValue" on, the program ends (status 0) when its window goes to the background.
    void didEnterBackground(uikit::Application& application) override;

    // The window; null before launch.
    uikit::Window* window() const { return window_; }
    // The main tab bar; null until a login succeeded.
    uikit::TabBarController* tabBarController() const { return tabBarController_; }
    // The conversation list (root of the first tab) while the tab bar is up, else null.
    DialogueViewController* dialogueList() const;
    // The loading panel over the window.
    LoadingPanel& loadingPanel() { return panel_; }
    // The notice over the top of the window; null before launch.
    StatusBarView* statusBarView() const { return overlayWindow_; }
    // Shows `text` in that notice for two seconds, fading in and out.
    void showBanner(const QString& text);
    // The session with the service: the core, its bridges and writers, the tick, the network
    // status and the account's folders.
    Session& session() { return session_; }

    // State that screens read.
    int newMessageTotal() const { return newMessageTotal_; }
    // Whether the badge waits to show a changed count.
    bool badgeUpdatePending() const { return badgeUpdate_.pending(); }
    QSet<QString>& inputFullPhoneNumberUser();
    // The sender of the last stored incoming message (set by the message writers).
    void setMsgFormJid(const QString& jid) { msgFormJid_ = jid; }
    // Whether a newer version is known (the fourth tab then shows "New").
    bool haveNewVersion() const { return haveNewVersion_; }
    bool mustbBeUpdated() const { return mustbBeUpdated_; }

    // The guide, the login and the sign-up screens.
    WayIn& wayIn() { return wayIn_; }
    const WayIn& wayIn() const { return wayIn_; }
    // The address of the page where the newer version is offered.
    QUrl updatePageUrl() const;

    // The hub.
    // The arrival signal for `messages` incoming messages stored together: the sound once,
    // each of them counted at once and shown on the badge from the next turn on.
    void systemSetting(int messages = 1);
    void jumpToUserInfoView();
    // A system text: an update notice becomes the text to store (empty to drop it).
    QString systemMessages(const QString& text);

    void alertViewClickedButtonAtIndex(uikit::AlertView* alert, int index) override;

    // The screens' way around (see Navigator) and the conversation list's link.
    ScreenNavigator& navigator() { return navigator_; }
    // Opens the page where the newer version is offered.
    void openUpdatePage();
    // The title that says the network status `status` (Session::NetworkStatus).
    static QString networkTitle(int status);
    // Where the roster writer reaches the screens that follow its changes.
    HubRosterHost::Screens& rosterScreens() { return rosterHost_.screens; }
    // The SMS invitation the roster writer's invitation alert opens, over the tab bar.
    SmsInvitation& smsInvitation() { return *smsInvitation_; }

  signals:
    void currNetworkStatusChanged(int status);
    // The update page was read (or could not be).
    void versionCheckFinished();

  private:
    friend class HubRosterHost;
    // What the session tells the window.
    void messagesArrived(const QString& from, int count) override;
    void roomChanged(const coredata::ConstObjectPtr& room) override;
    QString systemText(const QString& text) override { return systemMessages(text); }
    void messagesNotSaved() override;
    void storeWritableAgain() override;
    void unreadCounted(int total) override;
    void historyCleaned() override;
    void ownNicknameChanged(const QString& nickname) override;
    void loggedOut() override;
    void passwordLoginSent(bool hasNickname) override;
    void loginStarted() override;
    void noNetwork() override;
    void loginNotSent() override;
    void gettingUserData() override;
    void loggedIn() override;
    void sessionReady() override;
    void connectionFailed() override;
    void loginRefused(LoginRefusal refusal, const QString& reason) override;
    void storeNotOpened(std::function<void()> resume) override;
    void profileIncomplete() override;
    void versionAnnounced(const QString& version, bool mandatory) override;
    void authCodeSent() override;
    void authCodeFailed(const QString& text) override;
    void authCodeNeedsNetwork() override;
    // Steps of the launch, the login and the connection that only the hub takes.
    QString applicationDocumentsDirectory() const;
    bool haveNickNmae() const { return haveNickNmae_; }
    // Shows the main tab bar.
    void startWithLoginView();
    // Takes the main tab bar off the window.
    void dismissTabBar();
    void updateBadgeNumberWithNewMessage();
    // Fetches the service's update page (http://<currentIP>:5280/update, 60 s time-out) and
    // hands its text to resolveNetworkData; versionCheckFinished follows either way.
    void checkNewVersions();
    // The update page's text: a version newer than the one "DNSInfo" holds is stored there and
    // announced (alert and "New" on the fourth tab).
    void resolveNetworkData(const QString& text);
    // A call request (AudioRequestNotification's userInfo).
    void audioRequestNotification(const QVariantMap& info);

    void onVersionInfo(const QString& version, bool mandatory);
    void launchWithStoredLogin();
    // Says that the account's store cannot be opened and offers what can be done; `resume` runs
    // once it opens.
    void askAboutUnopenedStore(std::function<void()> resume);
    void observeNotifications();
    void setNewVersionBadge();
    void updateNetworkTitle();
    void showAlert(const QString& title, const QString& message, int tag = 0,
                   uikit::AlertViewDelegate* delegate = nullptr, const QStringList& others = {});

    // The platform's own words in the program's language, while the program runs.
    std::unique_ptr<foundation::BundleTranslator> translator_;
    // The screens' way around and their makers, once the writers they hand them are there.
    ScreenNavigator navigator_{*this};
    CallHistoryWriter callHistoryWriter_{DBManager::sharedDBManager()};
    std::unique_ptr<SmsInvitation> smsInvitation_;
    std::unique_ptr<UnreadableStoreAlert> storeAlert_;
    // Made with the hub: files found unreadable from the first read of the defaults on.
    UnreadableFilesNotice unreadableFiles_;
    QPointer<uikit::Window> window_;
    QPointer<uikit::TabBarController> tabBarController_;
    LoadingPanel panel_;
    QPointer<StatusBarView> overlayWindow_;
    int newMessageTotal_ = 0;
    // Arrivals change the count at once and the badge on the next turn, at most once a frame:
    // a backlog read in short turns redraws the tab bar once a frame, not once a commit.
    FrameHeldCall badgeUpdate_{[this] { updateBadgeNumberWithNewMessage(); }};
    bool haveNickNmae_ = true;
    bool haveNewVersion_ = false;
    bool mustbBeUpdated_ = false;
    bool isSleepStatus_ = false;
    QString msgFormJid_;
    HubRosterHost rosterHost_{*this};
    Session session_{*ixmppClient, *this};
    // Shows what the roster writer stored or was answered.
    RosterNotices rosterNotices_{session_.conversationOnScreen(), session_, rosterHost_};
    // Tells the conversation on screen what the writers stored, or shows the banner.
    ConversationNotices conversationNotices_{session_.conversationOnScreen(),
                                             [this](const QString& text) { showBanner(text); }};
    // Its login screen's hold on the account answers of the session's bridges goes first.
    WayIn wayIn_{session_, panel_};
    // Asks the user about each invitation into a room.
    RoomInvitationAlert roomInvitations_{session_.client(), session_.roomWriter(),
                                         DBManager::sharedDBManager(),
                                         [this]() -> uikit::View* { return window_.data(); }};
};
