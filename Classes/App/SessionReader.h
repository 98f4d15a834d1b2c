#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <functional>
#include <optional>

#include "Classes/App/SessionSocketWatch.h"
#include "Classes/App/SessionTicker.h"
#include "Classes/Store/MessageWriter.h"

class IXmppClient;

// Reads the session with the service: the 0.05 s tick that runs the core while it has timed
// work, and the input read between ticks as it arrives. What each read brings is stored before
// the core answers for it; a read whose messages could not be stored ends the session. A read
// that stopped at its receive budget with more input waiting (a backlog, a flood) leaves its
// last texts to the commit of the next read, which the writer makes every
// MessageWriter::kBatchLimit texts, and its answers to the read that finds no more input: they
// wait for kCarryMilliseconds at most. Main thread only.
class SessionReader : public QObject {
    Q_OBJECT

  public:
    // The longest the answers of what was read wait while its texts are left to a later read.
    static constexpr int kCarryMilliseconds = 100;

    // `unsaved` ends the session when messages could not be stored.
    SessionReader(IXmppClient& client, std::function<void()> unsaved, QObject* parent = nullptr);
    ~SessionReader() override;

    // The writer that stores the incoming messages (null: nothing is batched).
    void setMessageWriter(MessageWriter* writer);
    // From the launch on, the tick runs while the core has timed work; stop() is for good: what
    // was read is stored and answered first.
    void start();
    void stop();
    // How long answers may wait with texts left to a later read (kCarryMilliseconds unless
    // set).
    void setCarryLimit(int milliseconds) { carryLimitMs_ = milliseconds; }

    // The 0.05 s tick, run while the core has timed work (SessionTicker): the core's timer
    // step, then its send pump. When the step stopped reading with input still waiting, the
    // next tick follows as soon as the event loop is free; when it received anything else, 5 ms
    // later. Then the session's socket is watched, so that what arrives before the next tick is
    // read at once (receiveBetweenTicks). A turn of the event loop that has already read for the
    // core's receive budget leaves the tick, or the input, to the next turn.
    void recvAndSend();
    // Runs a receive step of the core inside a batch of the message writer, the core's answers
    // held until the batch is stored; a step whose messages could not be stored ends the session.
    void receiveAndStore(const std::function<void()>& step);
    // A save of the message writer failed: inside a receive step the step's end ends the
    // session, else the next turn of the event loop does.
    void messagesNotSaved();
    // Whether a tick is queued to follow the last one.
    bool nextTickQueued() const { return nextTickQueued_; }
    // Input on the session's socket between two ticks: read now, then what it asks to send
    // (the send pump), as the tick would.
    void receiveBetweenTicks();
    // The session socket watched for input between ticks (-1 for none): the one the core
    // reported after the last tick.
    int watchedSessionSocket() const { return sessionSocketWatch_.socket(); }
    // Whether the 0.05 s tick runs, and how many ticks ran since the launch.
    bool sessionTicking() const { return sessionTicker_.ticking(); }
    int sessionTicks() const { return sessionTicker_.ticks(); }

  private:
    void queueNextTick(bool flood);
    void timeReading(const std::function<void()>& read);
    void holdAnswers();
    // Whether the texts of the read that just ended, and the answers held for what it read,
    // may wait for the next read.
    bool mayLeaveTextsToNextRead() const;
    // Saves what was read and sends its answers (or drops them when the save failed).
    void storeAndAnswer();

    IXmppClient& client_;
    std::function<void()> unsaved_;
    MessageWriter* messageWriter_ = nullptr;
    // Open while texts of a read wait for the commit of a later one.
    std::optional<MessageWriter::Batch> leftToNextRead_;
    bool answersHeld_ = false;
    quint64 failedSavesAtHold_ = 0;
    QElapsedTimer answersHeldFor_;
    QTimer leftTextsDue_;  // stores and answers what waits when no read came in time
    int carryLimitMs_ = kCarryMilliseconds;
    bool nextTickQueued_ = false;
    qint64 turnReadingNs_ = 0;  // spent reading in this turn of the event loop
    bool turnWatched_ = false;
    // While the core reads (a tick, or input between ticks): its handlers may run the event
    // loop, which must not read again inside them.
    bool receiving_ = false;
    SessionSocketWatch sessionSocketWatch_{[this] { receiveBetweenTicks(); }};
    SessionTicker sessionTicker_;
};
