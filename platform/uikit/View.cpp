#include "platform/uikit/View.h"

#include "platform/uikit/Animation.h"
#include "platform/uikit/GestureRecognizer.h"
#include "platform/uikit/Window.h"

#include <QApplication>
#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>
#include <QResizeEvent>

#include <algorithm>
#include <cmath>
#include <typeinfo>

namespace uikit {

namespace {

QRect toPixels(const QRectF& frame) {
    return QRect(static_cast<int>(std::lround(frame.x())), static_cast<int>(std::lround(frame.y())),
                 static_cast<int>(std::lround(frame.width())),
                 static_cast<int>(std::lround(frame.height())));
}

// One axis of the autoresizing rule: the old margin/size/margin split of the superview's
// extent, with the flexible parts sharing the change in proportion to their old lengths.
void resizeAxis(double& origin, double& length, double oldExtent, double newExtent,
                bool flexibleLead, bool flexibleLength, bool flexibleTrail) {
    double delta = newExtent - oldExtent;
    if (delta == 0) {
        return;
    }
    double lead = origin;
    double trail = oldExtent - origin - length;
    double flexibleTotal =
        (flexibleLead ? lead : 0) + (flexibleLength ? length : 0) + (flexibleTrail ? trail : 0);
    int flexibleCount = int(flexibleLead) + int(flexibleLength) + int(flexibleTrail);
    if (flexibleCount == 0) {
        return;
    }
    auto share = [&](bool flexible, double part) {
        if (!flexible) {
            return 0.0;
        }
        return flexibleTotal > 0 ? delta * part / flexibleTotal : delta / flexibleCount;
    };
    origin += share(flexibleLead, lead);
    length += share(flexibleLength, length);
}

}  // namespace

View::View(const QRectF& frame, View* superview) : QWidget(superview) {
    setAttribute(Qt::WA_NoSystemBackground);
    setFrame(frame);
    if (superview != nullptr) {
        QWidget::setVisible(true);
        superview->didAddSubview(this);
    }
}

View::~View() {
    // Qt still sends this view events while the widgets inside it go (the pointer moves onto it
    // when the subview under it is deleted), when it is no longer a View: its recognisers let go
    // of it now.
    for (GestureRecognizer* recognizer : gestureRecognizers()) {
        recognizer->attachTo(nullptr);
    }
    // A focused widget in this view loses its focus here, while this view and everything in it
    // is still whole: QWidget would clear it only once the views around it are half destroyed,
    // and whoever hears of that change (the keyboard going away) would find them so.
    for (QWidget* inside = QApplication::focusWidget(); inside != nullptr;
         inside = inside->parentWidget()) {
        if (inside == this) {
            QApplication::focusWidget()->clearFocus();
            break;
        }
    }
}

QRectF View::frame() const {
    return frame_;
}

void View::setFrame(const QRectF& frame) {
    if (Animation::isRecording() && frame != frame_) {
        Animation::noteFrameChange(this, frame_);
    }
    QSizeF oldSize = frame_.size();
    frame_ = frame;
    QRect pixels = toPixels(frame);
    if (geometry() != pixels) {
        setGeometry(pixels);
    }
    if (oldSize != frame.size()) {
        applyAutoresizing(oldSize, frame.size());
        updateRoundedClip();
        updateOpaquePaint();
        setNeedsLayout();
    }
}

QRectF View::bounds() const {
    return QRectF(QPointF(0, 0), frame_.size());
}

QPointF View::center() const {
    return frame_.center();
}

void View::setCenter(const QPointF& center) {
    QRectF moved = frame_;
    moved.moveCenter(center);
    setFrame(moved);
}

void View::addSubview(View* view) {
    insertSubviewAtIndex(view, int(subviews().size()));
}

void View::insertSubviewAtIndex(View* view, int index) {
    if (view == nullptr || view == this) {
        return;
    }
    if (view->superview() != nullptr) {
        view->removeFromSuperview();
    }
    QList<View*> siblings = subviews();
    view->setParent(this);
    if (index < siblings.size()) {
        view->stackUnder(siblings.at(std::max(index, 0)));
    } else {
        view->raise();
    }
    view->QWidget::setVisible(!view->hidden_);
    didAddSubview(view);
    view->didMoveToSuperview();
}

void View::insertSubviewBelow(View* view, View* sibling) {
    int index = int(subviews().indexOf(sibling));
    insertSubviewAtIndex(view, index < 0 ? int(subviews().size()) : index);
}

void View::insertSubviewAbove(View* view, View* sibling) {
    int index = int(subviews().indexOf(sibling));
    insertSubviewAtIndex(view, index < 0 ? int(subviews().size()) : index + 1);
}

void View::bringSubviewToFront(View* view) {
    if (view != nullptr && view->superview() == this) {
        view->raise();
    }
}

void View::sendSubviewToBack(View* view) {
    if (view != nullptr && view->superview() == this) {
        view->lower();
    }
}

void View::removeFromSuperview() {
    View* parent = superview();
    if (parent == nullptr) {
        return;
    }
    parent->willRemoveSubview(this);
    setParent(nullptr);  // hides the widget; hidden_ keeps the view's own flag
    didMoveToSuperview();
}

View* View::superview() const {
    return qobject_cast<View*>(parentWidget());
}

QList<View*> View::subviews() const {
    // children() is in stacking order, back to front.
    QList<View*> views;
    for (QObject* child : children()) {
        if (auto* view = qobject_cast<View*>(child)) {
            views.append(view);
        }
    }
    return views;
}

View* View::viewWithTag(int tag) {
    if (tag_ == tag) {
        return this;
    }
    for (View* child : subviews()) {
        if (View* found = child->viewWithTag(tag)) {
            return found;
        }
    }
    return nullptr;
}

void View::setHidden(bool hidden) {
    hidden_ = hidden;
    // A view without a superview is not a window of its own: it only remembers the flag.
    if (parentWidget() != nullptr || isWindowRoot_) {
        QWidget::setVisible(!hidden);
    }
}

void View::setAlpha(double alpha) {
    alpha = std::clamp(alpha, 0.0, 1.0);
    if (Animation::isRecording()) {
        if (alpha != alpha_) {
            Animation::noteAlphaChange(this, alpha_);
        }
    } else {
        Animation::noteAlphaSet(this);
    }
    alpha_ = alpha;
    if (alpha_ >= 1.0) {
        if (opacity_ != nullptr) {
            setGraphicsEffect(nullptr);  // deletes the effect
            opacity_ = nullptr;
        }
    } else {
        if (opacity_ == nullptr) {
            opacity_ = new QGraphicsOpacityEffect(this);
            setGraphicsEffect(opacity_);
        }
        opacity_->setOpacity(alpha_);
    }
    updateOpaquePaint();
    // A fully transparent view neither draws nor takes touches, as on the phone.
    setAttribute(Qt::WA_TransparentForMouseEvents, !userInteractionEnabled_ || alpha_ < 0.01);
}

void View::setBackgroundColor(const QColor& color) {
    backgroundColor_ = color;
    updateOpaquePaint();
    update();
}

void View::setOpaque(bool opaque) {
    opaque_ = opaque;
    updateOpaquePaint();
}

void View::updateOpaquePaint() {
    const bool filled = backgroundColor_.isValid() && backgroundColor_.alpha() == 255;
    // The fill covers the frame's size; a size rounded up to whole pixels leaves the last
    // column or row partly covered, so what lies under it still shows there.
    const QSize pixels = toPixels(frame_).size();
    const bool covers = frame_.width() >= pixels.width() && frame_.height() >= pixels.height();
    // A window has nothing under it to spare, and stays as it is grabbed: a picture of it
    // keeps its alpha channel, in which text is blended as it always was.
    const bool opaque =
        (opaque_ || filled) && cornerRadius_ <= 0 && alpha_ >= 1.0 && covers && !isWindow();
    if (testAttribute(Qt::WA_OpaquePaintEvent) != opaque) {
        setAttribute(Qt::WA_OpaquePaintEvent, opaque);
        if (View* above = superview()) {
            above->subviewOpaquePaintChanged(*this);
        }
    }
}

void View::subviewOpaquePaintChanged(View& changed) {
    if (View* above = superview()) {
        above->subviewOpaquePaintChanged(changed);
    }
}

void View::setClipsToBounds(bool clips) {
    clipsToBounds_ = clips;
    updateRoundedClip();
    update();
}

void View::setCornerRadius(double radius) {
    cornerRadius_ = radius;
    updateRoundedClip();
    updateOpaquePaint();
    update();
}

void View::updateRoundedClip() {
    if (clipsToBounds_ && cornerRadius_ > 0 && !bounds().isEmpty()) {
        QPainterPath shape;
        shape.addRoundedRect(bounds(), cornerRadius_, cornerRadius_);
        setMask(QRegion(shape.toFillPolygon().toPolygon()));
    } else if (!mask().isEmpty()) {
        clearMask();
    }
}

void View::setUserInteractionEnabled(bool enabled) {
    userInteractionEnabled_ = enabled;
    setAttribute(Qt::WA_TransparentForMouseEvents, !enabled || alpha_ < 0.01);
}

void View::setNeedsLayout() {
    if (!needsLayout_) {
        needsLayout_ = true;
        update();
    }
}

void View::layoutIfNeeded() {
    if (needsLayout_) {
        needsLayout_ = false;
        layoutSubviews();
    }
    for (View* child : subviews()) {
        child->layoutIfNeeded();
    }
}

QPointF View::convertPointToView(const QPointF& point, const View* view) const {
    QPointF global = mapToGlobal(point);
    return view != nullptr ? view->mapFromGlobal(global) : global;
}

QPointF View::convertPointFromView(const QPointF& point, const View* view) const {
    QPointF global = view != nullptr ? view->mapToGlobal(point) : point;
    return mapFromGlobal(global);
}

QRectF View::convertRectToView(const QRectF& rect, const View* view) const {
    return QRectF(convertPointToView(rect.topLeft(), view), rect.size());
}

View* View::windowView() const {
    QWidget* top = window();
    return qobject_cast<View*>(top);
}

QSizeF View::sizeThatFits(const QSizeF&) const {
    return frame_.size();
}

void View::sizeToFit() {
    setFrame(QRectF(frame_.topLeft(), sizeThatFits(frame_.size())));
}

void View::addGestureRecognizer(GestureRecognizer* recognizer) {
    if (recognizer == nullptr || recognizer->view() == this) {
        return;
    }
    recognizer->setParent(this);
    recognizer->attachTo(this);
}

void View::removeGestureRecognizer(GestureRecognizer* recognizer) {
    if (recognizer != nullptr && recognizer->view() == this) {
        recognizer->attachTo(nullptr);
        delete recognizer;
    }
}

QList<GestureRecognizer*> View::gestureRecognizers() const {
    return findChildren<GestureRecognizer*>(Qt::FindDirectChildrenOnly);
}

void View::drawRect(QPainter&, const QRectF&) {}

void View::paintEvent(QPaintEvent* event) {
    if (Window::awaitsFirstPaint()) {
        if (auto* shownIn = qobject_cast<Window*>(window())) {
            shownIn->viewPainted();
        }
    }
    if (needsLayout_) {
        layoutIfNeeded();
    }
    const bool filled = backgroundColor_.isValid() && backgroundColor_.alpha() > 0;
    // A plain view without a background draws nothing: no painter is needed for it.
    if (!filled && typeid(*this) == typeid(View)) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (cornerRadius_ > 0) {
        QPainterPath shape;
        shape.addRoundedRect(bounds(), cornerRadius_, cornerRadius_);
        if (filled) {
            painter.fillPath(shape, backgroundColor_);
        }
        if (clipsToBounds_) {
            painter.setClipPath(shape);
        }
    } else {
        // A plain rectangle needs no path: most views are one, and they are painted often.
        if (filled) {
            painter.fillRect(bounds(), backgroundColor_);
        }
        if (clipsToBounds_) {
            painter.setClipRect(bounds());
        }
    }
    drawRect(painter, QRectF(event->rect()));
}

void View::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // A resize made by Qt (a window resized by the user) also moves the frame.
    if (toPixels(frame_).size() != event->size()) {
        QSizeF oldSize = frame_.size();
        frame_.setSize(event->size());
        applyAutoresizing(oldSize, frame_.size());
        updateRoundedClip();
        updateOpaquePaint();
        setNeedsLayout();
    }
    layoutIfNeeded();
}

bool View::event(QEvent* event) {
    if (event->type() == QEvent::ParentChange) {
        updateOpaquePaint();
    }
    if (event->type() == QEvent::Move && !isWindow()) {
        QPoint moved = pos();
        if (toPixels(frame_).topLeft() != moved) {
            frame_.moveTopLeft(moved);
        }
    }
    return QWidget::event(event);
}

void View::applyAutoresizing(const QSizeF& oldSize, const QSizeF& newSize) {
    if (!autoresizesSubviews_ || oldSize.isEmpty()) {
        return;
    }
    for (View* child : subviews()) {
        unsigned mask = child->autoresizingMask();
        if (mask == AutoresizingNone) {
            continue;
        }
        QRectF frame = child->frame();
        double x = frame.x(), width = frame.width(), y = frame.y(), height = frame.height();
        resizeAxis(x, width, oldSize.width(), newSize.width(),
                   mask & AutoresizingFlexibleLeftMargin, mask & AutoresizingFlexibleWidth,
                   mask & AutoresizingFlexibleRightMargin);
        resizeAxis(y, height, oldSize.height(), newSize.height(),
                   mask & AutoresizingFlexibleTopMargin, mask & AutoresizingFlexibleHeight,
                   mask & AutoresizingFlexibleBottomMargin);
        child->setFrame(QRectF(x, y, width, height));
    }
}

}  // namespace uikit
