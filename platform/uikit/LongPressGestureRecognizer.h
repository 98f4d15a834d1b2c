#pragma once

#include "platform/uikit/GestureRecognizer.h"

class QTimer;

namespace uikit {

// Recognises a touch held for minimumPressDuration without moving more than
// allowableMovement: Began when the time is up, Changed as the touch moves, Ended on release.
class LongPressGestureRecognizer : public GestureRecognizer {
    Q_OBJECT

  public:
    explicit LongPressGestureRecognizer(Action action = {});

    // Seconds; 0.5 by default.
    double minimumPressDuration() const { return minimumDuration_; }
    void setMinimumPressDuration(double seconds);
    // Points; 10 by default.
    double allowableMovement() const { return allowableMovement_; }
    void setAllowableMovement(double points) { allowableMovement_ = points; }

  protected:
    void touchBegan(const QPointF& point) override;
    void touchMoved(const QPointF& point) override;
    void touchEnded(const QPointF& point) override;
    void reset() override;

  private:
    void timeUp();

    double minimumDuration_ = 0.5;
    double allowableMovement_ = 10;
    QPointF start_;
    QTimer* timer_;
};

}  // namespace uikit
