#pragma once

#include "platform/coredata/Error.h"
#include "platform/foundation/Notification.h"

// What the contact-photo extraction tells its delegate, on its thread. Every method is
// optional. The store's main-thread context takes in each save by itself (DBManager).
class GetContactsAvatarDelegate {
  public:
    virtual ~GetContactsAvatarDelegate() = default;
    // Not called by the extraction; kept for delegates that share a protocol with other work.
    virtual void saveAvatarDataError(const coredata::Error& /*error*/) {}
    // Every waiting photo has been tried.
    virtual void GetContactsAvatarFinish() {}
    // The extraction's context saved: the context's did-save notice.
    virtual void avatarDidSave(const foundation::Notification& /*notice*/) {}
};
