#pragma once

#include "platform/coredata/Error.h"
#include "platform/foundation/Notification.h"

// What the address-book reader tells its delegate, on the reader's thread. Every method is
// optional. The store's main-thread context takes in each save by itself (DBManager), so a
// delegate need not merge the notice; it only learns that rows changed.
class ReadAddressBookDelegate {
  public:
    virtual ~ReadAddressBookDelegate() = default;
    // Not called by the reader; kept for delegates that share a protocol with other work.
    virtual void saveDataError(const coredata::Error& /*error*/) {}
    // The import has ended normally (rows stored, possibly none).
    virtual void readPersonDidFinish() {}
    // The reader's context saved: the context's did-save notice.
    virtual void personDidSave(const foundation::Notification& /*notice*/) {}
};
