/*
 * Keeps registrations in a map ordered by token under a recursive mutex. Tokens only rise, so map
 * order is registration order. post first collects the matching tokens, then looks each one up
 * again and calls its observer with the lock released, so observers can re-enter the centre.
 */
#include "platform/foundation/NotificationCenter.h"

#include <vector>

namespace foundation {

NotificationCenter& NotificationCenter::defaultCenter() {
    static NotificationCenter center;
    return center;
}

NotificationCenter::Token NotificationCenter::addObserver(const QString& name, const void* object,
                                                          Observer observer, const void* owner) {
    std::lock_guard lock(mutex_);
    // Each registration takes the next token, so removing a registration by an old token cannot
    // hit a newer one.
    const Token token = nextToken_++;
    registrations_[token] =
        Registration{name, object, owner, std::make_shared<Observer>(std::move(observer))};
    return token;
}

void NotificationCenter::removeObserver(Token token) {
    std::lock_guard lock(mutex_);
    registrations_.erase(token);
}

void NotificationCenter::removeObserversOf(const void* owner) {
    std::lock_guard lock(mutex_);
    std::erase_if(registrations_,
                  [owner](const auto& entry) { return entry.second.owner == owner; });
}

void NotificationCenter::post(const Notification& notification) {
    // Observers may change the registrations while they run, so deliver to a snapshot and
    // skip any registration that has gone in the meantime.
    std::vector<Token> matching;
    std::unique_lock lock(mutex_);
    for (const auto& [token, registration] : registrations_) {
        // An empty name or a null object in a registration matches anything. A registration for an
        // empty name and null object receives every notice.
        const bool nameMatches =
            registration.name.isEmpty() || registration.name == notification.name;
        const bool objectMatches =
            registration.object == nullptr || registration.object == notification.object;
        if (nameMatches && objectMatches) {
            matching.push_back(token);
        }
    }
    for (Token token : matching) {
        auto found = registrations_.find(token);
        // The observer was removed by an earlier observer during this delivery.
        if (found == registrations_.end()) {
            continue;
        }
        // The copied shared pointer keeps the function alive while it runs, even if it removes its
        // own registration.
        std::shared_ptr<Observer> observer = found->second.observer;
        lock.unlock();
        (*observer)(notification);
        lock.lock();
    }
}

void NotificationCenter::post(const QString& name, const void* object,
                              const QVariantMap& userInfo) {
    post(Notification{name, object, userInfo});
}

}  // namespace foundation
