/*
 * Describes the AddressBook entity to the data model: seven attributes with their types, and a
 * factory that makes AddressBook objects, so rows of this entity can be cast to AddressBook. The
 * attribute names here must match the strings that the accessors in AddressBook.h pass to the
 * value methods.
 */
#include "Classes/Store/AddressBook.h"

coredata::EntityDescription AddressBook::entityDescription() {
    return coredata::EntityDescription(EntityName,
                                       {
                                           {"PhoneNumber", coredata::AttributeType::String},
                                           {"Name", coredata::AttributeType::String},
                                           {"IconPath", coredata::AttributeType::String},
                                           {"HaveIcon", coredata::AttributeType::Boolean},
                                           {"RecordID", coredata::AttributeType::Integer},
                                           {"RegisterStatus", coredata::AttributeType::Integer},
                                           {"sectionIndex", coredata::AttributeType::String},
                                       },
                                       [] { return std::make_shared<AddressBook>(); });
}
