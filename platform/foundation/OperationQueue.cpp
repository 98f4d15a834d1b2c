/*
 * Runs queued functions one at a time on a single worker thread, which the first addOperation
 * starts. One mutex guards the deque and both flags. One condition variable wakes the worker on
 * new work or shutdown, and wakes waiters when an operation finishes or the queue is cleared.
 */
#include "platform/foundation/OperationQueue.h"

namespace foundation {

OperationQueue::~OperationQueue() {
    {
        std::lock_guard lock(mutex_);
        pending_.clear();
        // Clearing the deque in the same locked step means the worker, once woken, finds it empty
        // with stopping set and returns instead of running the rest.
        stopping_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable()) {
        thread_.join();
    }
}

void OperationQueue::addOperation(std::function<void()> operation) {
    {
        std::lock_guard lock(mutex_);
        // Empty functions are dropped, and so is anything added once destruction has begun.
        if (stopping_ || !operation) {
            return;
        }
        pending_.push_back(std::move(operation));
        if (!thread_.joinable()) {
            thread_ = std::thread([this] { run(); });
        }
    }
    changed_.notify_all();
}

void OperationQueue::cancelAllOperations() {
    std::lock_guard lock(mutex_);
    pending_.clear();
    changed_.notify_all();
}

void OperationQueue::waitUntilAllOperationsAreFinished() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return pending_.empty() && !running_; });
}

int OperationQueue::operationCount() const {
    std::lock_guard lock(mutex_);
    return static_cast<int>(pending_.size()) + (running_ ? 1 : 0);
}

void OperationQueue::run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return stopping_ || !pending_.empty(); });
        if (pending_.empty()) {
            // The destructor empties the deque under the same lock that sets stopping, so waking
            // to an empty deque happens only then.
            return;  // stopping
        }
        std::function<void()> operation = std::move(pending_.front());
        pending_.pop_front();
        running_ = true;
        lock.unlock();
        operation();
        operation = nullptr;  // what it holds goes before the next one starts
        lock.lock();
        running_ = false;
        // This wakes waitUntilAllOperationsAreFinished, which needs both an empty deque and no
        // running operation.
        changed_.notify_all();
    }
}

}  // namespace foundation
