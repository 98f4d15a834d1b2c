/*
 * Keeps one process-wide time source behind a mutex. now copies the source under the lock and
 * calls it after the lock is released, so a slow source never holds up setSource.
 */
#include "platform/foundation/Clock.h"

#include <mutex>

namespace foundation {
namespace {
std::mutex sourceMutex;
std::function<QDateTime()>& installedSource() {
    static std::function<QDateTime()> source;
    return source;
}
}  // namespace

QDateTime Clock::now() {
    std::function<QDateTime()> source;
    {
        std::lock_guard lock(sourceMutex);
        source = installedSource();
    }
    return source ? source() : QDateTime::currentDateTimeUtc();
}

void Clock::setSource(std::function<QDateTime()> source) {
    std::lock_guard lock(sourceMutex);
    installedSource() = std::move(source);
}

}  // namespace foundation
