#pragma once

#include <functional>

namespace uikit {

class View;

// Runs `work` on the event loop once `view` (or a view inside it) has painted and that frame is
// on screen: for the part of a screen's work that need not hold up its first frame. Without a
// paint within kWaitMs (a screen loaded but not shown) it runs then. Nothing runs once `view`
// is gone.
void runAfterNextPaint(View& view, std::function<void()> work);

namespace afternextpaint {
constexpr int kWaitMs = 250;
}

}  // namespace uikit
