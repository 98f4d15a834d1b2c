/*
 * Reads a ChatRooms row into a RoomRecord, converting each attribute to its field's type. kindOf
 * reads roomType alone without building the record. The keys keep their stored mixed case, such as
 * "RoomJid" and "roomType".
 */
#include "Classes/Store/RoomRecord.h"

#include "platform/coredata/ManagedObject.h"

qint64 RoomRecord::kindOf(const coredata::ManagedObject& row) {
    return row.value("roomType").toLongLong();
}

RoomRecord RoomRecord::of(const coredata::ManagedObject& row) {
    return {.jid = row.value("RoomJid").toString(),
            .name = row.value("RoomName").toString(),
            .members = row.value("Members").toString(),
            .memberTotal = row.value("MemberTotal").toLongLong(),
            .kind = row.value("roomType").toLongLong(),
            .iconPath = row.value("Icon_URL").toString(),
            .lastMessage = row.value("LastMessage").toString(),
            .lastTimeOnline = row.value("LastTimeOnline").toDateTime(),
            .unreadCount = row.value("NewMessageCount").toLongLong()};
}
