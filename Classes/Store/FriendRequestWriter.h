#pragma once

#include "platform/coredata/ManagedObject.h"

class DBManager;

// What the user decides about the friend requests kept on this device: a refusal (kept here
// only; the requester is not told), the requests a new friendship answered, and deletions. The
// roster writer records the requests as they arrive. Each change is saved at once. Main thread
// only.
class FriendRequestWriter {
  public:
    explicit FriendRequestWriter(DBManager& store) : store_(store) {}

    // Marks `request` refused; false when the save failed.
    bool refuse(const coredata::ConstObjectPtr& request);
    // Marks `requests` accepted (a friendship with their requester began); false when the save
    // failed.
    bool accept(const coredata::ConstObjectList& requests);
    // Deletes `requests`; false when the save failed.
    bool remove(const coredata::ConstObjectList& requests);
    // Deletes every friend request; false when the save failed.
    bool removeAll();

  private:
    bool setStatus(const coredata::ConstObjectList& requests, int status);
    bool save();

    DBManager& store_;
};
