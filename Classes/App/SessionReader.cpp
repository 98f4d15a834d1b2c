#include "Classes/App/SessionReader.h"

#include <QAbstractEventDispatcher>
#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <optional>

#include "Classes/Store/MessageWriter.h"
#include "core/IXmppClient.h"

namespace {

// The tick after one that received something.
constexpr int kFollowUpMilliseconds = 5;
// What one turn of the event loop spends reading the session at most (the core's receive
// budget of one read; a step begun is finished).
constexpr qint64 kTurnReadingNs = 4'000'000;

}  // namespace

SessionReader::SessionReader(IXmppClient& client, std::function<void()> unsaved, QObject* parent)
    : QObject(parent),
      client_(client),
      unsaved_(std::move(unsaved)),
      sessionTicker_([this] { return client_.HasTimedWork(); }, [this] { recvAndSend(); }) {
    leftTextsDue_.setSingleShot(true);
    connect(&leftTextsDue_, &QTimer::timeout, this, [this] { storeAndAnswer(); });
}

SessionReader::~SessionReader() {
    if (answersHeld_)
        storeAndAnswer();
}

void SessionReader::setMessageWriter(MessageWriter* writer) {
    if (answersHeld_)
        storeAndAnswer();
    messageWriter_ = writer;
}

void SessionReader::start() {
    sessionTicker_.start();
}

void SessionReader::stop() {
    sessionTicker_.stop();
    if (answersHeld_)
        storeAndAnswer();
}

void SessionReader::receiveAndStore(const std::function<void()>& step) {
    receiving_ = true;
    // The answers that let the sender or the service forget what the step brought (receipts,
    // the answer to the ping behind the kept texts, acks) go out once it is stored.
    holdAnswers();
    bool leaveTexts = false;
    {
        // The texts one step reads are saved in one commit as it ends, not one commit each.
        std::optional<MessageWriter::Batch> texts;
        if (messageWriter_)
            texts.emplace(*messageWriter_);
        step();
        // Ended by its budget, with more to read at once: a commit now would be followed by
        // another within the next MessageWriter::kBatchLimit texts, and what it answered by
        // answers for the rest of the same backlog.
        leaveTexts = mayLeaveTextsToNextRead();
        if (leaveTexts && !leftToNextRead_) {
            leftToNextRead_.emplace(*messageWriter_);
            leftTextsDue_.start(std::max<qint64>(0, carryLimitMs_ - answersHeldFor_.elapsed()));
        }
    }
    receiving_ = false;
    if (!leaveTexts)
        storeAndAnswer();
}

void SessionReader::holdAnswers() {
    if (answersHeld_)
        return;  // still held for texts an earlier read left
    answersHeld_ = true;
    answersHeldFor_.start();
    failedSavesAtHold_ = messageWriter_ ? messageWriter_->failedSaves() : 0;
    client_.HoldAnswers();
}

bool SessionReader::mayLeaveTextsToNextRead() const {
    return messageWriter_ != nullptr && client_.ReceiveBudgetUsedUp() &&
           messageWriter_->failedSaves() == failedSavesAtHold_ &&
           answersHeldFor_.elapsed() < carryLimitMs_;
}

void SessionReader::storeAndAnswer() {
    const bool wasReceiving = receiving_;
    receiving_ = true;
    leftTextsDue_.stop();
    leftToNextRead_.reset();
    // Inside an outer batch the texts still wait: they are saved before anything is answered.
    if (messageWriter_)
        messageWriter_->flush();
    const bool stored = !messageWriter_ || messageWriter_->failedSaves() == failedSavesAtHold_;
    answersHeld_ = false;
    client_.ReleaseAnswers(stored ? 1 : 0);
    receiving_ = wasReceiving;
    if (!stored)
        unsaved_();
}

void SessionReader::messagesNotSaved() {
    // Inside a receive step the step's end stops the session, its answers withheld.
    if (!receiving_)
        QTimer::singleShot(0, this, [this] { unsaved_(); });
}

void SessionReader::recvAndSend() {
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

void SessionReader::queueNextTick(bool flood) {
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
void SessionReader::timeReading(const std::function<void()>& read) {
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

void SessionReader::receiveBetweenTicks() {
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
    // What the input asks to send goes now, as after a tick: a transfer's next chunk leaves as
    // the acknowledgement or the chunk before it arrives, not one chunk a tick.
    receiving_ = true;
    client_.PumpOutgoing();
    receiving_ = false;
    sessionSocketWatch_.follow(client_.SessionSocket());
    // Other timed work the input moved on is taken by the follow-up tick, not by the next of
    // the ticks 50 ms apart.
    if (client_.HasTimedWork())
        queueNextTick(false);
}
