#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

namespace foundation {
class Timer;
}

// Joins rooms at most BatchSize at a time: the first batch of a list at once, each further
// batch of it BatchPauseSeconds later by foundation::Clock, so a long room list never floods
// the server with joins. Main thread only.
class RoomJoinQueue {
  public:
    static constexpr int BatchSize = 10;
    static constexpr int BatchPauseSeconds = 5;

    // `join` sends the join of one room.
    explicit RoomJoinQueue(std::function<void(const QString&)> join);
    ~RoomJoinQueue();
    RoomJoinQueue(const RoomJoinQueue&) = delete;
    RoomJoinQueue& operator=(const RoomJoinQueue&) = delete;

    // Joins the first BatchSize rooms now and queues the rest.
    void join(const QStringList& rooms);
    // Joins the queued batches whose time has come. The queue's timer calls it; so may a
    // test that moved the clock.
    void joinDueRooms();
    // How many rooms wait for a later batch.
    int waitingRooms() const;
    // When the next batch is due; invalid when none waits.
    QDateTime nextBatchAt() const;

  private:
    struct Batch {
        QDateTime due;
        QStringList rooms;
    };
    void joinBatch(const QStringList& rooms);
    void armTimer();

    std::function<void(const QString&)> join_;
    std::vector<Batch> batches_;  // in order of their due times
    std::unique_ptr<foundation::Timer> timer_;
    std::unique_ptr<foundation::Timer> firedTimer_;  // may be the one calling joinDueRooms
};
