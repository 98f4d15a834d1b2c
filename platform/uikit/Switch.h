#pragma once

#include "platform/uikit/Control.h"

namespace uikit {

// An on/off switch of a fixed size (79 x 27 points). A tap flips it and sends
// ControlEventValueChanged; setOn from the program sends nothing.
class Switch : public Control {
    Q_OBJECT

  public:
    static constexpr double width = 79;
    static constexpr double height = 27;

    // Placed at the frame's origin; the size is always the switch's own.
    explicit Switch(const QRectF& frame = {}, View* superview = nullptr);

    bool isOn() const { return on_; }
    void setOn(bool on);
    // The track's colour when on.
    void setOnTintColor(const QColor& color);

  protected:
    void drawRect(QPainter& painter, const QRectF& rect) override;
    void endTracking(const QPointF& point) override;
    void stateDidChange() override { update(); }

  private:
    bool on_ = false;
    QColor onTint_{76, 217, 100};
};

}  // namespace uikit
