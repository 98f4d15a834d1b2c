#pragma once

namespace uikit {
class GestureRecognizer;
class View;
}  // namespace uikit

// Small additions the grid makes to views and gesture recognisers.
class ViewGridAdditions {
  public:
    // Starts (true) or stops (false) the view's endless rocking. A view that already draws
    // through another effect (one with an alpha below 1) is recorded as shaking but drawn still.
    static void shakeStatus(uikit::View* view, bool shaking);
    static bool isShaking(const uikit::View* view);

    // Cancels the gesture in progress, leaving the recogniser enabled as it was.
    static void end(uikit::GestureRecognizer* recognizer);
    // Whether the gesture has begun or changed (and is not over).
    static bool hasRecognizedValidGesture(const uikit::GestureRecognizer* recognizer);
};
