#pragma once

#include "core/PresenceStatus.h"

// Friends, presence and black-list events, implemented by the application.
class IRosterHandler {
  public:
    virtual void OnFriendRequest(const char* jid, const char* nickname, const char* message) = 0;
    virtual void OnFriendAdded(const char* jid, const char* name) = 0;
    // No answer within 30 s.
    virtual void OnAddFriendFailed(const char* jid) = 0;
    virtual void OnFriendRemoved(const char* jid) = 0;
    // No answer within 30 s.
    virtual void OnRemoveFriendFailed(const char* jid) = 0;
    virtual void OnRoster(const char* const* jids, const char* const* names, int count) = 0;
    // status: the presence type (PresenceStatus); systemType: a PlatformKind.
    virtual void OnPresence(const char* jid, int status, int systemType, const char* deviceModel,
                            const char* clientVersion) = 0;
    virtual void OnBlackList(const char* const* jids, int count) = 0;
    // Refused by the server (OnBlackList then follows with the server's list), or no answer
    // within 30 s.
    virtual void OnBlackListAddFailed(const char* const* jids, int count) = 0;
    virtual void OnBlackListRemoveFailed(const char* jid) = 0;

  protected:
    ~IRosterHandler() = default;
};
