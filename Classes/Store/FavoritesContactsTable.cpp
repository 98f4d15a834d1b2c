/*
 * Describes the favourite-contacts entity for the data model, with three string attributes and a
 * factory that makes FavoritesContactsTable objects for its rows.
 */
#include "Classes/Store/FavoritesContactsTable.h"

coredata::EntityDescription FavoritesContactsTable::entityDescription() {
    // These attribute names must match the keys the header's accessors pass to stringValue and
    // setValue.
    return coredata::EntityDescription(EntityName,
                                       {
                                           {"phoneNumber", coredata::AttributeType::String},
                                           {"contactName", coredata::AttributeType::String},
                                           {"iconURL", coredata::AttributeType::String},
                                       },
                                       [] { return std::make_shared<FavoritesContactsTable>(); });
}
