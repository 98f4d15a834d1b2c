#pragma once

#include "platform/uikit/Control.h"

namespace uikit {

// A horizontal slider choosing a value between a minimum and a maximum by dragging its thumb
// (or pressing on the track). A continuous slider sends ControlEventValueChanged during the
// drag, another only when the thumb is let go; setValue from the program sends nothing.
class Slider : public Control {
    Q_OBJECT

  public:
    explicit Slider(const QRectF& frame = {}, View* superview = nullptr);

    double value() const { return value_; }
    // Sets the value, held within the minimum and maximum.
    void setValue(double value);
    double minimumValue() const { return minimum_; }
    void setMinimumValue(double minimum);
    double maximumValue() const { return maximum_; }
    void setMaximumValue(double maximum);
    bool isContinuous() const { return continuous_; }
    void setContinuous(bool continuous) { continuous_ = continuous; }
    // Colour of the track left of the thumb.
    void setMinimumTrackTintColor(const QColor& color);

    // The thumb's centre in bounds coordinates for `value`.
    QPointF thumbCenterFor(double value) const;

  protected:
    void drawRect(QPainter& painter, const QRectF& rect) override;
    bool beginTracking(const QPointF& point) override;
    bool continueTracking(const QPointF& point) override;
    void endTracking(const QPointF& point) override;
    void stateDidChange() override { update(); }

  private:
    double valueAt(double x) const;
    void trackTo(const QPointF& point);

    double value_ = 0;
    double minimum_ = 0;
    double maximum_ = 1;
    bool continuous_ = true;
    double valueAtPress_ = 0;
    double grabOffset_ = 0;
    QColor minimumTint_{0, 122, 255};
};

}  // namespace uikit
