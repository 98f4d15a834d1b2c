#pragma once

#include <functional>

// What a screen is handed to put work off until the window has drawn its first frame, so that
// the frame is not held up by what it does not show.
class FirstFrameWait {
  public:
    // Runs `action` on the event loop once the first frame is up (soon when that is over).
    virtual void afterFirstFrame(std::function<void()> action) = 0;

  protected:
    ~FirstFrameWait() = default;
};
