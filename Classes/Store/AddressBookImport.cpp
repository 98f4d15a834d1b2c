/*
 * Hands out fresh import runs that share the store's persistent store coordinator, so each run
 * gets its own context but works on the same store. The matcher is built once from the same store
 * and writes through its main-thread context.
 */
#include "Classes/Store/AddressBookImport.h"

#include "Classes/Store/DBManager.h"
#include "Classes/Store/GetContactsAvatar.h"
#include "Classes/Store/ReadAddressBook.h"

AddressBookImport::AddressBookImport(DBManager& store) : store_(store), matcher_(store) {}

std::shared_ptr<ReadAddressBook> AddressBookImport::numbersRun(
    ReadAddressBookDelegate* delegate) const {
    auto run = std::make_shared<ReadAddressBook>();
    run->setPersistentStoreCoordinator(store_.persistentStoreCoordinator());
    run->setDelegate(delegate);
    return run;
}

std::shared_ptr<GetContactsAvatar> AddressBookImport::photosRun(
    GetContactsAvatarDelegate* delegate, const QString& accountFolder) const {
    auto run = std::make_shared<GetContactsAvatar>();
    run->setPersistentStoreCoordinator(store_.persistentStoreCoordinator());
    run->setDelegate(delegate);
    // The photo run writes the extracted files under this folder.
    run->setSavePath(accountFolder);
    return run;
}
