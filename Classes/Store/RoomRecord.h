#pragma once

#include <QDateTime>
#include <QString>

namespace coredata {
class ManagedObject;
}

// What a screen reads of one stored room, by value: a copy that changes nothing in the store.
struct RoomRecord {
    QString jid;
    QString name;
    QString members;  // the members' numbers, each followed by a comma
    qint64 memberTotal = 0;
    qint64 kind = 0;  // the stored roomType: 0 a room of friends, above it a topic or city room
    QString iconPath;
    QString lastMessage;
    QDateTime lastTimeOnline;
    qint64 unreadCount = 0;

    // Reads a row of the rooms' entity.
    static RoomRecord of(const coredata::ManagedObject& row);
};
