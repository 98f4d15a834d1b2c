#pragma once

#include "platform/uikit/GestureRecognizer.h"

class QTimer;

namespace uikit {

// Recognises a zoom: a touchpad pinch (native zoom gestures) or, on a desktop, the wheel turned
// with Ctrl held. The scale starts at 1 and multiplies with every step (one wheel notch up is
// 1.2 times, one down is 1/1.2); Began on the first step, Changed on the next ones, Ended when
// the pinch ends or the wheel rests for a quarter of a second.
class PinchGestureRecognizer : public GestureRecognizer {
    Q_OBJECT

  public:
    explicit PinchGestureRecognizer(Action action = {});

    double scale() const { return scale_; }
    void setScale(double scale) { scale_ = scale; }
    // Scale change per second of the last step.
    double velocity() const { return velocity_; }

  protected:
    void touchBegan(const QPointF&) override {}
    void touchMoved(const QPointF&) override {}
    void touchEnded(const QPointF&) override {}
    bool otherEvent(QEvent* event) override;
    void reset() override;

  private:
    void step(double factor);
    void finish();

    double scale_ = 1;
    double velocity_ = 0;
    double lastStep_ = 0;
    QTimer* wheelRest_;
};

}  // namespace uikit
