#pragma once

#include <QColor>
#include <QRectF>
#include <QWidget>

class QGraphicsOpacityEffect;

namespace uikit {

class GestureRecognizer;

// How a view's frame follows its superview's size (bits may be combined).
enum AutoresizingMask : unsigned {
    AutoresizingNone = 0,
    AutoresizingFlexibleLeftMargin = 1 << 0,
    AutoresizingFlexibleWidth = 1 << 1,
    AutoresizingFlexibleRightMargin = 1 << 2,
    AutoresizingFlexibleTopMargin = 1 << 3,
    AutoresizingFlexibleHeight = 1 << 4,
    AutoresizingFlexibleBottomMargin = 1 << 5,
};

// A rectangle on screen that draws itself and holds subviews. The frame is in points, in the
// superview's coordinates, and is the widget's geometry (1 point = 1 device-independent pixel).
// Subviews are child widgets and are owned by their superview.
class View : public QWidget {
    Q_OBJECT

  public:
    explicit View(const QRectF& frame = {}, View* superview = nullptr);
    ~View() override;

    QRectF frame() const;
    void setFrame(const QRectF& frame);
    // The view's own coordinate space: origin (0, 0), size of the frame.
    QRectF bounds() const;
    QPointF center() const;
    void setCenter(const QPointF& center);

    // Adds `view` on top of the other subviews (taking it from its old superview).
    void addSubview(View* view);
    void insertSubviewAtIndex(View* view, int index);
    void insertSubviewBelow(View* view, View* sibling);
    void insertSubviewAbove(View* view, View* sibling);
    void bringSubviewToFront(View* view);
    void sendSubviewToBack(View* view);
    // Takes the view out of its superview; the caller owns it afterwards.
    void removeFromSuperview();
    View* superview() const;
    // Subviews from back to front.
    QList<View*> subviews() const;

    int tag() const { return tag_; }
    void setTag(int tag) { tag_ = tag; }
    // This view when its tag matches, else the first match in its subtrees (depth first).
    View* viewWithTag(int tag);

    bool isHidden() const { return hidden_; }
    void setHidden(bool hidden);
    double alpha() const { return alpha_; }
    void setAlpha(double alpha);
    QColor backgroundColor() const { return backgroundColor_; }
    void setBackgroundColor(const QColor& color);
    bool clipsToBounds() const { return clipsToBounds_; }
    void setClipsToBounds(bool clips);
    // Corner radius of the background (and of the clip when clipsToBounds is set: the view's
    // own drawing and its subviews are cut to the rounded shape).
    double cornerRadius() const { return cornerRadius_; }
    void setCornerRadius(double radius);
    // An opaque view promises to cover every pixel of its bounds with opaque paint, so what
    // lies under it is not painted. A view whose background colour is opaque and square is
    // opaque by itself; a subclass that paints its whole bounds in drawRect may say so here.
    bool isOpaque() const { return opaque_; }
    void setOpaque(bool opaque);
    bool userInteractionEnabled() const { return userInteractionEnabled_; }
    void setUserInteractionEnabled(bool enabled);
    unsigned autoresizingMask() const { return autoresizingMask_; }
    void setAutoresizingMask(unsigned mask) { autoresizingMask_ = mask; }
    bool autoresizesSubviews() const { return autoresizesSubviews_; }
    void setAutoresizesSubviews(bool autoresizes) { autoresizesSubviews_ = autoresizes; }

    // Marks the view for redrawing (drawRect runs on the next paint).
    void setNeedsDisplay() { update(); }
    // Asks for layoutSubviews before the next paint.
    void setNeedsLayout();
    // Runs a pending layoutSubviews now.
    void layoutIfNeeded();

    // Converts a point or rectangle in this view's coordinates to those of `view` (null: the
    // window), and back.
    QPointF convertPointToView(const QPointF& point, const View* view) const;
    QPointF convertPointFromView(const QPointF& point, const View* view) const;
    QRectF convertRectToView(const QRectF& rect, const View* view) const;

    // The window's content view this view is shown in, or null.
    View* windowView() const;

    // The size the view would like inside `size` (its current size unless a subclass knows
    // better), and a resize to it that keeps the origin.
    virtual QSizeF sizeThatFits(const QSizeF& size) const;
    void sizeToFit();

    // Gesture recognisers watch the touches that reach this view; the view owns them.
    void addGestureRecognizer(GestureRecognizer* recognizer);
    // Detaches and deletes `recognizer`.
    void removeGestureRecognizer(GestureRecognizer* recognizer);
    QList<GestureRecognizer*> gestureRecognizers() const;

  protected:
    // Draws the view's content; `rect` is the area to redraw, in bounds coordinates. The
    // background colour is already filled.
    virtual void drawRect(QPainter& painter, const QRectF& rect);
    // Lays out subviews after the size changed; autoresizing masks are applied before.
    virtual void layoutSubviews() {}
    // The subview was added or removed.
    virtual void didAddSubview(View*) {}
    virtual void willRemoveSubview(View*) {}
    virtual void didMoveToSuperview() {}
    // A view somewhere under this one started or stopped covering its pixels with opaque
    // paint; handed on up by default.
    virtual void subviewOpaquePaintChanged(View& changed);

    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;

  protected:
    // Set by the window: a view without a superview that is shown on screen as a window.
    bool isWindowRoot_ = false;

  private:
    void applyAutoresizing(const QSizeF& oldSize, const QSizeF& newSize);
    // Cuts the widget (subviews included) to the rounded bounds when it clips with a radius.
    void updateRoundedClip();
    // Tells Qt whether the widget paints all its pixels: it then skips what lies under it.
    void updateOpaquePaint();

    QRectF frame_;
    int tag_ = 0;
    bool hidden_ = false;
    double alpha_ = 1.0;
    QColor backgroundColor_;
    bool clipsToBounds_ = false;
    double cornerRadius_ = 0;
    bool opaque_ = false;
    bool userInteractionEnabled_ = true;
    unsigned autoresizingMask_ = AutoresizingNone;
    bool autoresizesSubviews_ = true;
    bool needsLayout_ = false;
    QGraphicsOpacityEffect* opacity_ = nullptr;
};

}  // namespace uikit
