#pragma once

#include "platform/uikit/View.h"

// A round progress view of 37 by 37 points: a thin white circle whose inside fills like a pie,
// clockwise from the top, as the progress grows.
class MBRoundProgressView : public uikit::View {
    Q_OBJECT

  public:
    // A 37 by 37 view at (0, 0) with progress 0, on a clear background.
    explicit MBRoundProgressView(uikit::View* superview = nullptr);

    // The share of the circle filled, from 0 to 1 (values outside are clamped); redraws.
    float progress() const { return progress_; }
    void setProgress(float progress);

  protected:
    void drawRect(QPainter& painter, const QRectF& rect) override;

  private:
    float progress_ = 0;
};
