#pragma once

#include <QString>

#include "Classes/Support/SessionState.h"

// What the message and room writers ask of the session beyond its state. What they stored they
// post as notices (NotificationNames.h); they ask nothing of the window.
class StoreSession : public virtual SessionState {
  public:
    // False until a login succeeded: events before that write nothing.
    virtual bool storeInUse() const = 0;
    // Whether `room` is one of the rooms joined locally (city and topic rooms), whose traffic
    // gives no arrival signal.
    virtual bool isLocalRoom(const QString& room) const = 0;
    // A text from the service's own address as it is to be stored; empty to drop it.
    virtual QString systemText(const QString& text) = 0;

  protected:
    ~StoreSession() = default;
};
