#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>

#include "core/voice/VoiceBuffer.h"

// A first-in first-out queue of voice buffers under its own mutex, on which one consumer thread
// can sleep until there is work. It counts its clears, so that a consumer can tell whether the
// queue was emptied while it worked on a buffer taken from it.
class VoiceQueue {
  public:
    // Appends buffer and wakes the waiting consumer.
    void Push(VoiceBuffer buffer);
    // Appends buffer only when keep() holds, checked under the queue's mutex; whether it did.
    bool PushIf(VoiceBuffer buffer, const std::function<bool()>& keep);
    // The first buffer, or nothing when the queue is empty.
    std::optional<VoiceBuffer> TryPop();
    // Sleeps until stop() holds (then nothing) or a buffer is queued and ready() holds (then
    // the first buffer, with the clear count at that moment in clears). Both conditions are
    // read under the mutex: whoever changes what they read calls Wake afterwards.
    std::optional<VoiceBuffer> WaitPop(const std::function<bool()>& ready,
                                       const std::function<bool()>& stop, uint64_t& clears);
    // Wakes the waiting consumer to look at its conditions again.
    void Wake();
    // Destroys every queued buffer and counts one clear.
    void Clear();
    // How many times Clear ran (read without the mutex, so another queue's lock may be held).
    uint64_t Clears() const;
    size_t Size() const;

  private:
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<VoiceBuffer> m_buffers;
    std::atomic<uint64_t> m_clears{0};
};
