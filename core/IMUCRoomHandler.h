#pragma once

#include "core/PresenceStatus.h"

struct ReceivedFileInfo;
struct RoomInfoRecord;

// The status of IMUCRoomHandler::OnMemberStatus for a member that the room's notice says has
// left; other statuses are the member's presence type (PresenceStatus).
inline constexpr int RoomMemberLeftByNotice = 9;

// Room events, implemented by the application. Rooms are named by the local part of their JID.
class IMUCRoomHandler {
  public:
    virtual void OnRoomList(const char* const* rooms, const unsigned char* ownerFlags,
                            int count) = 0;
    // Never called with an empty list.
    virtual void OnRoomMembers(const char* room, const char* const* members, int count) = 0;
    virtual void OnRoomCreated(const char* room) = 0;
    virtual void OnRoomInvitation(const char* room, const char* inviter) = 0;
    // status: the member's presence type (PresenceStatus), or RoomMemberLeftByNotice.
    virtual void OnMemberStatus(const char* room, const char* nick, int status) = 0;
    virtual void OnRoomSubject(const char* room, const char* subject) = 0;
    virtual void OnRoomInfo(const char* room, const RoomInfoRecord* info) = 0;
    // The server refused the information about the room.
    virtual void OnRoomInfoFailed(const char* room) = 0;
    // time is null or empty for a live message; (room, "", "", null, 1, 0) ends a history page.
    virtual void OnRoomMessage(const char* room, const char* sender, const char* text,
                               const char* time, int lastOfPage, int moreHistory) = 0;
    virtual void OnRoomFileReceived(const ReceivedFileInfo* file) = 0;
    virtual void OnRoomFileOffer(const char* room, const char* sender, const char* hash, int kind,
                                 const char* time, int lastOfPage, int moreHistory) = 0;
    virtual void OnRoomFileProgress(const char* path, const char* room, int sent, int size) = 0;
    virtual void OnRoomFileFailed(const char* path, const char* room) = 0;
    virtual void OnServerTime(const char* time) = 0;

  protected:
    ~IMUCRoomHandler() = default;
};
