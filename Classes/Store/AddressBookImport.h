#pragma once

#include <QString>

#include <memory>

#include "Classes/Store/AddressBookWriter.h"

class DBManager;
class GetContactsAvatar;
class GetContactsAvatarDelegate;
class ReadAddressBook;
class ReadAddressBookDelegate;

// What the friends tab is handed to write the address book's rows: the runs that import the
// phone's numbers and then their photos (each in a context of its own, on the thread of the
// queue that runs them), and the writer of the matching pass on the main thread. The tab reads
// the rows through StoreQueries.
class AddressBookImport {
  public:
    explicit AddressBookImport(DBManager& store);

    // A run that copies the address book's numbers into the rows, telling `delegate`.
    std::shared_ptr<ReadAddressBook> numbersRun(ReadAddressBookDelegate* delegate) const;
    // A run that extracts the numbers' photos into the account's folder `accountFolder`,
    // telling `delegate`; queued behind the numbers' run.
    std::shared_ptr<GetContactsAvatar> photosRun(GetContactsAvatarDelegate* delegate,
                                                 const QString& accountFolder) const;
    // The matching of the numbers against the friends and the service's answers.
    AddressBookWriter& matcher() { return matcher_; }

  private:
    DBManager& store_;
    AddressBookWriter matcher_;
};
