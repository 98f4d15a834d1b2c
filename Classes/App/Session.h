#pragma once

#include <QObject>

#include <functional>
#include <memory>

#include "Classes/App/SessionSocketWatch.h"

class IXmppClient;
class MessageWriter;
namespace foundation {
class Timer;
}  // namespace foundation

// The session with the service as the program drives it: the 0.05 s tick that runs the core,
// the input read between ticks, the storing of what each read brings before the core answers
// for it, and the keep-alive. A read whose messages could not be stored ends the session, which
// stays ended (no reconnection) until a new login clears it. Main thread only.
class Session : public QObject {
    Q_OBJECT

  public:
    // `ended` is told once when the session ended because the store took no more messages.
    Session(IXmppClient& client, std::function<void()> ended, QObject* parent = nullptr);
    ~Session() override;

    // The writer that stores the incoming messages (null: nothing is batched).
    void setMessageWriter(MessageWriter* writer) { messageWriter_ = writer; }
    // Starts the tick (the launch), and stops it with the keep-alive (the program's end).
    void startTicking();
    void stopTicking();

    // The tick: the core's timer step, then its send pump. When the step stopped reading with
    // input still waiting, the next tick follows as soon as the event loop is free; when it
    // received anything else, 5 ms later. Then the session's socket is watched, so that what
    // arrives before the next tick is read at once (receiveBetweenTicks). A turn of the event
    // loop that has already read for the core's receive budget leaves the tick, or the input,
    // to the next turn.
    void recvAndSend();
    // Whether a tick is queued to follow the last one.
    bool nextTickQueued() const { return nextTickQueued_; }
    // Input on the session's socket between two ticks: read now, as the tick would.
    void receiveBetweenTicks();
    // The session socket watched for input between ticks (-1 for none): the one the core
    // reported after the last tick.
    int watchedSessionSocket() const { return sessionSocketWatch_.socket(); }
    // Runs a receive step of the core inside a batch of the message writer, the core's answers
    // held until the batch is stored; a step whose messages could not be stored ends the session.
    void receiveAndStore(const std::function<void()>& step);
    // A save of the message writer failed: inside a receive step the step's end ends the
    // session, else the next turn of the event loop does.
    void messagesNotSaved();
    // Whether the session was ended because the store took no more messages; a new login
    // forgets it.
    bool storeUnsaved() const { return storeUnsaved_; }
    void forgetUnsavedStore() { storeUnsaved_ = false; }

    // The 60 s keep-alive, from a login until the session ends.
    void startKeepOnline();
    void stopKeepOnline();

  private:
    void queueNextTick(bool flood);
    void timeReading(const std::function<void()>& read);
    void stopOnUnsavedMessages();

    IXmppClient& client_;
    std::function<void()> ended_;
    MessageWriter* messageWriter_ = nullptr;
    std::unique_ptr<foundation::Timer> recvTimer_;
    std::unique_ptr<foundation::Timer> keepOnlineTimer_;
    bool nextTickQueued_ = false;
    qint64 turnReadingNs_ = 0;  // spent reading in this turn of the event loop
    bool turnWatched_ = false;
    // While the core reads (a tick, or input between ticks): its handlers may run the event
    // loop, which must not read again inside them.
    bool receiving_ = false;
    bool storeUnsaved_ = false;  // the store took no more messages: no reconnection
    SessionSocketWatch sessionSocketWatch_{[this] { receiveBetweenTicks(); }};
};
