#pragma once

#include <QString>

namespace coredata {
class ManagedObject;
}

// What a screen reads of one number of the address book, by value.
struct AddressBookRecord {
    QString phoneNumber;
    QString name;
    QString iconPath;
    bool hasIcon = false;
    qint64 recordId = 0;
    qint64 registerStatus = 0;  // AddressBookRegisterStatus

    // Reads a row of the address book's entity.
    static AddressBookRecord of(const coredata::ManagedObject& row);
};
