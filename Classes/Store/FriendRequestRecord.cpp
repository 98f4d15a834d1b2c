/*
 * Copies one friend-request row into a value record for screens.
 */
#include "Classes/Store/FriendRequestRecord.h"

#include "platform/coredata/ManagedObject.h"

FriendRequestRecord FriendRequestRecord::of(const coredata::ManagedObject& row) {
    // An absent or unconvertible Status reads as 0, which means pending.
    return {.requesterJid = row.value("RequesterJid").toString(),
            .nickName = row.value("NickName").toString(),
            .message = row.value("RequestMsg").toString(),
            .status = row.value("Status").toLongLong()};
}
