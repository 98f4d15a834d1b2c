#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QThreadPool>
#include <QTimer>
#include <QVariantMap>

#include <functional>
#include <memory>

#include "Classes/Account/WayInSession.h"
#include "Classes/App/SessionReader.h"
#include "Classes/Bridges/EventBridges.h"
#include "Classes/Calls/CallState.h"
#include "Classes/Store/ConversationOnScreen.h"
#include "Classes/Store/StoreSession.h"
#include "Classes/App/AccountStorage.h"
#include "Classes/Support/NetworkStatus.h"
#include "Classes/Navigation/SessionLink.h"
#include "core/IXmppClient.h"

class MessageSender;
class MessageWriter;
class Reachability;
class RoomWriter;
class RosterWriter;
class SessionObserver;
namespace foundation {
class Timer;
}  // namespace foundation

// The session with the service: the login through the server list and the reconnection, the
// connection's events and the SMS code requests, the protocol core and its bridges, the writers
// that store what it brings and the sender, the 0.05 s tick that drives the core while it has
// timed work, the input read between ticks, the keep-alive, the network status, and the
// account's folders.
// What screens and writers share at run time (the call state, the account's folders, the
// conversation on screen) is owned here and handed out, and it answers what screens ask of it
// (SessionLink, the way in's WayInSession, the writers' StoreSession). It tells the window what
// happened through its observer. Main thread only.
class Session : public QObject, public SessionLink, public WayInSession, public StoreSession {
    Q_OBJECT

  public:
    // Values of currNetworkStatus().
    using NetworkStatus = network::Status;
    using enum network::Status;
    // How often an SMS-code request that failed with an unlisted code is asked again on the
    // same host before the failure is shown.
    static constexpr int AuthCodeRetriesPerHost = 3;
    // After every host of the list failed in turn, the next round starts this much later.
    static constexpr int ReconnectPauseMs = 2000;
    // After the store took no more messages, its folder is tried this often for room for a
    // backlog of this many bytes; once it has room, the account starts again.
    static constexpr int StoreProbeMs = 2000;
    static constexpr qint64 StoreProbeBytes = 1 << 20;
    // A store that fails again this soon after such a start waits twice as long before the
    // next one each time (it has room but takes nothing: a damaged file), up to the longest wait.
    static constexpr int StoreFailsAgainWithinMs = 60000;
    static constexpr int StoreProbeLongestMs = 300000;

    Session(IXmppClient& client, SessionObserver& observer);
    ~Session() override;

    // The launch: the bridges attached to the core, the core's settings from the environment,
    // the message writer and sender made, the network and the connection's events watched, the
    // server list read.
    void launch();
    // From the launch on, the tick runs while the core has timed work.
    void startTicking();
    // For good (the program ends): no tick, no keep-alive, nothing handed to the bridges.
    void stop();

    IXmppClient& client() const override { return client_; }
    // The callback bridges handed to the core.
    EventBridges& bridges() { return bridges_; }
    // The writer of one-to-one chat events and the sender; null before launch.
    MessageWriter* messageWriter() const { return messageWriter_.get(); }
    MessageSender* messageSender() const { return messageSender_.get(); }
    RoomWriter& roomWriter() { return *roomWriter_; }
    RosterWriter& rosterWriter() { return *rosterWriter_; }
    // Which call screen is up.
    CallState& callState() { return callState_; }
    // The logged-in account's folders (none before the first login and after a logout).
    const AccountFolders& folders() const { return storage_.folders(); }
    // Where the account keeps its files and its store.
    AccountStorage& storage() { return storage_; }
    // The conversation or room on screen.
    ConversationOnScreen& conversationOnScreen() { return onScreen_; }

    int currNetworkStatus() const { return currNetworkStatus_; }
    int networkStatus() const override { return currNetworkStatus_; }
    QString selfPhoneNumber() const override { return selfPhoneNumber_; }
    void setSelfPhoneNumber(const QString& phone) override { selfPhoneNumber_ = phone; }
    // The own nickname, as stored or as the own profile last published it.
    QString userNickName() const { return userNickName_; }
    void setUserNickName(const QString& nickname) { userNickName_ = nickname; }
    // Whether the own profile is stored on this device (else each login asks for it).
    bool haveUserInfo() const { return haveUserInfo_; }
    void setHaveUserInfo(bool have) override { haveUserInfo_ = have; }
    // Whether the sign-up screens are up: their logins make the account's folder and fetch the
    // roster.
    bool startWithRegist() const { return startWithRegist_; }
    void setStartWithRegist(bool signingUp) override { startWithRegist_ = signingUp; }
    // The XMPP domain the server reported after login.
    QString serverName() const override { return serverName_; }
    // The address of the chat server in use.
    QString currentIP() const override { return currentIP_; }
    // The program's version text.
    QString versions() const override { return versions_; }
    // The push token text; empty (the desktop has no push service).
    QString theDeviceToken() const override { return theDeviceToken_; }
    // The device model text sent with a login.
    QString platformString() override;
    // The server list (entry 0 stands for its date) and the index of the host in use.
    QStringList serverArray() const { return serverArray_; }
    int serverIndex() const { return serverIndex_; }
    // Whether the server list is to be refreshed at the next login.
    bool serverListRefreshDue() const { return serverListRefreshDue_; }
    // Whether the session's own SMS-code request waits for its answer.
    bool authCodeRequestOutstanding() const { return authCodeRequestOutstanding_; }
    // Whether the account's database is in use (since a login succeeded).
    bool storeInUse() const override { return storeInUse_; }
    // The city and topic rooms joined here, which give no arrival signal.
    QSet<QString>& getJoinLocalRoomJids() { return joinLocalRoomJids_; }
    bool isLocalRoom(const QString& room) const override {
        return joinLocalRoomJids_.contains(room);
    }
    QString systemText(const QString& text) override;

    // The way in.
    // Starts a login attempt on `host`, with an SMS code (empty for the stored password);
    // `needGetPath` first makes the user's folder.
    void login(const QString& host, const QString& authCode, bool needGetPath);
    // The same on the host in use, with `authCode` (empty: the stored password).
    void loginOnCurrentHost(const QString& authCode = {}) override;
    // Logs in with the SMS code `code` on the host in use, the list's first when past its end.
    void loginWithAuthCode(const QString& code) override;
    // Logs the own number in on the current address with `secret` (the login the launch starts
    // from what the device keeps); false when the core did not send it.
    bool loginWithKeptSecret(const QString& secret);
    // Reconnects through the next server unless an attempt is under way.
    void loginAgain() override;
    // Asks for an SMS code to `phone` through the host in use.
    void requestAuthCode(const QString& phone) override;
    // The password a login screen just sent for `phone`; it is kept only once the server
    // accepted the login.
    void setPendingPassword(const QString& phone, const QString& password) override;
    // Keeps `password` as the own account's password (the server accepted it).
    void keepPassword(const QString& password) override;
    // Forgets an SMS code typed on the sign-up screens.
    void forgetAuthCode() override { currentAuthCode_.clear(); }
    // Ends the session and forgets the account: its password, its stored profile, its store and
    // its folders; the observer then shows the way in again.
    void logout();
    // A login whose account's store cannot be opened: the session ends before it takes any
    // text, so that the service keeps them until the store opens; the observer is asked how to go
    // on.
    void endSessionWithoutStore();

    // What the way-in screens ask of the session (see AccountHost).
    [[nodiscard]] ConnectHandler::DelegateLease leaseAccountAnswers(
        UserLoginDelegate& delegate) override;
    // A login screen's login went out for `phone` (`result` 1: the account has no nickname yet):
    // the account's store opens for it.
    void userLoginWithPhoneNumber(const QString& phone, int result) override;
    QString loginKeptFor(const QString& phone) const override;
    bool loggedInHere(const QString& phone) const override;

    // What the screens ask of the session (see SessionLink).
    std::pair<QString, QString> ownCity() const override;
    void keepSearchConditions(const QueryConditions& conditions) override;
    void roomJoinedHere(const QString& roomJid) override { joinLocalRoomJids_.insert(roomJid); }
    // Counts the unread messages of the store and tells the observer the total.
    void updateBadgeNumber() override;
    void queryUserIsRegist(const QString& phoneNumber, int requestFrom) override;
    void addAsFriends(const QString& phoneNumber, int requestFrom) override;
    void ownNicknamePublished(const QString& nickname) override;
    void ownProfileOnScreen(bool onScreen) override { ownProfileOnScreen_ = onScreen; }
    // Whether the own profile screen is on screen.
    bool ownProfileIsOnScreen() const { return ownProfileOnScreen_; }
    void logoutLater() override;
    bool cleanHistory() override;
    QString newVersion() const override;

    // What reads the session: the tick and the input between ticks.
    SessionReader& reader() { return reader_; }
    // Whether the session was ended because the store took no more messages (until its folder
    // takes writes again, or a logout).
    bool storeUnsaved() const { return storeUnsaved_; }

    // The 60 s keep-alive, from a login until the session ends.
    void startKeepOnlineTimer();
    void stopKeepOnline();

  signals:
    void networkStatusChanged(int status);

  private:
    void applyCallPortSetting();
    void applyStockNewsSetting();
    void observeNotifications();
    void setCurrNetworkStatus(int status);
    // Whether the network reaches `host`.
    bool networkReachable(const QString& host) const;
    // The network came back or went away.
    void reachabilityChanged();
    // The server list and the address of its current host: read "ServerList.plist" (written
    // with the default hosts when missing), remember whether a refresh is due once logged in,
    // and resolve the host at `serverIndex`.
    void loadServerList();
    // The default hosts: the service's address ($MIREVAL_SERVER, else 127.0.0.1) three times.
    static QStringList defaultServerHosts();
    void loginUpdate(const QString& address);
    bool sendLogin(const QString& address, const QString& secret, int rosterFlag);
    QString loginSecret() const;
    // Hands the stored own nickname to the core after a login request.
    void tellCoreOwnNickname();
    // The connection bridge's events (ConnectServerNotification's userInfo).
    void handlerConnect(const QVariantMap& info);
    void onLoggedIn();
    // Asks for the profiles of the contacts whose profile is not stored.
    void queryMissingProfiles();
    void onConnectionError(int error);
    // Why the login's server could not be trusted with it (see ConnectionUnsafeLogin and after), in
    // the user's words; "" for other errors.
    static QString untrustedServerReason(int error);
    // Says why in the log each time and to the user once, until a login succeeds; nothing for
    // other errors.
    void tellUntrustedServer(int error);
    void keepSecretsOfAcceptedLogin();
    void keepHandedOutPassword(const QString& password);
    void onAuthCodeRefused(int error);
    // Asks `host` for an SMS code to `phone`; the answer arrives as connection event 2 or 3.
    void getAuthCode(const QString& phone, const QString& host);
    void onAuthCode(const QString& code);
    void onAuthCodeError(int code);
    void authCodeFailed(const QString& text);
    void queueNextTick(bool flood);
    void timeReading(const std::function<void()>& read);
    // Ends the session because the store took no more messages, says so, and keeps it from
    // reconnecting until the store's folder takes writes again (or a logout).
    void stopOnUnsavedMessages();
    // Tries the store's folder for room; with room, closes the store without what its failed
    // saves left and tells the observer, else tries again later.
    void probeStore();

    IXmppClient& client_;
    SessionObserver& observer_;
    CallState callState_;
    AccountStorage storage_{client_};
    ConversationOnScreen onScreen_;
    EventBridges bridges_;
    SessionReader reader_{client_, [this] { stopOnUnsavedMessages(); }};
    std::unique_ptr<foundation::Timer> keepOnlineTimer_;
    std::unique_ptr<Reachability> internetReach_;
    std::unique_ptr<MessageWriter> messageWriter_;
    std::unique_ptr<MessageSender> messageSender_;
    int currNetworkStatus_ = Offline;
    int serverIndex_ = 1;
    bool storeUnsaved_ = false;  // the store took no more messages: no reconnection
    QTimer storeProbe_;
    QElapsedTimer startedAfterUnsaved_;  // since the last start on a store that took writes again
    int unsavedInRow_ = 0;  // the store failed again soon after each of this many starts
    bool storeInUse_ = false;
    bool haveUserInfo_ = false;
    bool startWithRegist_ = false;
    bool needGetFriendList_ = false;
    bool serverListRefreshDue_ = false;
    bool reconnectScheduled_ = false;
    bool untrustedServerTold_ = false;
    bool loggedOut_ = false;  // since a logout, until a login screen logs in again
    bool authCodeRequestOutstanding_ = false;
    bool ownProfileOnScreen_ = false;
    int authCodeRetries_ = 0;
    QString currentAuthCode_;
    QString pendingPhone_;
    QString pendingPassword_;
    QString selfPhoneNumber_;
    QString userNickName_;
    QString serverName_;
    QString currentIP_;
    QString versions_;
    QString theDeviceToken_;
    QStringList serverArray_;
    QSet<QString> joinLocalRoomJids_;
    std::unique_ptr<RoomWriter> roomWriter_;  // writes the room traffic into the database
    std::unique_ptr<RosterWriter> rosterWriter_;
    // Host look-ups of login attempts; declared last, so its end waits for them before anything
    // they might touch is gone.
    QThreadPool lookups_;
};
