#pragma once

#include <QEasingCurve>
#include <QRectF>

#include <functional>

namespace uikit {

class View;

// View animations: the changes made inside `changes` to a view's frame or alpha are animated
// from their old values to the new ones.
class Animation {
  public:
    using Changes = std::function<void()>;
    using Completion = std::function<void(bool finished)>;

    // Runs `changes` now, then animates every frame and alpha they changed over `duration`
    // seconds (after `delay`) and calls `completion` at the end. With instant animations (the
    // test switch) or a zero duration, the changes stay as made and `completion` runs before
    // this returns.
    static void animate(double duration, const Changes& changes, const Completion& completion = {},
                        QEasingCurve::Type curve = QEasingCurve::InOutQuad, double delay = 0);

    // The test switch: every animation finishes at once.
    static void setInstant(bool instant);
    static bool isInstant();

    // Called by View while `changes` runs: remembers the value the view had before.
    static void noteFrameChange(View* view, const QRectF& oldFrame);
    static void noteAlphaChange(View* view, double oldAlpha);
    // Called by View when an alpha is set outside `changes`: a running animation of it stops
    // changing it. (Frames set by layout leave a running slide alone; only a newer animation of
    // the frame, instant ones too, takes its place.)
    static void noteAlphaSet(const View* view);
    static bool isRecording();
};

}  // namespace uikit
