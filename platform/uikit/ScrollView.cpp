/*
 * ScrollView moves a content view under its own clipped bounds. Every position change goes through
 * applyOffset, which stores `contentOffset_`, places `contentView_` at the negated offset, updates
 * the indicators, calls contentOffsetDidChange and tells the delegate. clampedOffset keeps offsets
 * between minimumContentOffset and maximumContentOffset, except during a bouncing drag, where
 * rubberBandOffset lets them pass an edge at half distance. A released drag settles by paging or
 * by its velocity. That slide uses the same QVariantAnimation as animated setContentOffset.
 * `decelerating_` and `animatingByProgram_` let finishOffsetAnimation tell the delegate which kind
 * of slide ended.
 */
#include "platform/uikit/ScrollView.h"

#include "platform/uikit/Animation.h"
#include "platform/uikit/ScrollViewDelegate.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QTimer>
#include <QVariantAnimation>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <utility>

namespace uikit {

namespace {

constexpr double kDragThreshold = 5;        // points a press moves before it becomes a drag
constexpr double kLineStep = 40;            // points per arrow key or wheel notch
constexpr double kDecelerationTime = 0.35;  // seconds the content coasts after a flick
constexpr int kSettleMilliseconds = 300;
constexpr double kIndicatorThickness = 5;

// When high is below low (content smaller than the view), the value is pinned to low; for example,
// low 0 and high -20 give 0.
double clampAxis(double value, double low, double high) {
    return std::clamp(value, low, std::max(low, high));
}

// Past an edge the content follows at half the distance.
double rubberBand(double value, double low, double high) {
    // For example, with low 0, -30 becomes -15; with high 500, 540 becomes 520.
    high = std::max(low, high);
    if (value < low) {
        return low - (low - value) / 2;
    }
    if (value > high) {
        return high + (value - high) / 2;
    }
    return value;
}

// Where a scroll indicator sits along one axis, and its length: the visible share of the
// content, placed as far along as the offset is in its range.
std::pair<double, double> indicatorSpan(double visible, double content, double offset, double low,
                                        double high) {
    // For example, a view 400 high over content 1600 gives a length of 100, never less than 20;
    // the length divides by content, so callers pass only content larger than the view.
    double length = std::max(20.0, visible * visible / content);
    double fraction = high > low ? (offset - low) / (high - low) : 0;
    // One point is left at each end. An offset of 600 in the range 0 to 1200 gives 0.5, so the
    // start is 1 + 298 * 0.5 = 150; overscroll pins the indicator at an end.
    return {1 + (visible - length - 2) * std::clamp(fraction, 0.0, 1.0), length};
}

}  // namespace

ScrollView::ScrollView(const QRectF& frame, View* superview) : View(frame, superview) {
    setClipsToBounds(true);
    setFocusPolicy(Qt::StrongFocus);
    contentView_ = new View(QRectF(QPointF(0, 0), frame.size()), this);
    verticalIndicator_ = new View(QRectF(), this);
    horizontalIndicator_ = new View(QRectF(), this);
    for (View* indicator : {verticalIndicator_, horizontalIndicator_}) {
        indicator->setBackgroundColor(QColor(0, 0, 0, 110));
        indicator->setCornerRadius(kIndicatorThickness / 2);
        indicator->setUserInteractionEnabled(false);
        indicator->setHidden(true);
    }
    // A single shot that hides both indicators; updateIndicators restarts it on each move, so they
    // hide 600 ms after the last one.
    indicatorTimer_ = new QTimer(this);
    indicatorTimer_->setSingleShot(true);
    indicatorTimer_->setInterval(600);
    connect(indicatorTimer_, &QTimer::timeout, this, [this] {
        verticalIndicator_->setHidden(true);
        horizontalIndicator_->setHidden(true);
    });
    // One animation serves both the settle after a drag and animated setContentOffset; each value
    // goes through applyOffset like any other move.
    offsetAnimation_ = new QVariantAnimation(this);
    connect(offsetAnimation_, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& value) { applyOffset(value.toPointF()); });
    connect(offsetAnimation_, &QVariantAnimation::finished, this,
            [this] { finishOffsetAnimation(); });
}

ScrollView::~ScrollView() = default;

void ScrollView::setContentOffset(const QPointF& offset, bool animated) {
    QPointF target = clampedOffset(offset);
    // An animated move to the offset already shown starts no slide; it takes the direct path below
    // and still reports its end.
    if (animated && !Animation::isInstant() && target != contentOffset_) {
        animatingByProgram_ = true;
        animateOffset(target, false);
        return;
    }
    // Stops a running slide so it cannot overwrite the offset set directly.
    offsetAnimation_->stop();
    applyOffset(target);
    // An animated request that resolved at once still reports its end, so a caller waiting for
    // that call hears it.
    if (animated && delegate_ != nullptr) {
        delegate_->scrollViewDidEndScrollingAnimation(*this);
    }
}

void ScrollView::setContentSize(const QSizeF& size) {
    contentSize_ = size;
    // During a drag the offset stays unclamped, so a rubber-band overshoot survives until release.
    applyOffset(dragging_ ? contentOffset_ : clampedOffset(contentOffset_));
}

void ScrollView::setContentInset(const QMarginsF& inset) {
    contentInset_ = inset;
    applyOffset(clampedOffset(contentOffset_));
}

QPointF ScrollView::minimumContentOffset() const {
    return QPointF(-contentInset_.left(), -contentInset_.top());
}

QPointF ScrollView::maximumContentOffset() const {
    QPointF low = minimumContentOffset();
    // For example, content 1000 high with a bottom inset of 20 in a view 400 high gives 620;
    // content shorter than the view rests at the minimum.
    double x = contentSize_.width() + contentInset_.right() - bounds().width();
    double y = contentSize_.height() + contentInset_.bottom() - bounds().height();
    return QPointF(std::max(low.x(), x), std::max(low.y(), y));
}

void ScrollView::scrollRectToVisible(const QRectF& rect, bool animated) {
    QPointF offset = contentOffset_;
    QSizeF size = bounds().size();
    // The far edge is checked before the near one, so a rect larger than the view ends aligned to
    // its left or top edge.
    if (rect.right() > offset.x() + size.width()) {
        offset.setX(rect.right() - size.width());
    }
    if (rect.left() < offset.x()) {
        offset.setX(rect.left());
    }
    if (rect.bottom() > offset.y() + size.height()) {
        offset.setY(rect.bottom() - size.height());
    }
    if (rect.top() < offset.y()) {
        offset.setY(rect.top());
    }
    setContentOffset(offset, animated);
}

void ScrollView::setZoomScale(double scale, bool animated) {
    Q_UNUSED(animated);  // zoom changes are small steps; they apply at once
    setZoomScale(scale, bounds().center());
}

void ScrollView::setZoomScale(double scale, const QPointF& anchor) {
    View* zoomed = delegate_ != nullptr ? delegate_->viewForZoomingInScrollView(*this) : nullptr;
    if (zoomed == nullptr) {
        return;
    }
    // The base size is taken only at scale 1 or when it is unknown, so each later zoom scales from
    // that size and does not compound earlier frames.
    if (zoomScale_ == 1.0 || unzoomedSize_.isEmpty()) {
        unzoomedSize_ = zoomed->frame().size() / zoomScale_;
    }
    // Limits given in reverse order pin the scale to the minimum.
    double newScale =
        std::clamp(scale, minimumZoomScale_, std::max(minimumZoomScale_, maximumZoomScale_));
    double ratio = newScale / zoomScale_;
    zoomScale_ = newScale;
    QSizeF size = unzoomedSize_ * newScale;
    zoomed->setFrame(QRectF(QPointF(0, 0), size));
    // For example, with offset x 100, anchor x 200 and ratio 2, content point 300 becomes 600, and
    // 600 - 200 = 400 keeps it under the anchor.
    QPointF anchored = (contentOffset_ + anchor) * ratio - anchor;
    contentSize_ = size;
    applyOffset(clampedOffset(anchored));
    if (delegate_ != nullptr) {
        delegate_->scrollViewDidZoom(*this);
    }
}

void ScrollView::zoomToRect(const QRectF& rect, bool animated) {
    Q_UNUSED(animated);  // applies at once, as setZoomScale does
    if (rect.isEmpty() || delegate_ == nullptr ||
        delegate_->viewForZoomingInScrollView(*this) == nullptr) {
        return;
    }
    // For example, a 400 by 300 view and a 100 by 100 rect ask for min(4, 3) = 3, and setZoomScale
    // then clamps it to the limits.
    setZoomScale(std::min(width() / rect.width(), height() / rect.height()), bounds().center());
    // The rect's centre in scaled coordinates; the offset below puts it at the view's centre, as
    // far as clamping allows.
    const QPointF centre = rect.center() * zoomScale_;
    applyOffset(clampedOffset(centre - QPointF(width() / 2.0, height() / 2.0)));
}

void ScrollView::layoutSubviews() {
    applyOffset(dragging_ ? contentOffset_ : clampedOffset(contentOffset_));
}

void ScrollView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !scrollEnabled_) {
        event->ignore();
        return;
    }
    setFocus(Qt::MouseFocusReason);
    // stop() does not emit finished, so the flags are cleared here, and the delegate hears no end
    // of the interrupted slide.
    if (offsetAnimation_->state() == QAbstractAnimation::Running) {
        offsetAnimation_->stop();  // a touch catches the moving content
        decelerating_ = false;
        animatingByProgram_ = false;
    }
    tracking_ = true;
    dragging_ = false;
    pressPosition_ = event->globalPosition();
    lastMovePosition_ = pressPosition_;
    pressOffset_ = contentOffset_;
    velocity_ = QPointF();
    lastMoveTime_ = event->timestamp();
    event->accept();
}

void ScrollView::mouseMoveEvent(QMouseEvent* event) {
    if (!tracking_) {
        event->ignore();
        return;
    }
    QPointF position = event->globalPosition();
    QPointF moved = position - pressPosition_;
    // Movement along an axis that cannot scroll is dropped, so only usable movement counts toward
    // the threshold.
    if (!scrollsHorizontally()) {
        moved.setX(0);
    }
    if (!scrollsVertically()) {
        moved.setY(0);
    }
    if (!dragging_) {
        // For example, a move of (3, 4) measures 5 and starts a drag; anything under 5 leaves it a
        // press.
        if (std::hypot(moved.x(), moved.y()) < kDragThreshold) {
            return;
        }
        dragging_ = true;
        if (delegate_ != nullptr) {
            delegate_->scrollViewWillBeginDragging(*this);
        }
    }
    // At least 1 ms, so two events with one timestamp do not divide by zero. 8 points in 16 ms
    // gives 500 points per second, negated because the offset moves against the finger.
    double seconds = double(std::max<quint64>(event->timestamp() - lastMoveTime_, 1)) / 1000.0;
    lastMoveTime_ = event->timestamp();
    QPointF step = position - lastMovePosition_;
    velocity_ = -step / seconds;
    lastMovePosition_ = position;
    // Each move works from the press offset and the total movement, so clamping or rubber-banding
    // never builds up error.
    QPointF proposed = pressOffset_ - moved;
    applyOffset(bounces_ ? rubberBandOffset(proposed) : clampedOffset(proposed));
}

void ScrollView::mouseReleaseEvent(QMouseEvent* event) {
    if (!tracking_) {
        event->ignore();
        return;
    }
    tracking_ = false;
    if (!dragging_) {
        return;
    }
    // More than 100 ms since the last move counts as a rest.
    if (event->timestamp() - lastMoveTime_ > 100) {
        velocity_ = QPointF();  // the finger rested before letting go
    }
    QPointF target = restingOffsetAfterDrag();
    // A bounce back from an overshoot also counts as decelerating.
    bool willDecelerate = target != contentOffset_;
    // Cleared before the delegate hears, so it sees isDragging false and a content-size change it
    // makes is clamped.
    dragging_ = false;
    if (delegate_ != nullptr) {
        delegate_->scrollViewDidEndDragging(*this, willDecelerate);
        // The delegate may have changed the insets the content rests in (a pull-to-refresh
        // header holding the list down while it loads).
        target = restingOffsetAfterDrag();
    }
    // When the content already rests in place, no slide runs and scrollViewDidEndDecelerating is
    // never sent.
    if (target != contentOffset_) {
        animateOffset(target, true);
    }
}

void ScrollView::wheelEvent(QWheelEvent* event) {
    if (event->modifiers() & Qt::ControlModifier) {
        // 120 angle units make a notch, and each notch multiplies the scale by 1.1. Zooming
        // happens even with scrolling disabled.
        double notches = event->angleDelta().y() / 120.0;
        setZoomScale(zoomScale_ * std::pow(1.1, notches), event->position());
        event->accept();
        return;
    }
    if (!scrollEnabled_) {
        event->ignore();
        return;
    }
    // A touchpad's pixel delta is used as given; a wheel notch scrolls 40 points.
    QPointF delta = !event->pixelDelta().isNull()
                        ? QPointF(event->pixelDelta())
                        : QPointF(event->angleDelta()) / 120.0 * kLineStep;
    if (!scrollsVertically() && delta.x() == 0) {
        delta = QPointF(delta.y(), 0);  // a vertical wheel scrolls a horizontal-only view
    }
    QPointF offset = contentOffset_ - delta;
    if (pagingEnabled_) {
        QSizeF page = bounds().size();
        auto step = [](double current, double moved, double length) {
            if (length <= 0 || moved == 0) {
                return current;
            }
            // One page per event, whatever the delta. For example, offset 820 with page 400 rounds
            // to page 2, and scrolling down gives page 3, offset 1200.
            double index = std::round(current / length) + (moved > 0 ? -1 : 1);
            return index * length;
        };
        offset = QPointF(step(contentOffset_.x(), delta.x(), page.width()),
                         step(contentOffset_.y(), delta.y(), page.height()));
    }
    QPointF target = clampedOffset(offset);
    // Accepted only when the content moves, so a wheel at an edge passes on to the parent.
    event->setAccepted(target != contentOffset_);
    setContentOffset(target);
}

void ScrollView::keyPressEvent(QKeyEvent* event) {
    // A page step keeps one line of overlap: 400 high gives 360, never less than 40. Paging steps
    // a full height.
    double page = std::max(kLineStep, bounds().height() - kLineStep);
    if (pagingEnabled_) {
        page = bounds().height();
    }
    QPointF offset = contentOffset_;
    switch (event->key()) {
        case Qt::Key_Up:
            offset.ry() -= kLineStep;
            break;
        case Qt::Key_Down:
            offset.ry() += kLineStep;
            break;
        case Qt::Key_Left:
            offset.rx() -= kLineStep;
            break;
        case Qt::Key_Right:
            offset.rx() += kLineStep;
            break;
        case Qt::Key_PageUp:
            offset.ry() -= page;
            break;
        case Qt::Key_PageDown:
            offset.ry() += page;
            break;
        case Qt::Key_Home:
            offset.setY(minimumContentOffset().y());
            break;
        case Qt::Key_End:
            offset.setY(maximumContentOffset().y());
            break;
        default:
            // Keys that do not scroll go to View whether or not scrolling is enabled.
            View::keyPressEvent(event);
            return;
    }
    // With scrolling disabled, the scrolling keys are ignored so they reach the parent.
    if (!scrollEnabled_) {
        event->ignore();
        return;
    }
    setContentOffset(offset);
}

void ScrollView::applyOffset(const QPointF& offset) {
    contentOffset_ = offset;
    // The content view covers any area exposed past the top or left. For example, a view 400 high,
    // content 100 and offset y -50 give 450.
    QSizeF size(std::max(contentSize_.width(), bounds().width() - std::min(offset.x(), 0.0)),
                std::max(contentSize_.height(), bounds().height() - std::min(offset.y(), 0.0)));
    contentView_->setFrame(QRectF(-offset, size));
    updateIndicators();
    contentOffsetDidChange();
    if (delegate_ != nullptr) {
        delegate_->scrollViewDidScroll(*this);
    }
}

QPointF ScrollView::clampedOffset(const QPointF& offset) const {
    QPointF low = minimumContentOffset();
    QPointF high = maximumContentOffset();
    return QPointF(clampAxis(offset.x(), low.x(), high.x()),
                   clampAxis(offset.y(), low.y(), high.y()));
}

QPointF ScrollView::rubberBandOffset(const QPointF& offset) const {
    QPointF low = minimumContentOffset();
    QPointF high = maximumContentOffset();
    return QPointF(rubberBand(offset.x(), low.x(), high.x()),
                   rubberBand(offset.y(), low.y(), high.y()));
}

QPointF ScrollView::restingOffsetAfterDrag() const {
    if (pagingEnabled_) {
        QSizeF page = bounds().size();
        auto settle = [](double current, double start, double velocity, double length) {
            if (length <= 0) {
                return current;
            }
            // The page the drag started on; moving more than half a page goes to the next page in
            // that direction.
            double startPage = std::round(start / length);
            double moved = current - start;
            auto towards = [](double value) { return value > 0 ? 1 : -1; };
            if (std::abs(moved) > length / 2) {
                return (startPage + towards(moved)) * length;
            }
            // A flick turns the page the way the finger went, even where the content could
            // not follow it (past the last page without bounces).
            if (std::abs(velocity) > 300) {
                return (startPage + towards(velocity)) * length;
            }
            return startPage * length;
        };
        return clampedOffset(
            QPointF(settle(contentOffset_.x(), pressOffset_.x(), velocity_.x(), page.width()),
                    settle(contentOffset_.y(), pressOffset_.y(), velocity_.y(), page.height())));
    }
    // The content coasts velocity times 0.35 s (1000 points per second gives 350 points), clamped;
    // the same clamp brings an overshoot back to its edge.
    return clampedOffset(contentOffset_ + velocity_ * kDecelerationTime);
}

void ScrollView::animateOffset(const QPointF& target, bool decelerating) {
    // Set before the instant path, so finishOffsetAnimation reports a deceleration even when
    // nothing animates.
    decelerating_ = decelerating;
    if (Animation::isInstant()) {
        applyOffset(target);
        finishOffsetAnimation();
        return;
    }
    offsetAnimation_->stop();
    // Each slide starts from the current offset and lasts 300 ms, easing out.
    offsetAnimation_->setStartValue(contentOffset_);
    offsetAnimation_->setEndValue(target);
    offsetAnimation_->setDuration(kSettleMilliseconds);
    offsetAnimation_->setEasingCurve(QEasingCurve::OutCubic);
    offsetAnimation_->start();
}

void ScrollView::finishOffsetAnimation() {
    bool wasDecelerating = decelerating_;
    bool wasProgram = animatingByProgram_;
    // Cleared before the delegate calls, so a slide that a callback starts keeps its own flags.
    decelerating_ = false;
    animatingByProgram_ = false;
    if (delegate_ == nullptr) {
        return;
    }
    if (wasDecelerating) {
        delegate_->scrollViewDidEndDecelerating(*this);
    }
    if (wasProgram) {
        delegate_->scrollViewDidEndScrollingAnimation(*this);
    }
}

bool ScrollView::scrollsHorizontally() const {
    return alwaysBounceHorizontal_ || maximumContentOffset().x() > minimumContentOffset().x();
}

bool ScrollView::scrollsVertically() const {
    // A view that scrolls along neither axis still counts as vertical, so a drag on it still moves
    // and bounces vertically.
    return alwaysBounceVertical_ || maximumContentOffset().y() > minimumContentOffset().y() ||
           !scrollsHorizontally();
}

void ScrollView::updateIndicators() {
    QSizeF size = bounds().size();
    QPointF low = minimumContentOffset();
    QPointF high = maximumContentOffset();
    // An indicator shows only on an axis whose content is larger than the view.
    bool vertical =
        showsVerticalIndicator_ && contentSize_.height() > size.height() && size.height() > 0;
    bool horizontal =
        showsHorizontalIndicator_ && contentSize_.width() > size.width() && size.width() > 0;
    if (vertical) {
        auto [y, length] = indicatorSpan(size.height(), contentSize_.height(), contentOffset_.y(),
                                         low.y(), high.y());
        verticalIndicator_->setFrame(
            QRectF(size.width() - kIndicatorThickness - 1, y, kIndicatorThickness, length));
        // Raised on each update so the indicators stay above the content view and any subview
        // added later.
        verticalIndicator_->raise();
    }
    if (horizontal) {
        auto [x, length] = indicatorSpan(size.width(), contentSize_.width(), contentOffset_.x(),
                                         low.x(), high.x());
        horizontalIndicator_->setFrame(
            QRectF(x, size.height() - kIndicatorThickness - 1, length, kIndicatorThickness));
        horizontalIndicator_->raise();
    }
    // The indicators show while the content moves and fade a moment after it rests.
    if (dragging_ || decelerating_ || animatingByProgram_) {
        verticalIndicator_->setHidden(!vertical);
        horizontalIndicator_->setHidden(!horizontal);
        // The indicators are placed on every change, but they only show, and the timer only
        // restarts, while something is moving.
        indicatorTimer_->start();
    }
}

}  // namespace uikit
