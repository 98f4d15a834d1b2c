#pragma once

#include <functional>

namespace foundation {

// The queue through which other threads hand results to the main thread. Work posted from any
// thread runs on the main thread in posting order, from the Qt event loop when one exists, or
// when the main thread drains the queue itself.
class MainQueue {
  public:
    // Queues work for the main thread; safe from any thread.
    static void post(std::function<void()> work);
    // Runs every piece of work queued so far (main thread only); returns how many ran.
    static int drain();
};

}  // namespace foundation
