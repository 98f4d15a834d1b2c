#pragma once

#include "platform/uikit/GestureRecognizer.h"

namespace uikit {

// Recognises a drag: Began once the touch moved 10 points from where it went down, Changed on
// every move after, Ended on release. The translation is measured from where the touch went
// down (or from where setTranslation put it); the velocity is that of the last moves.
class PanGestureRecognizer : public GestureRecognizer {
    Q_OBJECT

  public:
    explicit PanGestureRecognizer(Action action = {});

    // How far the touch moved, in points (the same in every unscaled view).
    QPointF translationInView(const View* view = nullptr) const;
    void setTranslation(const QPointF& translation, const View* view = nullptr);
    // Points per second.
    QPointF velocityInView(const View* view = nullptr) const;

  protected:
    void touchBegan(const QPointF& point) override;
    void touchMoved(const QPointF& point) override;
    void touchEnded(const QPointF& point) override;
    void reset() override;

  private:
    void track(const QPointF& point);

    QPointF origin_;
    QPointF current_;
    QPointF velocity_;
    double lastTime_ = 0;
};

}  // namespace uikit
