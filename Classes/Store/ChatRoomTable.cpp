/*
 * Describes the chat rooms' entity for the data model: nine attributes with their stored types,
 * and a factory so that rows of this entity come back as ChatRoomTable objects. Each name here is
 * the exact key that ChatRoomTable's accessors and DBManager's insert table use, so the names must
 * stay in step with them.
 */
#include "Classes/Store/ChatRoomTable.h"

coredata::EntityDescription ChatRoomTable::entityDescription() {
    return coredata::EntityDescription(EntityName,
                                       {
                                           {"RoomJid", coredata::AttributeType::String},
                                           {"RoomName", coredata::AttributeType::String},
                                           {"Members", coredata::AttributeType::String},
                                           {"MemberTotal", coredata::AttributeType::Integer},
                                           {"roomType", coredata::AttributeType::Integer},
                                           {"Icon_URL", coredata::AttributeType::String},
                                           {"LastMessage", coredata::AttributeType::String},
                                           {"LastTimeOnline", coredata::AttributeType::Date},
                                           {"NewMessageCount", coredata::AttributeType::Integer},
                                       },
                                       [] { return std::make_shared<ChatRoomTable>(); });
}
