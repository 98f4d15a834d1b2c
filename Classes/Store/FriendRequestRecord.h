#pragma once

#include <QString>

namespace coredata {
class ManagedObject;
}

// What a screen reads of one stored friend request, by value.
struct FriendRequestRecord {
    QString requesterJid;
    QString nickName;
    QString message;
    qint64 status = 0;  // 0: waiting for an answer

    // Reads a row of the friend requests' entity.
    static FriendRequestRecord of(const coredata::ManagedObject& row);
};
