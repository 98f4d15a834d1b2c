/*
 * Tracks the touch's origin, current point and velocity. The gesture stays Possible until the
 * finger is 10 units from where it began, then goes Began, Changed on each later move and Ended on
 * release; a release while still Possible resets it without recognizing. Translation is current
 * minus origin, and setTranslation moves the origin to match.
 */
#include "platform/uikit/PanGestureRecognizer.h"

#include <QLineF>

namespace uikit {

namespace {

constexpr double kStartDistance = 10;

}  // namespace

PanGestureRecognizer::PanGestureRecognizer(Action action) : GestureRecognizer(std::move(action)) {}

QPointF PanGestureRecognizer::translationInView(const View*) const {
    return current_ - origin_;
}

void PanGestureRecognizer::setTranslation(const QPointF& translation, const View*) {
    origin_ = current_ - translation;
}

QPointF PanGestureRecognizer::velocityInView(const View*) const {
    return velocity_;
}

void PanGestureRecognizer::touchBegan(const QPointF& point) {
    origin_ = point;
    current_ = point;
    velocity_ = QPointF();
    lastTime_ = 0;
}

void PanGestureRecognizer::touchMoved(const QPointF& point) {
    track(point);
    if (state() == GestureRecognizerState::Possible) {
        // Example: a move of (6, 8) from the origin is 10 long and starts the gesture.
        if (QLineF(origin_, point).length() >= kStartDistance) {
            setState(GestureRecognizerState::Began);
        }
        return;
    }
    setState(GestureRecognizerState::Changed);
}

void PanGestureRecognizer::touchEnded(const QPointF& point) {
    if (state() == GestureRecognizerState::Possible) {
        reset();
        return;
    }
    // A release at the last tracked point is not tracked again, which would turn the velocity to
    // zero.
    if (point != current_) {
        track(point);
    }
    setState(GestureRecognizerState::Ended);
}

void PanGestureRecognizer::reset() {
    velocity_ = QPointF();
}

void PanGestureRecognizer::track(const QPointF& point) {
    double now = touchDuration();
    double elapsed = now - lastTime_;
    // An interval of 0.001 touchDuration units or less keeps the previous velocity rather than
    // dividing by it; example: 5 units moved over 0.01 gives 500.
    if (elapsed > 0.001) {
        velocity_ = (point - current_) / elapsed;
    }
    lastTime_ = now;
    current_ = point;
}

}  // namespace uikit
