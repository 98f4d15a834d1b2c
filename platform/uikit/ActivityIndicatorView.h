#pragma once

#include "platform/uikit/View.h"

class QTimer;

namespace uikit {

enum class ActivityIndicatorViewStyle {
    WhiteLarge = 0,  // 37 x 37, white
    White = 1,       // 20 x 20, white
    Gray = 2,        // 20 x 20, grey
};

// The spinning wheel of twelve spokes shown while something is under way. It turns once a
// second while animating; by default it is hidden while stopped.
class ActivityIndicatorView : public View {
    Q_OBJECT

  public:
    explicit ActivityIndicatorView(
        ActivityIndicatorViewStyle style = ActivityIndicatorViewStyle::White,
        View* superview = nullptr);

    ActivityIndicatorViewStyle style() const { return style_; }
    // Also resizes the view to the style's size, keeping its centre.
    void setStyle(ActivityIndicatorViewStyle style);
    QColor color() const { return color_; }
    void setColor(const QColor& color);
    bool hidesWhenStopped() const { return hidesWhenStopped_; }
    void setHidesWhenStopped(bool hides);

    void startAnimating();
    void stopAnimating();
    bool isAnimating() const { return animating_; }
    // The spoke drawn brightest (0 to 11); advances while animating.
    int step() const { return step_; }

    QSizeF sizeThatFits(const QSizeF& size) const override;

  protected:
    void drawRect(QPainter& painter, const QRectF& rect) override;

  private:
    void advance();

    ActivityIndicatorViewStyle style_;
    QColor color_;
    bool hidesWhenStopped_ = true;
    bool animating_ = false;
    int step_ = 0;
    QTimer* timer_;
};

}  // namespace uikit
