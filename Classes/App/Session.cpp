#include "Classes/App/Session.h"

#include <QAbstractEventDispatcher>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QTimer>

#include <optional>

#include "Classes/App/ServerList.h"
#include "Classes/App/ServiceCertificate.h"
#include "Classes/App/SessionObserver.h"
#include "Classes/Store/ContactsTable.h"
#include "Classes/Store/DBManager.h"
#include "Classes/Store/MessageSender.h"
#include "Classes/Store/MessageWriter.h"
#include "Classes/Store/RoomWriter.h"
#include "Classes/Store/RosterWriter.h"
#include "Classes/Support/HandPhoneNumber.h"
#include "Classes/Support/Reachability.h"
#include "platform/foundation/DocumentsFolder.h"
#include "platform/foundation/Timer.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/systemconfiguration/NetworkReachability.h"

namespace {

// Quiet unless asked for (QT_LOGGING_RULES="mireval.lifecycle=true").
Q_LOGGING_CATEGORY(sessionLog, "mireval.lifecycle", QtWarningMsg)

// The tick after one that received something.
constexpr int kFollowUpMilliseconds = 5;
// What one turn of the event loop spends reading the session at most (the core's receive
// budget of one read; a step begun is finished).
constexpr qint64 kTurnReadingNs = 4'000'000;
constexpr double kKeepOnlineSeconds = 60;

foundation::UserDefaults& defaults() {
    return foundation::UserDefaults::standardUserDefaults();
}

}  // namespace

Session::Session(IXmppClient& client, SessionObserver& observer)
    : client_(client),
      observer_(observer),
      roomWriter_(std::make_unique<RoomWriter>(
          client,
          RoomWriter::Hub{
              [this] { return storeInUse_; }, [this] { return selfPhoneNumber_; },
              [this] { return serverName_; },
              [this](const QString& room) { return joinLocalRoomJids_.contains(room); },
              [this](const QString& room) { observer_.messagesArrived(room, 1); },
              [this](const coredata::ManagedObjectPtr& room) { observer_.roomChanged(room); }})),
      rosterWriter_(std::make_unique<RosterWriter>(client, *this)) {}

Session::~Session() {
    stop();
    useAccountFolder({});
}

void Session::stop() {
    bridges_.connection().setServerListSink({});
    bridges_.connection().setPasswordSink({});
    bridges_.calls().setReceiver(nullptr);
    bridges_.calls().setMissedCallSink({});
    sessionTicker_.stop();
    keepOnlineTimer_.reset();
}

void Session::launch() {
    bridges_.attachTo(client_);
    applyCallPortSetting();
    // The certificate of a self-hosted service (the local one: scripts/run.sh writes it).
    ServiceCertificate().applyTo(client_);
    applyStockNewsSetting();
    bridges_.connection().setServerListSink(
        [](const QStringList& hosts) { ServerList().save(hosts); });
    internetReach_ = Reachability::reachabilityForInternetConnection();
    messageWriter_ = std::make_unique<MessageWriter>(
        client_, folders_,
        MessageWriter::Hooks{
            [this] { return serverName_; },
            [this](const QString& text) { return observer_.systemText(text); },
            [this](const QString& jid, int count) { observer_.messagesArrived(jid, count); },
            [this](const std::shared_ptr<ContactsTable>& contact) {
                observer_.conversationChanged(contact);
            },
            [this] { messagesNotSaved(); }});
    messageSender_ = std::make_unique<MessageSender>(client_, folders_);
    if (internetReach_)
        internetReach_->startNotifier();
}

void Session::startTicking() {
    sessionTicker_.start();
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

bool Session::internetReachable() const {
    return internetReach_ && internetReach_->currentReachabilityStatus() != NotReachable;
}

bool Session::networkReachable(const QString& host) const {
    // The local service on this machine needs no network beyond loopback.
    if (systemconfiguration::NetworkReachability::isLoopbackAddress(host))
        return true;
    return internetReachable() && !internetReach_->connectionRequired();
}

void Session::setCurrNetworkStatus(int status) {
    if (currNetworkStatus_ == status)
        return;
    currNetworkStatus_ = status;
    emit networkStatusChanged(status);
}

void Session::receiveAndStore(const std::function<void()>& step) {
    receiving_ = true;
    const quint64 failedBefore = messageWriter_ ? messageWriter_->failedSaves() : 0;
    // The answers that let the sender or the service forget what the step brought (receipts,
    // the answer to the ping behind the kept texts, acks) go out once it is stored.
    client_.HoldAnswers();
    {
        // The texts one step reads are saved in one commit as it ends, not one commit each.
        std::optional<MessageWriter::Batch> texts;
        if (messageWriter_)
            texts.emplace(*messageWriter_);
        step();
    }
    // Inside an outer batch the texts still wait: they are saved before anything is answered.
    if (messageWriter_)
        messageWriter_->flush();
    const bool stored = !messageWriter_ || messageWriter_->failedSaves() == failedBefore;
    client_.ReleaseAnswers(stored ? 1 : 0);
    receiving_ = false;
    if (!stored)
        stopOnUnsavedMessages();
}

void Session::messagesNotSaved() {
    // Inside a receive step the step's end stops the session, its answers withheld.
    if (!receiving_)
        QTimer::singleShot(0, this, [this] { stopOnUnsavedMessages(); });
}

void Session::stopOnUnsavedMessages() {
    if (storeUnsaved_)
        return;
    storeUnsaved_ = true;
    qCWarning(sessionLog) << "the store takes no more messages: the session ends";
    // What the server still keeps stays there; no reconnection fetches it into this store.
    client_.Logout();
    keepOnlineTimer_.reset();
    setCurrNetworkStatus(Offline);
    observer_.messagesNotSaved();
}

void Session::recvAndSend() {
    if (turnReadingNs_ >= kTurnReadingNs) {
        // This turn of the event loop has read its share: the tick follows on the next one.
        queueNextTick(true);
        return;
    }
    receiveAndStore([this] { timeReading([this] { client_.OnTimer(); }); });
    receiving_ = true;
    client_.PumpOutgoing();
    receiving_ = false;
    // What arrives before the next tick (a peer's text, the receipt of ours) is read as it
    // arrives: waiting for the tick would add up to a whole tick at each end.
    sessionSocketWatch_.follow(client_.SessionSocket());
    // A flood goes on at once, yet through the event loop, so input and painting still get
    // their turn between two ticks. After other input the server's next answer is looked for
    // soon: a login's steps and the texts kept for the user follow each other within
    // milliseconds, and would each wait for the timer.
    const bool flood = client_.ReceiveBudgetUsedUp();
    if (flood || client_.ReceivedInLastTick())
        queueNextTick(flood);
}

void Session::queueNextTick(bool flood) {
    if (nextTickQueued_)
        return;
    nextTickQueued_ = true;
    QTimer::singleShot(flood ? 0 : kFollowUpMilliseconds, this, [this] {
        nextTickQueued_ = false;
        recvAndSend();
    });
}

// Reads of one turn of the event loop (a tick, its follow-up, input between ticks) share one
// budget, so that a frame waits for one budget at most, however many of them fall in the turn.
void Session::timeReading(const std::function<void()>& read) {
    if (!turnWatched_) {
        turnWatched_ = true;
        if (auto* dispatcher = QAbstractEventDispatcher::instance()) {
            const auto newTurn = [this] { turnReadingNs_ = 0; };
            connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, newTurn);
            connect(dispatcher, &QAbstractEventDispatcher::awake, this, newTurn);
        }
    }
    QElapsedTimer reading;
    reading.start();
    read();
    turnReadingNs_ += reading.nsecsElapsed();
}

void Session::receiveBetweenTicks() {
    const int socket = client_.SessionSocket();
    if (receiving_ || socket != sessionSocketWatch_.socket()) {
        // Another session, or none, since the last tick: the next tick watches it.
        sessionSocketWatch_.follow(receiving_ ? -1 : socket);
        return;
    }
    if (turnReadingNs_ >= kTurnReadingNs)
        return;  // this turn has read its share; the socket calls again on the next
    // What one read brings is saved in one commit, as in a tick.
    receiveAndStore([this] { timeReading([this] { client_.ReceiveNow(); }); });
    sessionSocketWatch_.follow(client_.SessionSocket());
}

void Session::startKeepOnlineTimer() {
    if (!keepOnlineTimer_)
        keepOnlineTimer_ = std::make_unique<foundation::Timer>(kKeepOnlineSeconds, true,
                                                               [this] { client_.KeepAlive(0); });
}

void Session::stopKeepOnline() {
    keepOnlineTimer_.reset();
}

// The account's folder in the documents folder: named by the MD5 text of the number (older
// installs: by the plain number). Its name is kept in the defaults once the folder exists, so
// that a returning user's start hashes nothing before the first frame; a kept name is used only
// when it has one of those two shapes and its folder is there.
QString Session::accountFolder() {
    static const QRegularExpression md5Text(QStringLiteral("^[0-9a-f]{32}$"));
    const QDir documents(foundation::DocumentsFolder::path());
    const QString key = selfPhoneNumber_ + QLatin1String("_folder");
    const QString kept = defaults().stringForKey(key);
    if ((kept == selfPhoneNumber_ || md5Text.match(kept).hasMatch()) &&
        QFileInfo(documents.filePath(kept)).isDir())
        return documents.filePath(kept);
    const QString hashed = HandPhoneNumber::stringMD5(selfPhoneNumber_);
    if (hashed.isEmpty())
        return {};
    QString folder = documents.filePath(hashed);
    if (!QFileInfo::exists(folder)) {
        const QString plain = documents.filePath(selfPhoneNumber_);
        if (QFileInfo(plain).isDir()) {
            folder = plain;
        } else if (!QDir().mkpath(folder)) {
            qCWarning(sessionLog) << "cannot create the user folder" << folder;
            return {};
        }
    }
    defaults().setObject(key, QFileInfo(folder).fileName());
    return folder;
}

void Session::createFolder() {
    if (selfPhoneNumber_.isEmpty())
        return;
    const QString folder = accountFolder();
    if (folder.isEmpty())
        return;
    if (folders_.path() != folder) {
        // The store belongs to the account: the next use opens the new account's one.
        DBManager::sharedDBManager().resetDBManager();
        useAccountFolder(folder);
    }
    for (const QString& sub :
         {folders_.voiceFolder(), folders_.sourceFolder(), folders_.userInfoFolder()})
        QDir().mkpath(sub);
    client_.SetFileFolder(folders_.mediaFolder().toUtf8().constData());
    client_.SetUserInfoFolder((folders_.userInfoFolder() + "/").toUtf8().constData());
}

void Session::useAccountFolder(const QString& folder) {
    folders_.setPath(folder);
    DBManager::sharedDBManager().setStoreFolder(folder);
}

void Session::cleanFriendsPresence() {
    DBManager& db = DBManager::sharedDBManager();
    std::optional<DBManager::ObjectList> rows;
    std::optional<DBManager::Error> error;
    if (!db.findObjectsInEntityWithPredicate(
            "ContactsTable", coredata::Predicate::format("OnlineStatus == 1 OR OnlineStatus == 2"),
            rows, error) ||
        !rows)
        return;
    for (const auto& row : *rows)
        row->setValue("OnlineStatus", 0);
    if (auto* context = db.objectContext())
        context->save(nullptr);
}
