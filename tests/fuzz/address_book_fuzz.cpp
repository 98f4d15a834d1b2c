// The address book file ("contacts.vcf" in the documents folder) as the friends tab imports it:
// the contacts are read, their mobile numbers stored as AddressBook rows and their photos
// extracted into small pictures. Whatever the file holds, the import must end and leave a store
// that can still be read. A new store after a number of inputs keeps the run fast.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>

#include "Classes/Store/GetContactsAvatar.h"
#include "Classes/Store/ReadAddressBook.h"
#include "Classes/Store/AddressBook.h"
#include "Classes/Store/DBManager.h"
#include "platform/addressbook/AddressBook.h"
#include "tests/fuzz/FuzzApplication.h"

constexpr int kInputsPerStore = 200;

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    fuzz::StartCoreApplication(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::RenewStoreEvery(kInputsPerStore);
    QFile contacts(addressbook::AddressBook::filePath());
    if (!contacts.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        contacts.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size)) !=
            static_cast<qint64>(size)) {
        std::abort();
    }
    contacts.close();

    DBManager& store = DBManager::sharedDBManager();
    ReadAddressBook reader;
    reader.setPersistentStoreCoordinator(store.persistentStoreCoordinator());
    reader.setRowsPerSave(50);
    reader.main();
    if (!reader.result()) {
        std::abort();  // the store was usable: the import must have ended normally
    }
    GetContactsAvatar photos;
    photos.setPersistentStoreCoordinator(store.persistentStoreCoordinator());
    photos.setSavePath(DBManager::sharedDBManager().storeFolder());
    photos.main();
    QCoreApplication::processEvents();

    std::optional<coredata::ObjectList> rows;
    std::optional<coredata::Error> error;
    if (!store.findObjectsInEntityWithPredicate(AddressBook::EntityName, {}, rows, error)) {
        std::abort();
    }
    return 0;
}
