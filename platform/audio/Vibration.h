#pragma once

#include <functional>

class QWidget;

namespace audio {

// The phone's vibration: what it does is set by the window (a short shake of itself); without
// a handler a vibration does nothing. Main thread only.
class Vibration {
  public:
    // Installs what vibrate() does; an empty handler removes it.
    static void setHandler(std::function<void()> handler);
    // Vibrates once.
    static void vibrate();
    // A short side-to-side shake of `window` that leaves it where it was; a shake asked for
    // while one runs is dropped.
    static void shake(QWidget* window);
};

}  // namespace audio
