#pragma once

#include "platform/coredata/ManagedObject.h"

class DBManager;

// What the contact screens change on a contact's row themselves (the roster writer records what
// the service reports). Each change is saved at once. Main thread only.
class ContactsWriter {
  public:
    explicit ContactsWriter(DBManager& store) : store_(store) {}

    // Shows `contact`'s number in full from now on (the user typed it); false when it could not
    // be stored.
    bool showFullNumber(const coredata::ConstObjectPtr& contact);
    // Deletes the row of a user who is no friend from the friend list; false when the save
    // failed.
    bool remove(const coredata::ConstObjectPtr& contact);

  private:
    DBManager& store_;
};
