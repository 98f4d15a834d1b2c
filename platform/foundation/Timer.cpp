#include "platform/foundation/Timer.h"

#include <QTimer>

namespace foundation {

Timer::Timer(double seconds, bool repeats, std::function<void()> action)
    : seconds_(seconds), timer_(std::make_unique<QTimer>()) {
    timer_->setSingleShot(!repeats);
    timer_->setTimerType(Qt::PreciseTimer);
    QObject::connect(timer_.get(), &QTimer::timeout, [action = std::move(action)] { action(); });
    timer_->start(static_cast<int>(seconds * 1000.0));
}

Timer::~Timer() = default;

void Timer::invalidate() {
    timer_->stop();
}

bool Timer::isValid() const {
    return timer_->isActive();
}

}  // namespace foundation
