/*
 * Counts taps through the touch callbacks. A move more than 10 points from the press marks the
 * gesture failed, and each release that has not failed adds a tap. The gesture ends once the
 * required count is reached. Between taps a single-shot 0.35 s timer fails the gesture if no next
 * press comes; reset clears the count and stops the timer.
 */
#include "platform/uikit/TapGestureRecognizer.h"

#include <QLineF>
#include <QTimer>

#include <algorithm>

namespace uikit {

namespace {

constexpr double kAllowedMovement = 10;
constexpr int kTapIntervalMs = 350;

}  // namespace

TapGestureRecognizer::TapGestureRecognizer(Action action)
    : GestureRecognizer(std::move(action)), nextTap_(new QTimer(this)) {
    nextTap_->setSingleShot(true);
    nextTap_->setInterval(kTapIntervalMs);
    connect(nextTap_, &QTimer::timeout, this, &TapGestureRecognizer::fail);
}

void TapGestureRecognizer::setNumberOfTapsRequired(int taps) {
    // Counts below 1 become 1.
    tapsRequired_ = std::max(1, taps);
}

void TapGestureRecognizer::touchBegan(const QPointF& point) {
    nextTap_->stop();
    if (taps_ == 0) {
        start_ = point;
    } else if (QLineF(start_, point).length() > kAllowedMovement) {
        fail();  // a second tap elsewhere
        start_ = point;
    }
}

void TapGestureRecognizer::touchMoved(const QPointF& point) {
    // The failure only takes effect at release, which then sets the Failed state.
    if (!failed_ && QLineF(start_, point).length() > kAllowedMovement) {
        failed_ = true;
    }
}

void TapGestureRecognizer::touchEnded(const QPointF&) {
    if (failed_) {
        setState(GestureRecognizerState::Failed);
        return;
    }
    ++taps_;
    if (taps_ >= tapsRequired_) {
        setState(GestureRecognizerState::Ended);
    } else {
        nextTap_->start();
    }
}

void TapGestureRecognizer::reset() {
    taps_ = 0;
    failed_ = false;
    nextTap_->stop();
}

void TapGestureRecognizer::fail() {
    // Only a gesture still Possible fails, so a timer firing after it ended or failed changes
    // nothing.
    if (state() == GestureRecognizerState::Possible) {
        setState(GestureRecognizerState::Failed);
    }
}

}  // namespace uikit
