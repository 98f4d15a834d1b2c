/*
 * Base for gesture recognisers. It installs itself as an event filter on its view and turns
 * left-button mouse events into `touchBegan`, `touchMoved` and `touchEnded` for subclasses, which
 * report progress through `setState`. `setState` asks `shouldBegin`, marks a failure for the rest
 * of the touch, and takes the touch over when a gesture starts. It then calls the actions on a
 * copy of the list and returns to Possible after an end state. Once the touch is taken, the filter
 * consumes the remaining moves and the release, and a Control view is told to cancel its tracking.
 */
#include "platform/uikit/GestureRecognizer.h"

#include "platform/uikit/Control.h"
#include "platform/uikit/View.h"

#include <QMouseEvent>

namespace uikit {

GestureRecognizer::GestureRecognizer(Action action) {
    if (action) {
        // A registration without a target has `hasTarget` false, so its action is always called.
        addTarget(nullptr, std::move(action));
    }
}

GestureRecognizer::~GestureRecognizer() = default;

void GestureRecognizer::addTarget(QObject* target, Action action) {
    if (action) {
        // `hasTarget` lets `setState` tell a target that was never given apart from one that has
        // since been destroyed, whose QPointer reads null.
        actions_.push_back(Registration{target, target != nullptr, std::move(action)});
    }
}

void GestureRecognizer::removeTarget(QObject* target) {
    // A null target removes every registration.
    std::erase_if(actions_, [target](const Registration& registration) {
        return target == nullptr || registration.target == target;
    });
}

View* GestureRecognizer::view() const {
    return view_;
}

void GestureRecognizer::setEnabled(bool enabled) {
    enabled_ = enabled;
    // Disabling during a gesture cancels it through `setState`, which also resets. Otherwise the
    // touch flags are cleared here.
    if (!enabled &&
        (state_ == GestureRecognizerState::Began || state_ == GestureRecognizerState::Changed)) {
        setState(GestureRecognizerState::Cancelled);
    } else if (!enabled) {
        touching_ = false;
        touchTaken_ = false;
        reset();
    }
}

void GestureRecognizer::setShouldBegin(std::function<bool(GestureRecognizer*)> shouldBegin) {
    shouldBegin_ = std::move(shouldBegin);
}

QPointF GestureRecognizer::locationInView(const View* view) const {
    if (view_ == nullptr) {
        return location_;
    }
    // `location_` holds mouse positions from events on `view_`, so it is converted from that view.
    return view_->convertPointToView(location_, view);
}

void GestureRecognizer::attachTo(View* view) {
    // The filter moves with the view, so only one view is watched.
    if (view_ != nullptr) {
        view_->removeEventFilter(this);
    }
    view_ = view;
    if (view != nullptr) {
        view->installEventFilter(this);
    }
}

double GestureRecognizer::touchDuration() const {
    // Returns 0 before the first touch.
    return touchClock_.isValid() ? touchClock_.elapsed() / 1000.0 : 0;
}

void GestureRecognizer::setState(GestureRecognizerState state) {
    // Ended straight from Possible is a discrete gesture recognised in one step, so it counts as a
    // start, as Began does.
    bool starting =
        state == GestureRecognizerState::Began ||
        (state == GestureRecognizerState::Ended && state_ == GestureRecognizerState::Possible);
    if (starting && shouldBegin_ && !shouldBegin_(this)) {
        state = GestureRecognizerState::Failed;
    }
    // While set, `touchMoved` and `touchEnded` are skipped until the button is released.
    if (state == GestureRecognizerState::Failed && touching_) {
        failedForTouch_ = true;
    }
    state_ = state;
    if (state == GestureRecognizerState::Began ||
        (state == GestureRecognizerState::Ended && starting)) {
        // The touch is taken only when a gesture starts, not on Changed.
        takeOverTouch();
    }
    if (state != GestureRecognizerState::Possible && state != GestureRecognizerState::Failed) {
        // Actions run on a copy because they may add or remove targets. `self` turns null if an
        // action deletes the recogniser, and the loop then returns before touching members.
        QPointer<GestureRecognizer> self = this;
        std::vector<Registration> snapshot = actions_;
        for (const Registration& registration : snapshot) {
            // Skips registrations whose target has been destroyed.
            if (!registration.hasTarget || registration.target != nullptr) {
                registration.action(this);
            }
            if (self == nullptr) {
                return;
            }
        }
    }
    if (state == GestureRecognizerState::Ended || state == GestureRecognizerState::Cancelled ||
        state == GestureRecognizerState::Failed) {
        // Listeners see the end state first; the recogniser then returns to Possible.
        state_ = GestureRecognizerState::Possible;
        reset();
    }
}

void GestureRecognizer::takeOverTouch() {
    if (!cancelsTouches_ || !touching_) {
        return;
    }
    touchTaken_ = true;
    // Only a Control view is told to cancel its tracking.
    if (auto* control = qobject_cast<Control*>(view_.data())) {
        control->cancelTouch();
    }
}

bool GestureRecognizer::eventFilter(QObject* watched, QEvent* event) {
    if (watched != view_ || !enabled_) {
        return false;
    }
    switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::MouseButtonRelease:
            return mouseEvent(static_cast<QMouseEvent*>(event));
        default:
            return otherEvent(event);
    }
}

bool GestureRecognizer::mouseEvent(QMouseEvent* event) {
    QPointF point = event->position();
    switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
            // A double click arrives as press, release, double-click, release.
            if (event->button() != Qt::LeftButton || touching_) {
                return false;
            }
            touching_ = true;
            touchTaken_ = false;
            failedForTouch_ = false;
            touchClock_.start();
            location_ = point;
            touchBegan(point);
            // A press is never consumed, so the view still receives it.
            return false;
        case QEvent::MouseMove:
            if (!touching_) {
                return false;
            }
            location_ = point;
            if (!failedForTouch_) {
                touchMoved(point);
            }
            // Moves are consumed only after a gesture has taken the touch.
            return touchTaken_;
        case QEvent::MouseButtonRelease: {
            if (event->button() != Qt::LeftButton || !touching_) {
                return false;
            }
            location_ = point;
            if (!failedForTouch_) {
                touchEnded(point);
            }
            // The release is consumed when the touch was taken, and the flags are cleared for the
            // next touch.
            bool taken = touchTaken_;
            touching_ = false;
            touchTaken_ = false;
            return taken;
        }
        default:
            return false;
    }
}

}  // namespace uikit
