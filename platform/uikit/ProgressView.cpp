/*
 * ProgressView paints a rounded track and, over it, a gradient bar whose width follows `shown_`.
 * `progress_` holds the clamped target that setProgress stores, and `shown_` holds the fraction
 * drawRect paints. An animated change moves `shown_` toward `progress_` through one lazily made
 * QVariantAnimation, and each step repaints. The default tints depend on the style chosen at
 * construction, and the setters replace them.
 */
#include "platform/uikit/ProgressView.h"

#include "platform/uikit/Animation.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

#include <algorithm>

namespace uikit {

namespace {

// The heights for the default and Bar styles; the constructor and sizeThatFits both use them, so a
// new view and its fitted size agree.
constexpr double kHeight = 9;
constexpr double kBarHeight = 11;

}  // namespace

ProgressView::ProgressView(ProgressViewStyle style, View* superview)
    : View(QRectF(0, 0, 150, style == ProgressViewStyle::Bar ? kBarHeight : kHeight), superview),
      style_(style),
      progressTint_(style == ProgressViewStyle::Bar ? QColor(60, 110, 200) : QColor(40, 120, 235)),
      trackTint_(style == ProgressViewStyle::Bar ? QColor(175, 185, 200) : QColor(250, 250, 250)) {
    setUserInteractionEnabled(false);
}

void ProgressView::setProgress(double progress, bool animated) {
    // For example, 1.4 becomes 1 and -0.2 becomes 0; progress() then returns the clamped value.
    progress_ = std::clamp(progress, 0.0, 1.0);
    // A slide that is still running would keep overwriting `shown_`, so it is stopped before the
    // new value takes over.
    if (animation_ != nullptr) {
        animation_->stop();
    }
    if (!animated || Animation::isInstant()) {
        shown_ = progress_;
        update();
        return;
    }
    // The animation is made on first use and reused after that; its parent is this view, so it
    // goes when the view goes.
    if (animation_ == nullptr) {
        animation_ = new QVariantAnimation(this);
        animation_->setDuration(250);
        connect(animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
            shown_ = value.toDouble();
            update();
        });
    }
    // The slide starts from the fraction on screen, so a new target set mid-slide continues from
    // where the bar is instead of jumping.
    animation_->setStartValue(shown_);
    animation_->setEndValue(progress_);
    animation_->start();
}

void ProgressView::setProgressTintColor(const QColor& color) {
    progressTint_ = color;
    update();
}

void ProgressView::setTrackTintColor(const QColor& color) {
    trackTint_ = color;
    update();
}

QSizeF ProgressView::sizeThatFits(const QSizeF& size) const {
    // A width of zero or less keeps the current frame width; the height always comes from the
    // style.
    return QSizeF(size.width() > 0 ? size.width() : frame().width(),
                  style_ == ProgressViewStyle::Bar ? kBarHeight : kHeight);
}

void ProgressView::drawRect(QPainter& painter, const QRectF&) {
    // The half-point inset puts the one-point outline on pixel centres.
    QRectF track = bounds().adjusted(0.5, 0.5, -0.5, -0.5);
    double radius = track.height() / 2;
    QPainterPath trackPath;
    trackPath.addRoundedRect(track, radius, radius);
    painter.fillPath(trackPath, trackTint_);
    painter.setPen(QPen(trackTint_.darker(140), 1));
    painter.drawPath(trackPath);
    // With nothing shown, only the track and its outline are drawn.
    if (shown_ <= 0) {
        return;
    }
    // The bar keeps its round ends: at least as wide as it is high.
    double width = std::max(track.height(), track.width() * shown_);
    // For example, with a track 149 wide and 10 high at 0.02, the width is max(10, 2.98) = 10.
    QRectF bar(track.topLeft(), QSizeF(width, track.height()));
    QPainterPath barPath;
    barPath.addRoundedRect(bar, radius, radius);
    QLinearGradient gradient(bar.topLeft(), bar.bottomLeft());
    gradient.setColorAt(0, progressTint_.lighter(130));
    gradient.setColorAt(1, progressTint_);
    painter.fillPath(barPath, gradient);
}

}  // namespace uikit
