/*
 * vibrate calls whatever setHandler stored in a function-local static, and does nothing when none
 * is stored. shake animates a window's position through a row of horizontal offsets that begin and
 * end at its resting point.
 */
#include "platform/audio/Vibration.h"

#include <QPointer>
#include <QPropertyAnimation>
#include <QWidget>

namespace audio {

namespace {

constexpr int kShakeMilliseconds = 360;
constexpr char kShakeName[] = "mireval-vibration";

std::function<void()>& installedHandler() {
    static std::function<void()> handler;
    return handler;
}

}  // namespace

void Vibration::setHandler(std::function<void()> handler) {
    installedHandler() = std::move(handler);
}

void Vibration::vibrate() {
    if (installedHandler()) {
        installedHandler()();
    }
}

void Vibration::shake(QWidget* window) {
    // The named direct-child animation marks a shake in progress; it deletes itself when it stops,
    // so a later shake can start.
    if (window == nullptr || window->findChild<QPropertyAnimation*>(QLatin1String(kShakeName),
                                                                    Qt::FindDirectChildrenOnly)) {
        return;
    }
    const QPoint rest = window->pos();
    auto* animation = new QPropertyAnimation(window, "pos", window);
    animation->setObjectName(QLatin1String(kShakeName));
    animation->setDuration(kShakeMilliseconds);
    const int offsets[] = {0, 8, -8, 6, -6, 3, -3, 0};
    // Eight offsets give seven steps, so keyframes fall at 0, 1/7, … 1, and the final offset 0
    // puts the window back at rest.
    const int steps = int(std::size(offsets)) - 1;
    for (int step = 0; step <= steps; ++step) {
        animation->setKeyValueAt(double(step) / steps, rest + QPoint(offsets[step], 0));
    }
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

}  // namespace audio
