#pragma once

#include "platform/uikit/View.h"

class QVariantAnimation;

namespace uikit {

enum class ProgressViewStyle {
    Default = 0,  // a white track with a blue bar
    Bar,          // the flatter one for toolbars
};

// A bar that fills from the left with the progress, a fraction from 0 to 1.
class ProgressView : public View {
    Q_OBJECT

  public:
    explicit ProgressView(ProgressViewStyle style = ProgressViewStyle::Default,
                          View* superview = nullptr);

    ProgressViewStyle style() const { return style_; }
    double progress() const { return progress_; }
    // Values outside 0 to 1 are clamped; animated moves the bar there over a quarter second.
    void setProgress(double progress, bool animated = false);
    QColor progressTintColor() const { return progressTint_; }
    void setProgressTintColor(const QColor& color);
    QColor trackTintColor() const { return trackTint_; }
    void setTrackTintColor(const QColor& color);

    // The style's height at the given width.
    QSizeF sizeThatFits(const QSizeF& size) const override;

  protected:
    void drawRect(QPainter& painter, const QRectF& rect) override;

  private:
    ProgressViewStyle style_;
    double progress_ = 0;
    double shown_ = 0;
    QColor progressTint_;
    QColor trackTint_;
    QVariantAnimation* animation_ = nullptr;
};

}  // namespace uikit
