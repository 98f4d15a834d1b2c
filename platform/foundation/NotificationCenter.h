#pragma once

#include "platform/foundation/Notification.h"

#include <QString>
#include <QVariantMap>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

namespace foundation {

// Delivers notices synchronously, on the posting thread, to the observers registered for their
// name and object. An observer may post, add or remove observers while being called; an
// observer removed during a delivery is not called afterwards. Registering, removing and
// posting are safe from any thread (a context saving on a background thread posts there).
class NotificationCenter {
  public:
    using Observer = std::function<void(const Notification&)>;
    using Token = std::uint64_t;

    // The process-wide centre.
    static NotificationCenter& defaultCenter();

    // Calls `observer` for notices named `name` (empty: every name) about `object` (null: any
    // object). `owner` groups observers for removeObserversOf. Returns the registration's token.
    Token addObserver(const QString& name, const void* object, Observer observer,
                      const void* owner = nullptr);
    // Calls `owner`'s `handler` with the dictionary of every notice named `name`, about any
    // object; the registration is `owner`'s, for removeObserversOf.
    template <typename Owner>
    Token observe(const QString& name, Owner* owner, void (Owner::*handler)(const QVariantMap&)) {
        return addObserver(
            name, nullptr,
            [owner, handler](const Notification& note) { (owner->*handler)(note.userInfo); },
            owner);
    }
    // Ends one registration.
    void removeObserver(Token token);
    // Ends every registration made with that owner.
    void removeObserversOf(const void* owner);
    // Delivers a notice to every matching observer, in registration order, before returning.
    void post(const Notification& notification);
    void post(const QString& name, const void* object = nullptr, const QVariantMap& userInfo = {});

  private:
    struct Registration {
        QString name;
        const void* object;
        const void* owner;
        std::shared_ptr<Observer> observer;
    };
    std::recursive_mutex mutex_;  // guards the registrations, never held while an observer runs
    std::map<Token, Registration> registrations_;
    Token nextToken_ = 1;
};

}  // namespace foundation
