/*
 * A mutex-guarded FIFO of voice buffers with a condition variable on which one consumer sleeps,
 * and an atomic count of clears. Producers append with Push, or with PushIf, which tests the
 * caller's predicate under the lock. They notify after the lock is released. The consumer polls
 * with TryPop or sleeps in WaitPop. WaitPop returns the clear count as it stood at the pop, and
 * comparing that with Clears() later shows whether Clear emptied the queue in the meantime.
 */
#include "core/voice/VoiceQueue.h"

#include <utility>

void VoiceQueue::Push(VoiceBuffer buffer) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_buffers.push_back(std::move(buffer));
    }
    m_changed.notify_one();
}

bool VoiceQueue::PushIf(VoiceBuffer buffer, const std::function<bool()>& keep) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // keep() runs with m_mutex held, so it must not call back into this queue: the mutex is
        // not recursive.
        if (!keep()) {
            return false;
        }
        m_buffers.push_back(std::move(buffer));
    }
    m_changed.notify_one();
    return true;
}

std::optional<VoiceBuffer> VoiceQueue::TryPop() {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_buffers.empty()) {
        return std::nullopt;
    }
    VoiceBuffer first = std::move(m_buffers.front());
    m_buffers.pop_front();
    return first;
}

std::optional<VoiceBuffer> VoiceQueue::WaitPop(const std::function<bool()>& ready,
                                               const std::function<bool()>& stop,
                                               uint64_t& clears) {
    std::unique_lock<std::mutex> lock(m_mutex);
    // The predicate is tested before the first sleep and after every wake, and stop wins over a
    // ready buffer.
    m_changed.wait(lock, [&] { return stop() || (!m_buffers.empty() && ready()); });
    if (stop()) {
        return std::nullopt;
    }
    VoiceBuffer first = std::move(m_buffers.front());
    m_buffers.pop_front();
    // Clear increments under the same mutex, so this count matches the queue the buffer was taken
    // from.
    clears = m_clears.load();
    return first;
}

void VoiceQueue::Wake() {
    // Taking the mutex orders the caller's change before the waiter's next look at it, so the
    // notification cannot fall between that look and the wait.
    { std::lock_guard<std::mutex> lock(m_mutex); }
    m_changed.notify_all();
}

void VoiceQueue::Clear() {
    // Declared before the lock, so the swapped-out buffers are destroyed after the mutex is
    // released.
    std::deque<VoiceBuffer> dropped;
    std::lock_guard<std::mutex> lock(m_mutex);
    dropped.swap(m_buffers);
    ++m_clears;
}

uint64_t VoiceQueue::Clears() const {
    return m_clears.load();
}

size_t VoiceQueue::Size() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_buffers.size();
}
