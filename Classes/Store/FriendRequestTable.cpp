/*
 * Describes the friend-request entity for the data model: three string attributes and an integer
 * Status, with a factory that makes FriendRequestTable objects.
 */
#include "Classes/Store/FriendRequestTable.h"

coredata::EntityDescription FriendRequestTable::entityDescription() {
    // Status holds FriendRequestStatus numbers, which are stored as they are.
    return coredata::EntityDescription(EntityName,
                                       {
                                           {"RequesterJid", coredata::AttributeType::String},
                                           {"NickName", coredata::AttributeType::String},
                                           {"RequestMsg", coredata::AttributeType::String},
                                           {"Status", coredata::AttributeType::Integer},
                                       },
                                       [] { return std::make_shared<FriendRequestTable>(); });
}
