/*
 * Gives typed access to one chat room row. Each getter and setter pair reads or writes the
 * attribute of the same name through the base object's stringValue, integerValue, dateValue and
 * setValue, so a renamed attribute must also change in ChatRoomTable.cpp's entity description.
 * Rows are built as this class by the factory in entityDescription, and that is why DBManager can
 * cast fetched rooms to it.
 */
#pragma once

#include "platform/coredata/ManagedObject.h"
#include "Classes/Store/StoreEntities.h"

// One room. Identified by RoomJid.
class ChatRoomTable : public coredata::ManagedObject {
  public:
    // Taken from StoreEntity so that fetches, inserts and the entity description all use one name.
    static constexpr const char* EntityName = StoreEntity::ChatRooms;
    // The entity as the data model describes it.
    static coredata::EntityDescription entityDescription();

    QString RoomJid() const { return stringValue("RoomJid"); }
    void setRoomJid(const QString& value) { setValue("RoomJid", value); }
    QString RoomName() const { return stringValue("RoomName"); }
    void setRoomName(const QString& value) { setValue("RoomName", value); }
    QString Members() const { return stringValue("Members"); }
    void setMembers(const QString& value) { setValue("Members", value); }
    qint64 MemberTotal() const { return integerValue("MemberTotal"); }
    void setMemberTotal(qint64 value) { setValue("MemberTotal", value); }
    // The key is lowercase in the store, and DBManager's insert table does not copy it;
    // setRoomType is the way to set it.
    qint64 roomType() const { return integerValue("roomType"); }
    void setRoomType(qint64 value) { setValue("roomType", value); }
    QString Icon_URL() const { return stringValue("Icon_URL"); }
    void setIcon_URL(const QString& value) { setValue("Icon_URL", value); }
    QString LastMessage() const { return stringValue("LastMessage"); }
    void setLastMessage(const QString& value) { setValue("LastMessage", value); }
    QDateTime LastTimeOnline() const { return dateValue("LastTimeOnline"); }
    void setLastTimeOnline(const QDateTime& value) { setValue("LastTimeOnline", value); }
    qint64 NewMessageCount() const { return integerValue("NewMessageCount"); }
    void setNewMessageCount(qint64 value) { setValue("NewMessageCount", value); }
};
