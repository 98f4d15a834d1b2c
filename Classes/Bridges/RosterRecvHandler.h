/*
 * Declares the core roster handler that turns friend, presence and black-list callbacks into
 * posts, with the enum giving the numbers observers read from "NotifType".
 */
#pragma once

#include "core/IRosterHandler.h"

// Turns the core's friend, presence and black-list events into HandlerRosterRecvNotification
// posts, "NotifType" telling them apart. Holds no state.
class RosterRecvHandler : public IRosterHandler {
  public:
    // "NotifType" of HandlerRosterRecvNotification.
    enum RosterNotifType {
        // postRoster sends these values as ints, so renumbering one changes what every observer of
        // the notification receives for that event.
        Roster = 0,
        FriendRequest = 1,
        Presence = 2,
        FriendAdded = 3,
        AddFriendFailed = 4,
        FriendRemoved = 5,
        RemoveFriendFailed = 6,
        BlackList = 7,
        BlackListAddFailed = 8,
        BlackListRemoveFailed = 9,
    };

    // Each override posts at most one notification and returns, keeping nothing from its arguments
    // after the call.
    void OnFriendRequest(const char* jid, const char* nickname, const char* message) override;
    void OnFriendAdded(const char* jid, const char* name) override;
    void OnAddFriendFailed(const char* jid) override;
    void OnFriendRemoved(const char* jid) override;
    void OnRemoveFriendFailed(const char* jid) override;
    void OnRoster(const char* const* jids, const char* const* names, int count) override;
    void OnPresence(const char* jid, int status, int systemType, const char* deviceModel,
                    const char* clientVersion) override;
    void OnBlackList(const char* const* jids, int count) override;
    void OnBlackListAddFailed(const char* const* jids, int count) override;
    void OnBlackListRemoveFailed(const char* jid) override;
};
