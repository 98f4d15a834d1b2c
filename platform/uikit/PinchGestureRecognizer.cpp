/*
 * Turns Ctrl-held wheel turns and native zoom events, which arrive through otherEvent, into scale
 * steps; touch callbacks do nothing. step multiplies the scale, measures velocity and moves the
 * state to Began or Changed, and finish moves it to Ended. A wheel has no end event, so a
 * single-shot timer is restarted on every notch and calls finish after 250 ms without one.
 */
#include "platform/uikit/PinchGestureRecognizer.h"

#include <QDateTime>
#include <QNativeGestureEvent>
#include <QTimer>
#include <QWheelEvent>

#include <cmath>

namespace uikit {

namespace {

constexpr double kNotchFactor = 1.2;
constexpr int kWheelRestMs = 250;

double nowInSeconds() {
    return QDateTime::currentMSecsSinceEpoch() / 1000.0;
}

}  // namespace

PinchGestureRecognizer::PinchGestureRecognizer(Action action)
    : GestureRecognizer(std::move(action)), wheelRest_(new QTimer(this)) {
    wheelRest_->setSingleShot(true);
    wheelRest_->setInterval(kWheelRestMs);
    connect(wheelRest_, &QTimer::timeout, this, &PinchGestureRecognizer::finish);
}

bool PinchGestureRecognizer::otherEvent(QEvent* event) {
    if (event->type() == QEvent::Wheel) {
        auto* wheel = static_cast<QWheelEvent*>(event);
        // A wheel event without Ctrl, or without vertical movement, is left unhandled here.
        if ((wheel->modifiers() & Qt::ControlModifier) == 0 || wheel->angleDelta().y() == 0) {
            return false;
        }
        // 120 units make one notch: two notches up scale by 1.2² = 1.44, and half a notch by √1.2.
        step(std::pow(kNotchFactor, wheel->angleDelta().y() / 120.0));
        wheelRest_->start();
        return true;
    }
    if (event->type() == QEvent::NativeGesture) {
        auto* gesture = static_cast<QNativeGestureEvent*>(event);
        switch (gesture->gestureType()) {
            case Qt::ZoomNativeGesture:
                // The native value is a relative change, so 1 + value is the factor.
                step(1 + gesture->value());
                return true;
            case Qt::EndNativeGesture:
                finish();
                return true;
            default:
                return false;
        }
    }
    return false;
}

void PinchGestureRecognizer::reset() {
    // Stopping the timer keeps a rest still pending from an old gesture from ending the next one.
    scale_ = 1;
    velocity_ = 0;
    wheelRest_->stop();
}

void PinchGestureRecognizer::step(double factor) {
    double now = nowInSeconds();
    // A step from Possible begins the gesture and reports no velocity, since lastStep_ still holds
    // an older step. Steps under 1 ms apart also report 0 rather than a huge rate.
    bool first = state() == GestureRecognizerState::Possible;
    double before = scale_;
    scale_ *= factor;
    double elapsed = now - lastStep_;
    velocity_ = !first && elapsed > 0.001 ? (scale_ - before) / elapsed : 0;
    lastStep_ = now;
    setState(first ? GestureRecognizerState::Began : GestureRecognizerState::Changed);
}

void PinchGestureRecognizer::finish() {
    // Finishing only from Began or Changed means a late timer or a stray end event does nothing
    // once the gesture has ended.
    if (state() == GestureRecognizerState::Began || state() == GestureRecognizerState::Changed) {
        setState(GestureRecognizerState::Ended);
    }
}

}  // namespace uikit
