#pragma once

#include <QDateTime>
#include <QString>

// The rooms' stored "roomType": a room of friends, or above it the topic of a topic or city room
// (1 to 5). Stored: never renumber.
enum RoomKind : int { RoomKindFriends = 0 };

namespace coredata {
class ManagedObject;
}

// What a screen reads of one stored room, by value: a copy that changes nothing in the store.
struct RoomRecord {
    QString jid;
    QString name;
    QString members;  // the members' numbers, each followed by a comma
    qint64 memberTotal = 0;
    qint64 kind = RoomKindFriends;  // the stored roomType
    QString iconPath;
    QString lastMessage;
    QDateTime lastTimeOnline;
    qint64 unreadCount = 0;

    // Reads a row of the rooms' entity.
    static RoomRecord of(const coredata::ManagedObject& row);
    // The stored roomType alone, as lists order and place rooms by it.
    static qint64 kindOf(const coredata::ManagedObject& row);
};
