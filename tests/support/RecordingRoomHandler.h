#pragma once

#include <string>
#include <vector>

#include "core/IMUCRoomHandler.h"

class IXmppClient;

// Records every room event as a short text, in order, for tests that follow whole exchanges:
// "created R", "invited R by J", "status R NICK N", "subject R S", "info R COUNT S",
// "message R NICK TEXT TIME LAST MORE" (TIME "-" when none), "list R1,R2", "members R M1,M2",
// "offer R NICK HASH KIND", "file R FROM KIND", "server-time T".
class RecordingRoomHandler : public IMUCRoomHandler {
  public:
    std::vector<std::string> events;
    std::vector<std::string> files;
    // When set, every invitation is accepted as a user accepts it: this client joins the room.
    IXmppClient* acceptingFor = nullptr;

    bool Has(const std::string& event) const;
    // The recorded events that start with prefix, in order.
    std::vector<std::string> Starting(const std::string& prefix) const;
    std::string Describe() const;

    void OnRoomList(const char* const* rooms, const unsigned char* ownerFlags, int count) override;
    void OnRoomMembers(const char* room, const char* const* members, int count) override;
    void OnRoomCreated(const char* room) override;
    void OnRoomInvitation(const char* room, const char* inviter) override;
    void OnMemberStatus(const char* room, const char* nick, int status) override;
    void OnRoomSubject(const char* room, const char* subject) override;
    void OnRoomInfo(const char* room, const RoomInfoRecord* info) override;
    void OnRoomInfoFailed(const char* room) override;
    void OnRoomMessage(const char* room, const char* sender, const char* text, const char* time,
                       int lastOfPage, int moreHistory) override;
    // "file R FROM KIND" with the file's path kept in files.
    void OnRoomFileReceived(const ReceivedFileInfo* file) override;
    void OnRoomFileOffer(const char* room, const char* sender, const char* hash, int kind,
                         const char* time, int lastOfPage, int moreHistory) override;
    void OnRoomFileProgress(const char* path, const char* room, int sent, int size) override {}
    void OnRoomFileFailed(const char* path, const char* room) override {}
    void OnServerTime(const char* time) override;
};
