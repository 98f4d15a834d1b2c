/*
 * Collects work from any thread in one mutex-guarded deque and runs it on the main thread. Each
 * post also queues a drain on the application's event loop.
 */
#include "platform/foundation/MainQueue.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <deque>
#include <mutex>

namespace foundation {
namespace {
std::mutex queueMutex;
std::deque<std::function<void()>>& pendingWork() {
    static std::deque<std::function<void()>> queue;
    return queue;
}
}  // namespace

void MainQueue::post(std::function<void()> work) {
    {
        std::lock_guard lock(queueMutex);
        pendingWork().push_back(std::move(work));
    }
    if (QCoreApplication* app = QCoreApplication::instance()) {
        // There is one queued drain per post, so a drain that finds the deque already emptied by
        // an earlier one runs nothing.
        QMetaObject::invokeMethod(
            app, [] { drain(); }, Qt::QueuedConnection);
    }
}

int MainQueue::drain() {
    std::deque<std::function<void()>> batch;
    {
        std::lock_guard lock(queueMutex);
        // Swapping the batch out lets the work run unlocked and post more; work posted that way
        // waits for the next drain.
        batch.swap(pendingWork());
    }
    for (auto& work : batch) {
        work();
    }
    return static_cast<int>(batch.size());
}

}  // namespace foundation
