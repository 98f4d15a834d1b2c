#pragma once

#include <QDateTime>
#include <QString>

#include "platform/coredata/ManagedObject.h"

class DBManager;

// What the room screens change in the room rows: a private room the user created, members the
// user invited, the member list the server reported, and topic rooms joined from the room list.
// Each change is saved at once. Main thread only.
class RoomRowsWriter {
  public:
    explicit RoomRowsWriter(DBManager& store) : store_(store) {}

    // The first row of the room `roomJid`, else null.
    coredata::ConstObjectPtr roomRow(const QString& roomJid) const;
    // Stores a room the user just created; the new row, else null when it could not be saved.
    coredata::ConstObjectPtr insertCreatedRoom(const QString& roomJid, const QString& name,
                                               const QString& members, int memberTotal,
                                               const QString& lastMessage, const QDateTime& when);
    // Puts `invited` (numbers each followed by a comma) before the room's stored members; false
    // when the room has no row or the save failed.
    bool addInvitedMembers(const QString& roomJid, const QString& invited);
    // The server's member list: the listed numbers and the full count of its entries.
    bool setServerMembers(const QString& roomJid, const QString& members, int memberTotal);
    // Records that the topic room of `kind` was joined as `roomJid`: its row takes the address,
    // or a new row is made with the title and icon. The row, and in `inserted` whether it is new.
    coredata::ConstObjectPtr joinTopicRoom(int kind, const QString& roomJid, const QString& title,
                                           const QString& icon, bool* inserted);

  private:
    coredata::ManagedObjectPtr roomRowForWriting(const QString& roomJid) const;
    bool save();

    DBManager& store_;
};
