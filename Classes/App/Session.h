#pragma once

#include <QObject>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>

#include "Classes/App/SessionSocketWatch.h"
#include "Classes/App/SessionTicker.h"
#include "Classes/Bridges/EventBridges.h"
#include "Classes/Calls/CallState.h"
#include "Classes/Store/ConversationOnScreen.h"
#include "Classes/Support/AccountFolders.h"
#include "Classes/Support/NetworkStatus.h"
#include "Classes/Support/SessionState.h"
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

// The session with the service: the protocol core and its bridges, the writers that store what
// it brings and the sender, the 0.05 s tick that drives the core while it has timed work, the
// input read between ticks, the keep-alive, the network status, and the account's folders.
// What screens and writers share at run time (the call state, the account's folders, the
// conversation on screen) is owned here and handed out. It tells the window what happened through
// its observer. Main thread only.
class Session : public QObject, public SessionState {
    Q_OBJECT

  public:
    // Values of currNetworkStatus().
    using NetworkStatus = network::Status;
    using enum network::Status;

    Session(IXmppClient& client, SessionObserver& observer);
    ~Session() override;

    // The launch: the bridges attached to the core, the core's settings from the environment,
    // the message writer and sender made, the network watched.
    void launch();
    // From the launch on, the tick runs while the core has timed work.
    void startTicking();
    // For good (the program ends): no tick, no keep-alive, nothing handed to the bridges.
    void stop();

    IXmppClient& client() const { return client_; }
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
    const AccountFolders& folders() const { return folders_; }
    // The conversation or room on screen.
    ConversationOnScreen& conversationOnScreen() { return onScreen_; }

    int currNetworkStatus() const { return currNetworkStatus_; }
    int networkStatus() const override { return currNetworkStatus_; }
    void setCurrNetworkStatus(int status);
    QString selfPhoneNumber() const override { return selfPhoneNumber_; }
    void setSelfPhoneNumber(const QString& phone) { selfPhoneNumber_ = phone; }
    // The XMPP domain the server reported after login.
    QString serverName() const override { return serverName_; }
    void setServerName(const QString& name) { serverName_ = name; }
    // Whether the account's database is in use (since a login succeeded).
    bool storeInUse() const { return storeInUse_; }
    void setStoreInUse(bool inUse) { storeInUse_ = inUse; }
    // The city and topic rooms joined here, which give no arrival signal.
    QSet<QString>& getJoinLocalRoomJids() { return joinLocalRoomJids_; }
    // Whether the network reaches `host`.
    bool networkReachable(const QString& host) const;
    // Whether the network can be reached at all.
    bool internetReachable() const;

    // The 0.05 s tick, run while the core has timed work (SessionTicker): the core's timer
    // step, then its send pump. When the step stopped
    // reading with input still waiting, the next tick follows as soon as the event loop is free;
    // when it received anything else, 5 ms later. Then the session's socket is watched, so
    // that what arrives before the next tick is read at once (receiveBetweenTicks). A turn of
    // the event loop that has already read for the core's receive budget leaves the tick, or
    // the input, to the next turn.
    void recvAndSend();
    // Runs a receive step of the core inside a batch of the message writer, the core's answers
    // held until the batch is stored; a step whose messages could not be stored ends the session.
    void receiveAndStore(const std::function<void()>& step);
    // Whether the session was ended because the store took no more messages.
    bool storeUnsaved() const { return storeUnsaved_; }
    void forgetUnsavedStore() { storeUnsaved_ = false; }
    // Whether a tick is queued to follow the last one.
    bool nextTickQueued() const { return nextTickQueued_; }
    // Input on the session's socket between two ticks: read now, as the tick would.
    void receiveBetweenTicks();
    // The session socket watched for input between ticks (-1 for none): the one the core
    // reported after the last tick.
    int watchedSessionSocket() const { return sessionSocketWatch_.socket(); }
    // Whether the 0.05 s tick runs, and how many ticks ran since the launch.
    bool sessionTicking() const { return sessionTicker_.ticking(); }
    int sessionTicks() const { return sessionTicker_.ticks(); }

    // The 60 s keep-alive, from a login until the session ends.
    void startKeepOnlineTimer();
    void stopKeepOnline();

    // Makes the own number's folder and points the account's folders at it.
    void createFolder();
    // Points the account's folders and the store at `folder` (empty: no account).
    void useAccountFolder(const QString& folder);
    // Marks every contact offline (a new session reports who is online again).
    static void cleanFriendsPresence();

  signals:
    void networkStatusChanged(int status);

  private:
    QString accountFolder();
    void applyCallPortSetting();
    void applyStockNewsSetting();
    void queueNextTick(bool flood);
    void timeReading(const std::function<void()>& read);
    // A save of the message writer failed; stopOnUnsavedMessages ends the session, says so,
    // and keeps it from reconnecting until a logout.
    void messagesNotSaved();
    void stopOnUnsavedMessages();

    IXmppClient& client_;
    SessionObserver& observer_;
    CallState callState_;
    AccountFolders folders_;
    ConversationOnScreen onScreen_;
    EventBridges bridges_;
    bool nextTickQueued_ = false;
    qint64 turnReadingNs_ = 0;  // spent reading in this turn of the event loop
    bool turnWatched_ = false;
    // While the core reads (a tick, or input between ticks): its handlers may run the event
    // loop, which must not read again inside them.
    bool receiving_ = false;
    SessionSocketWatch sessionSocketWatch_{[this] { receiveBetweenTicks(); }};
    SessionTicker sessionTicker_{[this] { return client_.HasTimedWork(); },
                                 [this] { recvAndSend(); }};
    std::unique_ptr<foundation::Timer> keepOnlineTimer_;
    std::unique_ptr<Reachability> internetReach_;
    std::unique_ptr<MessageWriter> messageWriter_;
    std::unique_ptr<MessageSender> messageSender_;
    int currNetworkStatus_ = Offline;
    bool storeUnsaved_ = false;  // the store took no more messages: no reconnection
    bool storeInUse_ = false;
    QString selfPhoneNumber_;
    QString serverName_;
    QSet<QString> joinLocalRoomJids_;
    std::unique_ptr<RoomWriter> roomWriter_;  // writes the room traffic into the database
    std::unique_ptr<RosterWriter> rosterWriter_;
};
