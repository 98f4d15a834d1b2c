#include "Classes/App/Session.h"

#include <QCoreApplication>
#include <QFile>
#include <QLoggingCategory>
#include <QTimer>

#include <algorithm>
#include <optional>

#include "Classes/App/AccountStorage.h"
#include "Classes/App/KeptLogins.h"
#include "Classes/App/ServerList.h"
#include "Classes/App/ServerName.h"
#include "Classes/App/ServiceCertificate.h"
#include "Classes/App/SessionObserver.h"
#include "Classes/Bridges/ConnectHandler.h"
#include "Classes/Bridges/NotificationNames.h"
#include "Classes/Store/ContactsTable.h"
#include "Classes/Store/DBManager.h"
#include "Classes/Store/HistoryWriter.h"
#include "Classes/Store/MessageSender.h"
#include "Classes/Store/MessageWriter.h"
#include "Classes/Store/RoomWriter.h"
#include "Classes/Store/RosterWriter.h"
#include "Classes/People/QueryConditions.h"
#include "Classes/Support/ClientIdentity.h"
#include "Classes/Support/DeviceIdentity.h"
#include "Classes/Support/HandPhoneNumber.h"
#include "Classes/Support/HostCache.h"
#include "Classes/Support/Reachability.h"
#include "Classes/Support/SystemAccount.h"
#include "core/ConnectionError.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/DocumentsFolder.h"
#include "platform/foundation/MainQueue.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/Timer.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/systemconfiguration/NetworkReachability.h"

namespace {

// Quiet unless asked for (QT_LOGGING_RULES="mireval.lifecycle=true").
Q_LOGGING_CATEGORY(sessionLog, "mireval.lifecycle", QtWarningMsg)

constexpr double kKeepOnlineSeconds = 60;

// The device model text sent with a login.
constexpr char kPlatformString[] = "Linux";

using foundation::localized;

foundation::UserDefaults& defaults() {
    return foundation::UserDefaults::standardUserDefaults();
}

}  // namespace

Session::Session(IXmppClient& client, SessionObserver& observer)
    : client_(client),
      observer_(observer),
      roomWriter_(std::make_unique<RoomWriter>(client, *this)),
      rosterWriter_(std::make_unique<RosterWriter>(client, *this)) {
    storeProbe_.setSingleShot(true);
    connect(&storeProbe_, &QTimer::timeout, this, &Session::probeStore);
}

Session::~Session() {
    foundation::NotificationCenter::defaultCenter().removeObserversOf(this);
    stop();
    storage_.use({});
}

void Session::stop() {
    bridges_.connection().setServerListSink({});
    bridges_.connection().setPasswordSink({});
    bridges_.calls().setReceiver(nullptr);
    bridges_.calls().setMissedCallSink({});
    reader_.stop();
    keepOnlineTimer_.reset();
    storeProbe_.stop();
}

void Session::launch() {
    haveUserInfo_ = false;
    versions_ = QCoreApplication::applicationVersion();
    if (versions_.isEmpty())
        versions_ = QString::fromUtf8(kClientVersion);
    if (!defaults().objectForKey("CurrentVersion").isValid()) {
        needGetFriendList_ = true;
        defaults().setObject("CurrentVersion", versions_);
    }
    observeNotifications();
    bridges_.attachTo(client_);
    applyCallPortSetting();
    // The certificate of a self-hosted service (the local one: scripts/run.sh writes it).
    ServiceCertificate().applyTo(client_);
    applyStockNewsSetting();
    bridges_.connection().setServerListSink(
        [](const QStringList& hosts) { ServerList().save(hosts); });
    bridges_.connection().setPasswordSink(
        [this](const QString& password) { keepHandedOutPassword(password); });
    internetReach_ = Reachability::reachabilityForInternetConnection();
    messageWriter_ = std::make_unique<MessageWriter>(client_, storage_.folders(), *this);
    reader_.setMessageWriter(messageWriter_.get());
    messageSender_ = std::make_unique<MessageSender>(client_, storage_.folders());
    if (internetReach_)
        internetReach_->startNotifier();
    loadServerList();
}

void Session::observeNotifications() {
    auto& center = foundation::NotificationCenter::defaultCenter();
    center.removeObserversOf(this);
    center.addObserver(
        ConnectServerNotification, nullptr,
        [this](const foundation::Notification& note) { handlerConnect(note.userInfo); }, this);
    center.addObserver(
        Reachability::kReachabilityChangedNotification, nullptr,
        [this](const foundation::Notification&) { reachabilityChanged(); }, this);
    // What the writers stored that the window shows.
    center.addObserver(
        MessagesArrivedNotification, nullptr,
        [this](const foundation::Notification& note) {
            observer_.messagesArrived(note.userInfo.value(NoteKey::Jid).toString(),
                                      note.userInfo.value(NoteKey::Count).toInt());
        },
        this);
    center.addObserver(
        RoomStoredNotification, nullptr,
        [this](const foundation::Notification& note) {
            observer_.roomChanged(
                note.userInfo.value(NoteKey::MessageBody).value<coredata::ConstObjectPtr>());
        },
        this);
    center.addObserver(
        MessagesNotSavedNotification, nullptr,
        [this](const foundation::Notification&) { reader_.messagesNotSaved(); }, this);
}

QString Session::systemText(const QString& text) {
    return observer_.systemText(text);
}

void Session::startTicking() {
    reader_.start();
}

void Session::applyCallPortSetting() {
    // A second user on the same machine needs a call port of their own.
    const QByteArray port = qgetenv("MIREVAL_CALL_PORT");
    if (!port.isEmpty() &&
        client_.SetTimeout(IXmppClient::kCallPortSetting, port.constData()) != ResultOk)
        qCWarning(sessionLog) << "MIREVAL_CALL_PORT is no port:" << port;
}

void Session::applyStockNewsSetting() {
    // The service's stock-news account is part of its configuration; without it the list has
    // no such row.
    HandPhoneNumber::setStockNewsNumber(qEnvironmentVariable("MIREVAL_STOCK_NEWS_NUMBER"));
}

bool Session::networkReachable(const QString& host) const {
    // The local service on this machine needs no network beyond loopback.
    if (systemconfiguration::NetworkReachability::isLoopbackAddress(host))
        return true;
    return internetReach_ && internetReach_->currentReachabilityStatus() != NotReachable &&
           !internetReach_->connectionRequired();
}

void Session::setCurrNetworkStatus(int status) {
    if (currNetworkStatus_ == status)
        return;
    currNetworkStatus_ = status;
    emit networkStatusChanged(status);
}

void Session::stopOnUnsavedMessages() {
    if (storeUnsaved_)
        return;
    storeUnsaved_ = true;
    const bool failedAgain =
        startedAfterUnsaved_.isValid() && startedAfterUnsaved_.elapsed() < StoreFailsAgainWithinMs;
    unsavedInRow_ = failedAgain ? unsavedInRow_ + 1 : 0;
    qCWarning(sessionLog) << "the store takes no more messages: the session ends";
    // What the server still keeps stays there; no reconnection fetches it into this store until
    // it takes writes again.
    client_.Logout();
    keepOnlineTimer_.reset();
    setCurrNetworkStatus(Offline);
    // Told once: a store that fails again after the start it was given fails quietly.
    if (unsavedInRow_ == 0)
        observer_.messagesNotSaved();
    storeProbe_.start(std::min(StoreProbeMs << std::min(unsavedInRow_, 8), StoreProbeLongestMs));
}

void Session::probeStore() {
    if (!storeUnsaved_)
        return;
    if (!AccountStorage::storeFolderTakes(StoreProbeBytes)) {
        storeProbe_.start(StoreProbeMs);
        return;
    }
    qCInfo(sessionLog) << "the store's folder takes writes again: the account starts again";
    storeUnsaved_ = false;
    startedAfterUnsaved_.start();
    AccountStorage::closeStoreDroppingUnsaved();
    observer_.storeWritableAgain();
}

void Session::startKeepOnlineTimer() {
    if (!keepOnlineTimer_)
        keepOnlineTimer_ = std::make_unique<foundation::Timer>(kKeepOnlineSeconds, true,
                                                               [this] { client_.KeepAlive(0); });
}

void Session::stopKeepOnline() {
    keepOnlineTimer_.reset();
}

// The way in.

QString Session::platformString() {
    return QString::fromLatin1(kPlatformString);
}

QStringList Session::defaultServerHosts() {
    QString server = qEnvironmentVariable("MIREVAL_SERVER");
    if (server.isEmpty())
        server = QStringLiteral("127.0.0.1");
    return {server, server, server};
}

void Session::loadServerList() {
    const ServerList::Loaded loaded = ServerList().load(defaultServerHosts());
    // Entry 0 stands for the list's date, so hosts are tried from index 1 on.
    serverArray_ = QStringList{QString()} + loaded.hosts;
    serverListRefreshDue_ = loaded.needsRefresh;
    serverIndex_ = 1;
    currentIP_ = HostCache(QString(), versions_).resolve(serverArray_.value(serverIndex_));
}

void Session::login(const QString& host, const QString& authCode, bool needGetPath) {
    loggedOut_ = false;
    observer_.loginStarted();
    if (needGetPath)
        storage_.open(selfPhoneNumber_);
    currentAuthCode_ = authCode;
    if (currNetworkStatus_ == Connecting)
        return;
    if (!networkReachable(host)) {
        setCurrNetworkStatus(Offline);
        observer_.noNetwork();
        return;
    }
    setCurrNetworkStatus(Connecting);
    startKeepOnlineTimer();
    // The lookup may block: it runs on a worker, and the login goes out on the main thread.
    QPointer<Session> self(this);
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

void Session::loginOnCurrentHost(const QString& authCode) {
    login(serverArray_.value(serverIndex_), authCode, startWithRegist_);
}

void Session::loginWithAuthCode(const QString& code) {
    if (serverIndex_ >= serverArray_.size())
        serverIndex_ = 1;
    loginOnCurrentHost(code);
}

QString Session::loginSecret() const {
    if (!currentAuthCode_.isEmpty())
        return currentAuthCode_;
    if (!pendingPhone_.isEmpty() && pendingPhone_ == selfPhoneNumber_)
        return pendingPassword_;
    return KeptLogins::secretFor(selfPhoneNumber_);
}

void Session::loginUpdate(const QString& address) {
    if (currNetworkStatus_ != Connecting)
        return;
    const int rosterFlag = startWithRegist_ || needGetFriendList_ ? 1 : 0;
    if (sendLogin(address, loginSecret(), rosterFlag)) {
        currentIP_ = address;
        return;
    }
    setCurrNetworkStatus(Offline);
    observer_.loginNotSent();
}

bool Session::loginWithKeptSecret(const QString& secret) {
    return sendLogin(currentIP_, secret, 1);
}

bool Session::sendLogin(const QString& address, const QString& secret, int rosterFlag) {
    const QByteArray jid = (selfPhoneNumber_ + "@" + address).toUtf8();
    const int result = client_.Login(jid.constData(), secret.toUtf8().constData(), kPlatformKind,
                                     kPlatformString, kClientVersion, rosterFlag);
    if (result != ResultOk)
        return false;
    tellCoreOwnNickname();
    return true;
}

// The session asks for the own profile only when none is stored: the core has the stored
// nickname for its friend requests from the start.
void Session::tellCoreOwnNickname() {
    client_.SetOwnNickname(userNickName_.toUtf8().constData());
}

void Session::loginAgain() {
    // After a logout there is no session to reconnect until a login screen starts one; a store
    // that took no more messages is not filled again.
    if (currNetworkStatus_ == Connecting || serverArray_.size() < 2 || loggedOut_ || storeUnsaved_)
        return;
    serverIndex_ = serverIndex_ < serverArray_.size() - 1 ? serverIndex_ + 1 : 1;
    login(serverArray_.at(serverIndex_), QString(), startWithRegist_);
}

void Session::reachabilityChanged() {
    if (!internetReach_ || internetReach_->currentReachabilityStatus() == NotReachable ||
        currNetworkStatus_ != Offline || serverArray_.size() < 2 || selfPhoneNumber_.isEmpty() ||
        storeUnsaved_)
        return;
    loginOnCurrentHost();
}

void Session::handlerConnect(const QVariantMap& info) {
    switch (info.value(NoteKey::NotificationType).toInt()) {
        case ConnectHandler::Connecting:
            setCurrNetworkStatus(GettingUserData);
            observer_.gettingUserData();
            break;
        case ConnectHandler::LoggedIn:
            onLoggedIn();
            break;
        case ConnectHandler::ConnectionFailed:
            observer_.connectionFailed();
            onConnectionError(info.value(NoteKey::ErrorNumber).toInt());
            break;
        case ConnectHandler::AuthCodeArrived:
            if (authCodeRequestOutstanding_)
                onAuthCode(info.value(NoteKey::AuthCode).toString());
            break;
        case ConnectHandler::AuthCodeFailed:
            if (authCodeRequestOutstanding_)
                onAuthCodeError(info.value(NoteKey::ErrorCode).toInt());
            break;
        case ConnectHandler::VersionAnnounced:
            observer_.versionAnnounced(info.value(NoteKey::Version).toString(),
                                       info.value(NoteKey::MustUpdate).toBool());
            break;
        case ConnectHandler::ProfileIncomplete: {
            const QString name = ServerName::of(client_);
            if (!name.isEmpty())
                serverName_ = name;
            observer_.profileIncomplete();
            break;
        }
        default:
            break;
    }
}

void Session::onLoggedIn() {
    untrustedServerTold_ = false;
    // The account that logged in is the one a screen just sent, when one did.
    if (!pendingPhone_.isEmpty() && pendingPhone_ != selfPhoneNumber_) {
        selfPhoneNumber_ = pendingPhone_;
        defaults().setObject("SelfPhoneNumber", selfPhoneNumber_);
    }
    // What the window opens next reads the server's name.
    serverName_ = ServerName::of(client_);
    storage_.open(selfPhoneNumber_);
    keepSecretsOfAcceptedLogin();
    // A number that logged in here may ask the login screen for a code after a logout.
    KeptLogins::noteLoggedIn(selfPhoneNumber_);
    if (!AccountStorage::storeOpens()) {
        endSessionWithoutStore();
        return;
    }
    observer_.loggedIn();
    startKeepOnlineTimer();
    setCurrNetworkStatus(Online);
    storeInUse_ = true;
    AccountStorage::cleanFriendsPresence();
    queryMissingProfiles();
    if (!haveUserInfo_)
        client_.QueryUserInfo(nullptr);
    client_.RequestBlackList();
    client_.IsConnected();
    client_.QueryOfflineFiles();
    if (messageSender_)
        messageSender_->sendWaitingTexts();
    observer_.sessionReady();
    // The server answers list requests only in a session.
    if (serverListRefreshDue_ && client_.QueryServerList() == ResultOk)
        serverListRefreshDue_ = false;
}

void Session::queryMissingProfiles() {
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
        client_.QueryUserInfo(row->value("UserJid").toString().toUtf8().constData());
}

void Session::endSessionWithoutStore() {
    // As after a logout, the session's end starts no reconnection; the next login (once the
    // store opens) starts anew.
    loggedOut_ = true;
    client_.Logout();
    keepOnlineTimer_.reset();
    setCurrNetworkStatus(Offline);
    observer_.storeNotOpened([this] { loginOnCurrentHost(); });
}

void Session::keepSecretsOfAcceptedLogin() {
    if (!pendingPhone_.isEmpty() && pendingPhone_ == selfPhoneNumber_ &&
        !pendingPassword_.isEmpty())
        KeptLogins::keepTyped(selfPhoneNumber_, pendingPassword_);
    if (!currentAuthCode_.isEmpty())
        KeptLogins::keepAuthCode(selfPhoneNumber_, currentAuthCode_);
    pendingPhone_.clear();
    pendingPassword_.clear();
}

// The password the server hands out with a login by SMS code is the account's password from
// then on. It comes on the tick after the login was accepted; one that comes with a refusal
// waits until a login with it is accepted.
void Session::keepHandedOutPassword(const QString& password) {
    if (password.isEmpty())
        return;  // no password: the server sent it by SMS
    if (currNetworkStatus_ == Online && !selfPhoneNumber_.isEmpty()) {
        KeptLogins::keepPassword(selfPhoneNumber_, password);
        return;
    }
    if (pendingPhone_.isEmpty())
        pendingPhone_ = selfPhoneNumber_;
    pendingPassword_ = password;
}

void Session::keepPassword(const QString& password) {
    if (!selfPhoneNumber_.isEmpty())
        KeptLogins::keepPassword(selfPhoneNumber_, password);
}

void Session::setPendingPassword(const QString& phone, const QString& password) {
    loggedOut_ = false;
    pendingPhone_ = phone;
    pendingPassword_ = password;
}

// A login with an SMS code was refused: a code kept for the number that the service refuses is
// of no more use (the sign-up screen would offer it again instead of asking for a new one).
void Session::onAuthCodeRefused(int error) {
    // A login screen's login is of its own number; the session's of the own number.
    const bool screensLogin = currentAuthCode_.isEmpty() && !pendingPhone_.isEmpty();
    const QString phone = screensLogin ? pendingPhone_ : selfPhoneNumber_;
    const QString refused = screensLogin ? pendingPassword_ : loginSecret();
    KeptLogins::forgetRefused(phone, refused);
    // On the code screen nobody else tells the user that the code was refused; a code is no
    // password, so a refused one is named as a wrong code.
    const bool onCodeScreen =
        !currentAuthCode_.isEmpty() && (startWithRegist_ || error == ConnectionWrongPassword);
    currentAuthCode_.clear();
    if (error == ConnectionVoidAuthCode) {
        // The pause between two requests is there for typing a code already sent; this one
        // cannot be used any more, so the next "下一步" asks for a new one.
        defaults().removeObjectForKey("CountDownTime");
        observer_.loginRefused(SessionObserver::LoginRefusal::AuthCodeVoid, {});
    } else if (onCodeScreen) {
        observer_.loginRefused(SessionObserver::LoginRefusal::AuthCodeWrong, {});
    }
}

void Session::onConnectionError(int error) {
    switch (error) {
        case ConnectionWrongPassword:
            if (!currentAuthCode_.isEmpty())
                onAuthCodeRefused(error);
            else
                observer_.loginRefused(SessionObserver::LoginRefusal::WrongPassword, {});
            pendingPhone_.clear();
            pendingPassword_.clear();
            break;
        case ConnectionRefused:
        case ConnectionVoidAuthCode:
            setCurrNetworkStatus(Offline);
            if (error == ConnectionVoidAuthCode || !currentAuthCode_.isEmpty())
                onAuthCodeRefused(error);
            pendingPhone_.clear();
            pendingPassword_.clear();
            break;
        case ConnectionLoggedInElsewhere:
            setCurrNetworkStatus(Offline);
            observer_.loginRefused(SessionObserver::LoginRefusal::LoggedInElsewhere, {});
            break;
        case ConnectionNoAnswer:
            break;
        default:
            // Another host of the list, or the next round, may be the service itself.
            tellUntrustedServer(error);
            setCurrNetworkStatus(Offline);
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

QString Session::untrustedServerReason(int error) {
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

void Session::tellUntrustedServer(int error) {
    const QString reason = untrustedServerReason(error);
    if (reason.isEmpty())
        return;
    qCWarning(sessionLog).noquote() << "login to" << currentIP_ << "refused:" << reason;
    if (!untrustedServerTold_) {
        untrustedServerTold_ = true;
        observer_.loginRefused(SessionObserver::LoginRefusal::ServerNotTrusted, reason);
    }
}

void Session::requestAuthCode(const QString& phone) {
    authCodeRetries_ = 0;
    getAuthCode(phone, serverArray_.value(serverIndex_));
}

void Session::onAuthCode(const QString& code) {
    authCodeRequestOutstanding_ = false;
    authCodeRetries_ = 0;
    if (code.size() > 3) {
        loginOnCurrentHost(code);
        return;
    }
    currentAuthCode_.clear();
    observer_.authCodeSent();
}

void Session::onAuthCodeError(int code) {
    const int last = int(serverArray_.size()) - 1;
    switch (code) {
        case ConnectionStreamVersion:
        case ConnectionSocketRefused:
        case ConnectionDnsFailed:
        case ConnectionUnsafeLogin:
        case ConnectionUntrustedServer:
        case ConnectionNoTls:
            authCodeRetries_ = 0;
            if (serverIndex_ + 1 <= last) {
                ++serverIndex_;
                getAuthCode(selfPhoneNumber_, serverArray_.at(serverIndex_));
            } else {
                serverIndex_ = 1;
                const QString untrusted = untrustedServerReason(code);
                if (!untrusted.isEmpty())
                    qCWarning(sessionLog).noquote() << "SMS code request refused:" << untrusted;
                authCodeFailed(untrusted.isEmpty() ? localized("AlertMsg_GetAuthFailed")
                                                   : untrusted);
            }
            break;
        case ConnectionNoAnswer:
            if (serverIndex_ < last)
                ++serverIndex_;
            authCodeFailed(localized("AlertMsg_GetAuthTimeOut"));
            break;
        default:
            // Each request may send an SMS: ask the same host only a few times.
            if (++authCodeRetries_ < AuthCodeRetriesPerHost) {
                getAuthCode(selfPhoneNumber_, serverArray_.value(serverIndex_));
            } else {
                authCodeFailed(localized("AlertMsg_GetAuthFailed"));
            }
            break;
    }
}

void Session::authCodeFailed(const QString& text) {
    authCodeRequestOutstanding_ = false;
    authCodeRetries_ = 0;
    observer_.authCodeFailed(text);
}

void Session::getAuthCode(const QString& phone, const QString& host) {
    if (!networkReachable(host)) {
        authCodeRequestOutstanding_ = false;
        observer_.authCodeNeedsNetwork();
        return;
    }
    // The core is driven from the main thread only, so the request goes out here; the lookup
    // is answered from the host cache or blocks briefly.
    authCodeRequestOutstanding_ = true;
    const QString address = HostCache(QString(), versions_).resolve(host);
    client_.RequestAuthCode(phone.toUtf8().constData(),
                            DeviceIdentity::identifier(theDeviceToken_).toUtf8().constData(),
                            address.toUtf8().constData(), 0, versions_.toUtf8().constData(),
                            kPlatformKind);
}

void Session::logout() {
    client_.Logout();
    loggedOut_ = true;
    keepOnlineTimer_.reset();
    // The next login asks for the password again.
    KeptLogins::forget(selfPhoneNumber_);
    selfPhoneNumber_.clear();
    userNickName_.clear();
    pendingPhone_.clear();
    pendingPassword_.clear();
    DBManager::sharedDBManager().resetDBManager();
    storeInUse_ = false;
    storeUnsaved_ = false;
    storeProbe_.stop();
    startedAfterUnsaved_.invalidate();
    unsavedInRow_ = 0;
    storage_.use({});
    onScreen_.clear();
    currentAuthCode_.clear();
    setCurrNetworkStatus(Offline);
    QFile::remove(foundation::DocumentsFolder::pathFor("UserInfo.plist"));
    observer_.loggedOut();
}

// What the screens ask.

ConnectHandler::DelegateLease Session::leaseAccountAnswers(UserLoginDelegate& delegate) {
    return bridges_.connection().setDelegate(delegate);
}

void Session::userLoginWithPhoneNumber(const QString& phone, int result) {
    selfPhoneNumber_ = phone;
    observer_.passwordLoginSent(result != LoginOfNewAccount);
    defaults().setObject("SelfPhoneNumber", phone);
    storage_.open(selfPhoneNumber_);
    // The login just sent goes no further while the account's store cannot be opened: its
    // session would take texts that cannot be stored.
    if (!AccountStorage::storeOpens())
        endSessionWithoutStore();
}

QString Session::loginKeptFor(const QString& phone) const {
    return KeptLogins::secretFor(phone);
}

bool Session::loggedInHere(const QString& phone) const {
    return KeptLogins::loggedInHere(phone);
}

// Logging out replaces the tab bar that holds the settings screen: it happens once the sheet's
// tap is over.
void Session::logoutLater() {
    QTimer::singleShot(0, this, [this] { logout(); });
}

std::pair<QString, QString> Session::ownCity() const {
    const auto info =
        foundation::PropertyList::readFile(foundation::DocumentsFolder::pathFor("UserInfo.plist"));
    const QVariantMap own = info ? info->toMap() : QVariantMap();
    return std::make_pair(own.value("Province").toString(), own.value("City").toString());
}

void Session::keepSearchConditions(const QueryConditions& conditions) {
    conditions.save(defaults(), selfPhoneNumber_);
}

void Session::updateBadgeNumber() {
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
    observer_.unreadCounted(total);
}

void Session::queryUserIsRegist(const QString& phoneNumber, int requestFrom) {
    rosterWriter_->queryUserIsRegist(phoneNumber, requestFrom);
}

void Session::addAsFriends(const QString& phoneNumber, int requestFrom) {
    rosterWriter_->addAsFriends(phoneNumber, requestFrom);
}

void Session::ownNicknamePublished(const QString& nickname) {
    userNickName_ = nickname;
    observer_.ownNicknameChanged(nickname);
}

bool Session::cleanHistory() {
    if (!storeInUse_)
        return false;
    const bool cleaned = HistoryWriter(DBManager::sharedDBManager()).cleanHistory(folders().path());
    observer_.historyCleaned();
    updateBadgeNumber();
    return cleaned;
}

QString Session::newVersion() const {
    const auto entry = HostCache(QString(), versions_).newVersion();
    return entry ? entry->version : QString();
}
