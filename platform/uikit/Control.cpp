/*
 * Turns left-button presses, drags and releases into control events and keeps the highlighted,
 * selected and enabled flags. A press starts following the touch. Moves report drag events
 * measured against the bounds enlarged by kTouchMargin. A release or a cancel clears tracking,
 * inside and highlighted before sending its event. Every flag change passes through changeState,
 * which calls stateDidChange only on a real change, so subclasses refresh their look from state().
 */
#include "platform/uikit/Control.h"

#include <QMouseEvent>

namespace uikit {

namespace {

// How far outside its bounds a touch still counts as inside a control.
constexpr double kTouchMargin = 70;

}  // namespace

Control::Control(const QRectF& frame, View* superview) : View(frame, superview) {}

// A registration with no events or no action is dropped. hasTarget records that a target was
// given, so a target later destroyed, whose QPointer turns null, can be told apart from a
// registration that never had one.
void Control::addTarget(QObject* target, unsigned events, Action action) {
    if (events == 0 || !action) {
        return;
    }
    actions_.push_back(Registration{target, target != nullptr, events, std::move(action)});
}

// A null target clears the bits from every registration, including those with targets. A
// registration left with no events is erased.
void Control::removeTarget(QObject* target, unsigned events) {
    for (Registration& registration : actions_) {
        if (target == nullptr || registration.target == target) {
            registration.events &= ~events;
        }
    }
    std::erase_if(actions_,
                  [](const Registration& registration) { return registration.events == 0; });
}

unsigned Control::allControlEvents() const {
    unsigned events = 0;
    for (const Registration& registration : actions_) {
        // A registration whose target has been destroyed adds no events.
        if (!registration.hasTarget || registration.target != nullptr) {
            events |= registration.events;
        }
    }
    return events;
}

void Control::sendActionsForControlEvents(unsigned events) {
    // An action may add or remove actions, or delete the control: work on a copy, and stop
    // when the control is gone.
    std::vector<Registration> snapshot = actions_;
    QPointer<Control> self = this;
    // An action removed during this loop still runs for this send, because it is still in the
    // snapshot.
    for (const Registration& registration : snapshot) {
        if ((registration.events & events) == 0) {
            continue;
        }
        if (registration.hasTarget && registration.target == nullptr) {
            continue;
        }
        registration.action(this);
        if (self == nullptr) {
            return;
        }
    }
}

// Disabling mid-touch cancels the touch first. The control then changes state twice: once for
// losing the highlight, once for being disabled.
void Control::setEnabled(bool enabled) {
    if (!enabled && tracking_) {
        cancelTracking();
    }
    changeState(enabled_, enabled);
}

void Control::setSelected(bool selected) {
    changeState(selected_, selected);
}

void Control::setHighlighted(bool highlighted) {
    changeState(highlighted_, highlighted);
}

// The flags combine as bits: highlighted and selected give 1|4 = 5.
unsigned Control::state() const {
    unsigned bits = ControlStateNormal;
    if (highlighted_) {
        bits |= ControlStateHighlighted;
    }
    if (!enabled_) {
        bits |= ControlStateDisabled;
    }
    if (selected_) {
        bits |= ControlStateSelected;
    }
    return bits;
}

void Control::setContentHorizontalAlignment(ContentHorizontalAlignment alignment) {
    horizontal_ = alignment;
    setNeedsLayout();
}

void Control::setContentVerticalAlignment(ContentVerticalAlignment alignment) {
    vertical_ = alignment;
    setNeedsLayout();
}

bool Control::beginTracking(const QPointF&) {
    return true;
}

bool Control::continueTracking(const QPointF&) {
    return true;
}

void Control::endTracking(const QPointF&) {}

void Control::cancelTracking() {
    tracking_ = false;
    touchInside_ = false;
    setHighlighted(false);
}

// With bounds 0 to 100 wide, the test covers -70 to 170, so x 150 still counts as inside.
bool Control::pointCountsAsInside(const QPointF& point) const {
    return bounds()
        .adjusted(-kTouchMargin, -kTouchMargin, kTouchMargin, kTouchMargin)
        .contains(point);
}

// Ignored presses, from other buttons or on a disabled control, go on to the parent widget. The
// control is highlighted and counted as inside even when beginTracking declines to track.
void Control::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !enabled_) {
        event->ignore();
        return;
    }
    event->accept();
    tracking_ = beginTracking(event->position());
    touchInside_ = true;
    setHighlighted(true);
    sendActionsForControlEvents(ControlEventTouchDown);
}

void Control::mouseMoveEvent(QMouseEvent* event) {
    // A highlighted control keeps reporting drags even when beginTracking or continueTracking
    // returned false.
    if (!tracking_ && !highlighted_) {
        event->ignore();
        return;
    }
    event->accept();
    QPointF point = event->position();
    bool inside = pointCountsAsInside(point);
    bool wasInside = touchInside_;
    touchInside_ = inside;
    setHighlighted(inside);
    if (tracking_) {
        tracking_ = continueTracking(point);
    }
    // The first move outside sends DragOutside with DragExit. Later moves outside send DragOutside
    // only.
    unsigned events = inside ? ControlEventTouchDragInside : ControlEventTouchDragOutside;
    if (inside != wasInside) {
        events |= inside ? ControlEventTouchDragEnter : ControlEventTouchDragExit;
    }
    sendActionsForControlEvents(events);
}

void Control::mouseReleaseEvent(QMouseEvent* event) {
    // A release that ends no touch is ignored. Enabled is not checked here, so a touch begun
    // before disabling can still end.
    if (event->button() != Qt::LeftButton || (!touchInside_ && !tracking_ && !highlighted_)) {
        event->ignore();
        return;
    }
    event->accept();
    QPointF point = event->position();
    bool inside = pointCountsAsInside(point);
    if (tracking_) {
        endTracking(point);
    }
    // The state is cleared before actions run, so an action sees the control no longer highlighted
    // or tracking.
    tracking_ = false;
    touchInside_ = false;
    setHighlighted(false);
    sendActionsForControlEvents(inside ? ControlEventTouchUpInside : ControlEventTouchUpOutside);
}

// Qt delivers a double click in place of the second press. That press sends TouchDown, and only an
// accepted press adds TouchDownRepeat.
void Control::mouseDoubleClickEvent(QMouseEvent* event) {
    // The second press of a double click: a press that repeats.
    mousePressEvent(event);
    if (event->isAccepted()) {
        sendActionsForControlEvents(ControlEventTouchDownRepeat);
    }
}

// TouchCancel is sent only when a touch was in progress, so calling this on an idle control does
// nothing.
void Control::cancelTouch() {
    if (tracking_ || touchInside_ || highlighted_) {
        cancelTracking();
        sendActionsForControlEvents(ControlEventTouchCancel);
    }
}

// A hidden control cannot receive the release, so its touch is cancelled to keep it from staying
// highlighted.
void Control::hideEvent(QHideEvent* event) {
    cancelTouch();
    View::hideEvent(event);
}

// Setting a flag to the value it already has causes no stateDidChange and no repaint.
void Control::changeState(bool& flag, bool value) {
    if (flag == value) {
        return;
    }
    flag = value;
    stateDidChange();
    update();
}

}  // namespace uikit
