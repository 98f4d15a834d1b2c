#pragma once

#include "platform/uikit/View.h"

#include <QMarginsF>
#include <QPointF>
#include <QSizeF>

class QVariantAnimation;
class QTimer;

namespace uikit {

class ScrollViewDelegate;

// A view whose content is larger than itself and moves under it. The scrolling subviews live in
// contentView(), in content coordinates; contentOffset is the content point shown at the view's
// top left corner. The user scrolls with a drag (bouncing at the edges, paging when asked), the
// wheel, and the arrow, page, Home and End keys; Ctrl with the wheel zooms.
class ScrollView : public View {
    Q_OBJECT

  public:
    explicit ScrollView(const QRectF& frame = {}, View* superview = nullptr);
    ~ScrollView() override;

    // The view that holds the content; its subviews are placed in content coordinates.
    View* contentView() const { return contentView_; }

    QPointF contentOffset() const { return contentOffset_; }
    // Moves the content (clamped to the scrollable range); animated: a short slide that ends
    // with scrollViewDidEndScrollingAnimation.
    void setContentOffset(const QPointF& offset, bool animated = false);
    QSizeF contentSize() const { return contentSize_; }
    void setContentSize(const QSizeF& size);
    // Extra room around the content that the offset may scroll into.
    QMarginsF contentInset() const { return contentInset_; }
    void setContentInset(const QMarginsF& inset);
    // The smallest and largest offsets the content rests at.
    QPointF minimumContentOffset() const;
    QPointF maximumContentOffset() const;
    // Scrolls the least needed so that `rect` (content coordinates) is shown.
    void scrollRectToVisible(const QRectF& rect, bool animated);

    bool isScrollEnabled() const { return scrollEnabled_; }
    void setScrollEnabled(bool enabled) { scrollEnabled_ = enabled; }
    // A drag past an edge follows the finger at half speed and springs back on release.
    bool bounces() const { return bounces_; }
    void setBounces(bool bounces) { bounces_ = bounces; }
    void setAlwaysBounceVertical(bool always) { alwaysBounceVertical_ = always; }
    void setAlwaysBounceHorizontal(bool always) { alwaysBounceHorizontal_ = always; }
    // A released drag settles on a multiple of the view's size.
    bool isPagingEnabled() const { return pagingEnabled_; }
    void setPagingEnabled(bool paging) { pagingEnabled_ = paging; }
    void setShowsVerticalScrollIndicator(bool shows) { showsVerticalIndicator_ = shows; }
    void setShowsHorizontalScrollIndicator(bool shows) { showsHorizontalIndicator_ = shows; }

    // Zooming scales the delegate's viewForZoomingInScrollView between the two scales.
    double zoomScale() const { return zoomScale_; }
    // Sets the scale (clamped), keeping the content point at `anchor` (view coordinates; the
    // centre when omitted) where it is.
    void setZoomScale(double scale, bool animated = false);
    void setZoomScale(double scale, const QPointF& anchor);
    // Zooms so that `rect` (in the zooming view's coordinates at scale 1) fills the view as far
    // as the scale limits allow, centred on it.
    void zoomToRect(const QRectF& rect, bool animated);
    double minimumZoomScale() const { return minimumZoomScale_; }
    void setMinimumZoomScale(double scale) { minimumZoomScale_ = scale; }
    double maximumZoomScale() const { return maximumZoomScale_; }
    void setMaximumZoomScale(double scale) { maximumZoomScale_ = scale; }

    // True while the user drags the content / while it settles after a drag.
    bool isDragging() const { return dragging_; }
    bool isDecelerating() const { return decelerating_; }

    ScrollViewDelegate* delegate() const { return delegate_; }
    void setDelegate(ScrollViewDelegate* delegate) { delegate_ = delegate; }

  protected:
    // Called after every change of the offset or of the view's size, before the delegate hears.
    virtual void contentOffsetDidChange() {}
    void layoutSubviews() override;

    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

    // For subclasses handling touches themselves: whether the press became a drag.
    bool pressTurnedIntoDrag() const { return dragging_; }
    // Stops following the current press (a subclass took it over, e.g. for a swipe).
    void cancelTracking() { tracking_ = false; }

  private:
    void applyOffset(const QPointF& offset);
    QPointF clampedOffset(const QPointF& offset) const;
    QPointF rubberBandOffset(const QPointF& offset) const;
    QPointF restingOffsetAfterDrag() const;
    void animateOffset(const QPointF& target, bool decelerating);
    void finishOffsetAnimation();
    bool scrollsHorizontally() const;
    bool scrollsVertically() const;
    void updateIndicators();

    View* contentView_ = nullptr;
    View* verticalIndicator_ = nullptr;
    View* horizontalIndicator_ = nullptr;
    QTimer* indicatorTimer_ = nullptr;
    QPointF contentOffset_;
    QSizeF contentSize_;
    QMarginsF contentInset_;
    bool scrollEnabled_ = true;
    bool bounces_ = true;
    bool alwaysBounceVertical_ = false;
    bool alwaysBounceHorizontal_ = false;
    bool pagingEnabled_ = false;
    bool showsVerticalIndicator_ = true;
    bool showsHorizontalIndicator_ = true;
    double zoomScale_ = 1.0;
    double minimumZoomScale_ = 1.0;
    double maximumZoomScale_ = 1.0;
    QSizeF unzoomedSize_;
    ScrollViewDelegate* delegate_ = nullptr;

    bool tracking_ = false;
    bool dragging_ = false;
    bool decelerating_ = false;
    bool animatingByProgram_ = false;
    QPointF pressPosition_;
    QPointF pressOffset_;
    QPointF velocity_;  // points per second, of the offset
    QPointF lastMovePosition_;
    quint64 lastMoveTime_ = 0;  // the event timestamp of the last move, in milliseconds
    QVariantAnimation* offsetAnimation_ = nullptr;
};

}  // namespace uikit
