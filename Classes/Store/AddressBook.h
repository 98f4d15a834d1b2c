/*
 * Typed accessors over one AddressBook row, each reading or writing its attribute by the same name
 * that entityDescription declares.
 */
#pragma once

#include "platform/coredata/ManagedObject.h"

// One phone number from the phone's own address book.
class AddressBook : public coredata::ManagedObject {
  public:
    // Writers compare a row's entityName() with this before they cast it, and they fetch by it.
    static constexpr const char* EntityName = "AddressBook";
    // The entity as the data model describes it.
    static coredata::EntityDescription entityDescription();

    QString PhoneNumber() const { return stringValue("PhoneNumber"); }
    void setPhoneNumber(const QString& value) { setValue("PhoneNumber", value); }
    QString Name() const { return stringValue("Name"); }
    void setName(const QString& value) { setValue("Name", value); }
    QString IconPath() const { return stringValue("IconPath"); }
    void setIconPath(const QString& value) { setValue("IconPath", value); }
    // True means the photo is still waiting to be extracted: AddressBookWriter fetches
    // HaveIcon==true rows and clears the flag once it records the icon path.
    bool HaveIcon() const { return boolValue("HaveIcon"); }
    void setHaveIcon(bool value) { setValue("HaveIcon", value); }
    qint64 RecordID() const { return integerValue("RecordID"); }
    void setRecordID(qint64 value) { setValue("RecordID", value); }
    // Holds AddressBookRegisterStatus values, 0 (not asked) to 3 (registered).
    qint64 RegisterStatus() const { return integerValue("RegisterStatus"); }
    void setRegisterStatus(qint64 value) { setValue("RegisterStatus", value); }
    QString sectionIndex() const { return stringValue("sectionIndex"); }
    void setSectionIndex(const QString& value) { setValue("sectionIndex", value); }
};
