#pragma once

#include <functional>
#include <memory>

class QTimer;

namespace foundation {

// A timer on the thread's Qt event loop that calls a function once or repeatedly.
class Timer {
  public:
    // Starts at once; the first call comes after `seconds`.
    Timer(double seconds, bool repeats, std::function<void()> action);
    ~Timer();
    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;

    // Stops the timer for good.
    void invalidate();
    // True until invalidated or, for a one-shot timer, until it fired.
    bool isValid() const;
    // The interval in seconds.
    double timeInterval() const { return seconds_; }

  private:
    double seconds_;
    std::unique_ptr<QTimer> timer_;
};

}  // namespace foundation
