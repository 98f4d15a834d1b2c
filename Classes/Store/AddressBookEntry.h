#pragma once

#include <QString>

// One mobile number of the phone's address book as the import stores it: the number reduced to
// its 11 digits, the contact's name, its record id, whether it has a photo, and the section of
// the alphabetical index the name files under.
struct AddressBookEntry {
    QString phoneNumber;
    QString name;
    qint64 recordId = 0;
    bool haveIcon = false;
    QString sectionIndex;
};
