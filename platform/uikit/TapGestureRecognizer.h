#pragma once

#include "platform/uikit/GestureRecognizer.h"

class QTimer;

namespace uikit {

// Recognises a number of taps (press and release without moving more than 10 points, each
// next press within 0.35 s of the last release) and reports Ended once.
class TapGestureRecognizer : public GestureRecognizer {
    Q_OBJECT

  public:
    explicit TapGestureRecognizer(Action action = {});

    int numberOfTapsRequired() const { return tapsRequired_; }
    void setNumberOfTapsRequired(int taps);

  protected:
    void touchBegan(const QPointF& point) override;
    void touchMoved(const QPointF& point) override;
    void touchEnded(const QPointF& point) override;
    void reset() override;

  private:
    void fail();

    int tapsRequired_ = 1;
    int taps_ = 0;
    bool failed_ = false;
    QPointF start_;
    QTimer* nextTap_;
};

}  // namespace uikit
