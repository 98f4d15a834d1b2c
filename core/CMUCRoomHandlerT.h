#pragma once

#include <gloox/iq.h>
#include <gloox/mucinvitationhandler.h>
#include <gloox/mucroom.h>
#include <gloox/mucroomconfighandler.h>
#include <gloox/mucroomhandler.h>
#include <gloox/tag.h>

#include <map>
#include <string>

#include "core/ClientResult.h"

class IMUCRoomHandler;

// Multi-user rooms: naming, joining, creating, leaving, member and history queries, and the
// incoming room traffic.
template <class T>
class CMUCRoomHandlerT : public gloox::MUCRoomHandler,
                         public gloox::MUCRoomConfigHandler,
                         public gloox::MUCInvitationHandler {
  public:
    // A room this client joined, was invited to, or saw in a room-list answer.
    struct RoomEntry {
        unsigned char owner = 0;
        gloox::MUCRoom* room = nullptr;  // null for an entry made by a room-list answer
    };

    CMUCRoomHandlerT() : gloox::MUCInvitationHandler(nullptr) {}
    ~CMUCRoomHandlerT() override { ClearRooms(); }
    CMUCRoomHandlerT(const CMUCRoomHandlerT&) = delete;
    CMUCRoomHandlerT& operator=(const CMUCRoomHandlerT&) = delete;

    void SetMUCRoomHandler(IMUCRoomHandler* handler) { m_handler = handler; }

    // The IXmppClient room operations once connected.
    int CreateRoom(char* buffer, int length) { return ResultNotSupported; }
    int JoinRoom(const char* room) { return ResultNotSupported; }
    int JoinRegionRoom(const char* province, const char* city, char* buffer, int length) {
        return ResultNotSupported;
    }
    int LeaveRoom(const char* room) { return ResultNotSupported; }
    int LeaveRegionRoom(const char* province, const char* city) { return ResultNotSupported; }
    int QueryRoomList() { return ResultNotSupported; }
    int InviteToRoom(const char* room, const char* jid) { return ResultNotSupported; }
    int SetRoomSubject(const char* room, const char* subject) { return ResultNotSupported; }
    int QueryRoomMembers(const char* room) { return ResultNotSupported; }
    int SendRoomText(const char* room, const char* text) { return ResultNotSupported; }
    int QueryRoomHistory(const char* room, const char* startTime, int index, int count) {
        return ResultNotSupported;
    }
    // Sends a copy of message to the room as a groupchat message.
    int SendToRoom(const char* room, const gloox::Tag* message) { return ResultNotSupported; }

    // Answers routed by context: room list (65451), members (65452), information (65455).
    void HandleRoomList(const gloox::IQ& iq, const gloox::Tag& stanza) {}
    void HandleRoomMembers(const gloox::IQ& iq, const gloox::Tag& stanza) {}
    void HandleRoomInfo(const gloox::IQ& iq, const gloox::Tag& stanza) {}

    // Empties the room table (session release); the library rooms go with it.
    void ClearRooms() {
        for (auto& entry : m_rooms) {
            delete entry.second.room;
        }
        m_rooms.clear();
    }
    const std::map<std::string, RoomEntry>& Rooms() const { return m_rooms; }

    // gloox::MUCRoomHandler
    void handleMUCParticipantPresence(gloox::MUCRoom* room,
                                      const gloox::MUCRoomParticipant participant,
                                      const gloox::Presence& presence) override {}
    void handleMUCMessage(gloox::MUCRoom* room, const gloox::Message& msg, bool priv) override {}
    bool handleMUCRoomCreation(gloox::MUCRoom* room) override { return true; }
    void handleMUCSubject(gloox::MUCRoom* room, const std::string& nick,
                          const std::string& subject) override {}
    void handleMUCInviteDecline(gloox::MUCRoom* room, const gloox::JID& invitee,
                                const std::string& reason) override {}
    void handleMUCError(gloox::MUCRoom* room, gloox::StanzaError error) override {}
    void handleMUCInfo(gloox::MUCRoom* room, int features, const std::string& name,
                       const gloox::DataForm* infoForm) override {}
    void handleMUCItems(gloox::MUCRoom* room, const gloox::Disco::ItemList& items) override {}

    // gloox::MUCRoomConfigHandler
    void handleMUCConfigList(gloox::MUCRoom* room, const gloox::MUCListItemList& items,
                             gloox::MUCOperation operation) override {}
    void handleMUCConfigForm(gloox::MUCRoom* room, const gloox::DataForm& form) override {}
    void handleMUCConfigResult(gloox::MUCRoom* room, bool success,
                               gloox::MUCOperation operation) override {}
    void handleMUCRequest(gloox::MUCRoom* room, const gloox::DataForm& form) override {}

    // gloox::MUCInvitationHandler
    void handleMUCInvitation(const gloox::JID& room, const gloox::JID& from,
                             const std::string& reason, const std::string& body,
                             const std::string& password, bool cont,
                             const std::string& thread) override {}

  protected:
    T& Owner() { return static_cast<T&>(*this); }

    int m_requestCounter = 0;
    IMUCRoomHandler* m_handler = nullptr;
    std::map<std::string, RoomEntry> m_rooms;
    std::map<std::string, std::string> m_pendingSubjects;
};
