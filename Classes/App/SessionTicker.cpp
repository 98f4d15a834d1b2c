/*
 * Runs the tick every 50 ms only while hasWork reports timed work: start() hooks the dispatcher's
 * awake and aboutToBlock signals, at each of which reconsider() starts or stops the timer; stop()
 * drops both.
 */
#include "Classes/App/SessionTicker.h"

#include <QAbstractEventDispatcher>

namespace {

constexpr int kTickMilliseconds = 50;

}  // namespace

SessionTicker::SessionTicker(std::function<bool()> hasWork, std::function<void()> tick,
                             QObject* parent)
    : QObject(parent), hasWork_(std::move(hasWork)), tick_(std::move(tick)) {
    timer_.setInterval(kTickMilliseconds);
    connect(&timer_, &QTimer::timeout, this, [this] {
        ++ticks_;
        tick_();
    });
}

void SessionTicker::start() {
    // A second start() would connect both signals twice.
    if (started_)
        return;
    started_ = true;
    if (auto* dispatcher = QAbstractEventDispatcher::instance()) {
        connect(dispatcher, &QAbstractEventDispatcher::awake, this, &SessionTicker::reconsider);
        connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this,
                &SessionTicker::reconsider);
    }
    reconsider();
}

void SessionTicker::stop() {
    started_ = false;
    timer_.stop();
    if (auto* dispatcher = QAbstractEventDispatcher::instance())
        disconnect(dispatcher, nullptr, this, nullptr);
}

void SessionTicker::reconsider() {
    if (!started_)
        return;
    const bool work = hasWork_();
    // An active timer is left alone, since starting it again would push its next tick back.
    if (work && !timer_.isActive())
        timer_.start();
    else if (!work && timer_.isActive())
        timer_.stop();
}
