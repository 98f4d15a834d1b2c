/*
 * Defers a call through one single-shot precise timer, so repeated asks collapse into one run
 * timed from the last run.
 */
#include "Classes/Support/FrameHeldCall.h"

#include <algorithm>

FrameHeldCall::FrameHeldCall(std::function<void()> call) : call_(std::move(call)) {
    timer_.setSingleShot(true);
    timer_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer_, &QTimer::timeout, &timer_, [this] { run(); });
}

void FrameHeldCall::ask() {
    if (timer_.isActive())
        return;
    // With no earlier run the delay is 0; a run 5 ms ago gives 16 - 5 = 11 ms.
    const qint64 sinceLast = lastRun_.isValid() ? lastRun_.elapsed() : kFrameMs;
    timer_.start(int(std::max<qint64>(0, kFrameMs - sinceLast)));
}

void FrameHeldCall::run() {
    lastRun_.start();
    call_();
}
