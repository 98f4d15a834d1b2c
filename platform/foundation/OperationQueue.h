#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace foundation {

// Runs operations on a thread of its own, one at a time, in the order they were added: an
// operation added after another starts only once that one has finished (what a dependency on
// the previous operation asks). The thread starts with the first operation.
class OperationQueue {
  public:
    OperationQueue() = default;
    // Drops the operations not started yet and waits for the one running.
    ~OperationQueue();
    OperationQueue(const OperationQueue&) = delete;
    OperationQueue& operator=(const OperationQueue&) = delete;

    // Queues `operation`; safe from any thread.
    void addOperation(std::function<void()> operation);
    // Drops the operations not started yet.
    void cancelAllOperations();
    // Blocks until every operation added so far has finished.
    void waitUntilAllOperationsAreFinished();
    // Operations queued or running.
    int operationCount() const;

  private:
    void run();

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::function<void()>> pending_;
    bool running_ = false;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace foundation
