/*
 * Spreads room joins over time. joinBatch sends up to BatchSize joins at once and queues the rest
 * as one batch due BatchPauseSeconds later. armTimer keeps one single-shot timer aimed at the
 * first due batch, and joinDueRooms runs every due batch through joinBatch before re-arming.
 * Example: 25 rooms give 10 now and 15 queued for +5 s, then 10, with 5 queued for +10 s.
 */
#include "Classes/Store/RoomJoinQueue.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/Timer.h"

#include <algorithm>

RoomJoinQueue::RoomJoinQueue(std::function<void(const QString&)> join) : join_(std::move(join)) {}

RoomJoinQueue::~RoomJoinQueue() = default;

void RoomJoinQueue::join(const QStringList& rooms) {
    joinBatch(rooms);
    armTimer();
}

void RoomJoinQueue::joinDueRooms() {
    const QDateTime now = foundation::Clock::now();
    // Each batch is appended with its due time set to now plus the pause, so the due batches form
    // a prefix.
    const auto firstLater = std::find_if(batches_.begin(), batches_.end(),
                                         [&now](const Batch& batch) { return batch.due > now; });
    // Due batches are moved out first, because joinBatch may append their remainders to batches_.
    std::vector<Batch> due(batches_.begin(), firstLater);
    batches_.erase(batches_.begin(), firstLater);
    for (const Batch& batch : due)
        joinBatch(batch.rooms);
    armTimer();
}

void RoomJoinQueue::joinBatch(const QStringList& rooms) {
    for (const QString& room : rooms.mid(0, BatchSize))
        join_(room);
    if (rooms.size() > BatchSize)
        batches_.push_back(
            {foundation::Clock::now().addSecs(BatchPauseSeconds), rooms.mid(BatchSize)});
}

int RoomJoinQueue::waitingRooms() const {
    int count = 0;
    for (const Batch& batch : batches_)
        count += static_cast<int>(batch.rooms.size());
    return count;
}

QDateTime RoomJoinQueue::nextBatchAt() const {
    return batches_.empty() ? QDateTime() : batches_.front().due;
}

void RoomJoinQueue::armTimer() {
    // A pending timer fires no later than the first batch is due: it re-arms itself then.
    if (batches_.empty() || (timer_ != nullptr && timer_->isValid()))
        return;
    // The timer that fired may still be running its call: it is freed at the next arming.
    firedTimer_ = std::move(timer_);
    // The wait is at least 1 ms, so an overdue batch gets a short positive wait. The timer takes
    // seconds, so 1500 ms becomes 1.5.
    const qint64 waitMs = std::max<qint64>(1, foundation::Clock::now().msecsTo(nextBatchAt()));
    timer_ =
        std::make_unique<foundation::Timer>(waitMs / 1000.0, false, [this] { joinDueRooms(); });
}
