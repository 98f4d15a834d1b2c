/*
 * Turns touch callbacks and a single-shot timer into a long press. touchBegan records the start
 * point and arms the timer; timeUp moves a touch still held and still Possible to Began. Later
 * moves report Changed, and release reports Ended, or just resets when the press never began.
 */
#include "platform/uikit/LongPressGestureRecognizer.h"

#include <QLineF>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace uikit {

LongPressGestureRecognizer::LongPressGestureRecognizer(Action action)
    : GestureRecognizer(std::move(action)), timer_(new QTimer(this)) {
    timer_->setSingleShot(true);
    connect(timer_, &QTimer::timeout, this, &LongPressGestureRecognizer::timeUp);
}

void LongPressGestureRecognizer::setMinimumPressDuration(double seconds) {
    // Negative durations become 0, so the timer fires on the next pass of the event loop.
    minimumDuration_ = std::max(0.0, seconds);
}

void LongPressGestureRecognizer::touchBegan(const QPointF& point) {
    start_ = point;
    // Rounded to milliseconds: 0.5 s arms a 500 ms timer.
    timer_->start(static_cast<int>(std::lround(minimumDuration_ * 1000)));
}

void LongPressGestureRecognizer::touchMoved(const QPointF& point) {
    if (state() == GestureRecognizerState::Possible) {
        // Once stopped for this touch, the timer is not armed again by moves back within range.
        if (timer_->isActive() && QLineF(start_, point).length() > allowableMovement_) {
            timer_->stop();  // moved away before the time was up: no long press for this touch
        }
        return;
    }
    setState(GestureRecognizerState::Changed);
}

void LongPressGestureRecognizer::touchEnded(const QPointF&) {
    timer_->stop();
    if (state() == GestureRecognizerState::Began || state() == GestureRecognizerState::Changed) {
        setState(GestureRecognizerState::Ended);
    } else {
        // A release before Began only stops the timer; no state is reported.
        reset();
    }
}

void LongPressGestureRecognizer::reset() {
    timer_->stop();
}

void LongPressGestureRecognizer::timeUp() {
    if (isTouching() && state() == GestureRecognizerState::Possible) {
        setState(GestureRecognizerState::Began);
    }
}

}  // namespace uikit
