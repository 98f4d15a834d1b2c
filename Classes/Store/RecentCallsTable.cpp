/*
 * Describes the RecentCalls entity: number, name and icon URL as strings, status as an integer,
 * duration as a double and start time as a date. Its factory makes rows as RecentCallsTable
 * objects.
 */
#include "Classes/Store/RecentCallsTable.h"

coredata::EntityDescription RecentCallsTable::entityDescription() {
    // These names must match the keys used by RecentCallsTable's accessors.
    return coredata::EntityDescription(EntityName,
                                       {
                                           {"phoneNumber", coredata::AttributeType::String},
                                           {"contactName", coredata::AttributeType::String},
                                           {"iconURL", coredata::AttributeType::String},
                                           {"status", coredata::AttributeType::Integer},
                                           {"callDuration", coredata::AttributeType::Double},
                                           {"startTime", coredata::AttributeType::Date},
                                       },
                                       [] { return std::make_shared<RecentCallsTable>(); });
}
