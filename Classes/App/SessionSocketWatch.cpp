/*
 * Keeps at most one read notifier on the session's socket: follow() replaces it only when the
 * socket changes, and each activation calls onInput from the event loop.
 */
#include "Classes/App/SessionSocketWatch.h"

#include <QSocketNotifier>

SessionSocketWatch::SessionSocketWatch(std::function<void()> onInput, QObject* parent)
    : QObject(parent), onInput_(std::move(onInput)) {}

SessionSocketWatch::~SessionSocketWatch() {
    stop();
}

void SessionSocketWatch::follow(int socket) {
    // Called after every tick, so the same socket keeps its running notifier.
    if (socket == this->socket()) {
        return;
    }
    stop();
    if (socket < 0) {
        return;
    }
    notifier_ = new QSocketNotifier(socket, QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this] {
        if (onInput_) {
            onInput_();
        }
    });
}

int SessionSocketWatch::socket() const {
    // A disabled notifier counts as none, so following its descriptor again makes a new one.
    return notifier_ && notifier_->isEnabled() ? int(notifier_->socket()) : -1;
}

void SessionSocketWatch::stop() {
    if (!notifier_) {
        return;
    }
    // It may be stopped from its own signal: it goes once that has returned.
    notifier_->setEnabled(false);
    notifier_->deleteLater();
    notifier_ = nullptr;
}
