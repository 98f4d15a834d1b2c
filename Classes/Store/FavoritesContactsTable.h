/*
 * Declares the typed row of one favourite call contact over a managed object. Each accessor pair
 * reads or writes one string attribute by key, so the keys must stay the same as those listed in
 * the entity description.
 */
#pragma once

#include "platform/coredata/ManagedObject.h"
#include "Classes/Store/StoreEntities.h"

// One favourite call contact.
class FavoritesContactsTable : public coredata::ManagedObject {
  public:
    static constexpr const char* EntityName = StoreEntity::FavoriteContacts;
    // The entity as the data model describes it.
    static coredata::EntityDescription entityDescription();

    QString phoneNumber() const { return stringValue("phoneNumber"); }
    void setPhoneNumber(const QString& value) { setValue("phoneNumber", value); }
    QString contactName() const { return stringValue("contactName"); }
    void setContactName(const QString& value) { setValue("contactName", value); }
    QString iconURL() const { return stringValue("iconURL"); }
    void setIconURL(const QString& value) { setValue("iconURL", value); }
};
