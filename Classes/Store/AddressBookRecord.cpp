/*
 * Copies a row's values into a plain record, so the screen keeps no reference to the row; a
 * missing value reads as an empty string, false or 0.
 */
#include "Classes/Store/AddressBookRecord.h"

#include "platform/coredata/ManagedObject.h"

AddressBookRecord AddressBookRecord::of(const coredata::ManagedObject& row) {
    return {.phoneNumber = row.value("PhoneNumber").toString(),
            .name = row.value("Name").toString(),
            .iconPath = row.value("IconPath").toString(),
            .hasIcon = row.value("HaveIcon").toBool(),
            .recordId = row.value("RecordID").toLongLong(),
            .registerStatus = row.value("RegisterStatus").toLongLong()};
}
