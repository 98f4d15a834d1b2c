#pragma once

#include <gloox/dataform.h>
#include <gloox/delayeddelivery.h>
#include <gloox/iq.h>
#include <gloox/jid.h>
#include <gloox/message.h>
#include <gloox/mucinvitationhandler.h>
#include <gloox/mucroom.h>
#include <gloox/mucroomconfighandler.h>
#include <gloox/mucroomhandler.h>
#include <gloox/presence.h>
#include <gloox/tag.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/ClientResult.h"
#include "core/CountedId.h"
#include "core/HashString.h"
#include "core/IsEmpty.h"
#include "core/IMUCRoomHandler.h"
#include "core/LeadingDecimal.h"
#include "core/OfflineFileInfo.h"
#include "core/RequestContext.h"
#include "core/RoomInfoRecord.h"
#include "core/files/MimeTypeToKind.h"
#include "core/xmpp/ExtendedClient.h"
#include "core/xmpp/NonceRandom.h"
#include "core/xmpp/QuietRoom.h"
#include "core/xmpp/StanzaCustom.h"

template <class T>
class CIqHandlerT;

// Multi-user rooms: naming, joining, creating, leaving, member and history queries, and the
// incoming room traffic. Rooms are named by the local part of their JID on "conference." +
// the server; the nick in every room is the own phone number.
template <class T>
class CMUCRoomHandlerT : public gloox::MUCRoomHandler,
                         public gloox::MUCRoomConfigHandler,
                         public gloox::MUCInvitationHandler {
  public:
    // A room this client joined, was invited to, or saw in a room-list answer.
    struct RoomEntry {
        unsigned char owner = 0;
        QuietRoom* room = nullptr;  // null for an entry made by a room-list answer
    };

    CMUCRoomHandlerT() : gloox::MUCInvitationHandler(nullptr) {}
    ~CMUCRoomHandlerT() override { ClearRooms(); }
    CMUCRoomHandlerT(const CMUCRoomHandlerT&) = delete;
    CMUCRoomHandlerT& operator=(const CMUCRoomHandlerT&) = delete;

    void SetMUCRoomHandler(IMUCRoomHandler* handler) { m_handler = handler; }

    // Writes "rm" and the lower-case hex hash of province and title joined into buffer.
    // 0 when buffer or title is null, capacity is below 10 or the name does not fit; else 1.
    static int MakeRegionRoomName(const char* province, const char* title, char* buffer,
                                  int capacity) {
        if (buffer == nullptr || title == nullptr || capacity < kRegionNameCapacity) {
            return 0;
        }
        const std::string joined = std::string(province != nullptr ? province : "") + title;
        const int written = std::snprintf(buffer, static_cast<size_t>(capacity), "rm%x",
                                          HashString(joined.c_str()));
        if (written < 0 || written >= capacity) {
            buffer[0] = '\0';
            return 0;
        }
        return 1;
    }

    // The IXmppClient room operations once connected (results as documented there).

    // Creates a private room under a new random name, copied into buffer, and joins it.
    int CreateRoom(char* buffer, int length) {
        if (buffer == nullptr || length < 1 || Owner().Session() == nullptr) {
            return ResultBadArgument;
        }
        for (int attempt = 0; attempt < kCreateAttempts; ++attempt) {
            std::string name = NewPrivateRoomName();
            if (m_rooms.count(name) != 0) {
                continue;
            }
            if (static_cast<int>(name.size()) >= length) {
                return ResultBadArgument;
            }
            std::memcpy(buffer, name.c_str(), name.size() + 1);
            return JoinNamedRoom(name, 1);
        }
        return ResultBadArgument;
    }

    int JoinRoom(const char* room) {
        if (room == nullptr || Owner().Session() == nullptr) {
            return ResultBadArgument;
        }
        return JoinNamedRoom(room, 0);
    }

    // Joins the city or topic room of province (may be null) and title; its name goes to
    // buffer, and the joined title becomes the subject once the server has the room set up.
    int JoinRegionRoom(const char* province, const char* title, char* buffer, int length) {
        if (Owner().Session() == nullptr ||
            MakeRegionRoomName(province, title, buffer, length) == 0) {
            return ResultBadArgument;
        }
        m_pendingSubjects[buffer] = std::string(province != nullptr ? province : "") + title;
        return JoinNamedRoom(buffer, 0);
    }

    // Tells the room, leaves it and drops the membership. 3 for a room only seen in a list.
    int LeaveRoom(const char* room) {
        if (room == nullptr || Owner().Session() == nullptr) {
            return ResultBadArgument;
        }
        auto found = m_rooms.find(room);
        if (found != m_rooms.end() && found->second.room == nullptr) {
            return ResultBadArgument;
        }
        std::unique_ptr<gloox::Tag> notice(new gloox::Tag("message"));
        new gloox::Tag(notice.get(), "l");
        SendToRoom(room, notice.get());
        if (found != m_rooms.end()) {
            found->second.room->leave();
            delete found->second.room;
            m_rooms.erase(found);
        }
        SendMembership("x:d:m", room, OwnUser());
        return ResultOk;
    }

    int LeaveRegionRoom(const char* province, const char* title) {
        char name[kRegionLeaveBuffer];
        if (MakeRegionRoomName(province, title, name, sizeof name) == 0) {
            return ResultBadArgument;
        }
        return LeaveRoom(name);
    }

    int QueryRoomList() {
        ExtendedClient* client = Owner().Session();
        if (client == nullptr) {
            return ResultNotReady;
        }
        SendQuery(*client, "qrs", "x:r", nullptr, ContextRoomList);
        return ResultOk;
    }

    // Invites jid (mediated by the room). The invitee becomes a member once it accepts, by
    // joining the room: nobody is registered in a room by another.
    int InviteToRoom(const char* room, const char* jid) {
        QuietRoom* joined = nullptr;
        if (jid == nullptr) {
            return ResultBadArgument;
        }
        if (int result = FindRoomObject(room, &joined); result != ResultOk) {
            return result;
        }
        joined->invite(gloox::JID(jid), "join");
        return ResultOk;
    }

    // Declines the invitation into room from inviter (a mediated decline, which the room passes
    // on to the inviter).
    int DeclineInvitation(const char* room, const char* inviter) {
        ExtendedClient* client = Owner().Session();
        if (IsEmpty(room) || IsEmpty(inviter) || client == nullptr) {
            return ResultBadArgument;
        }
        gloox::Tag message("message");
        message.addAttribute("to", RoomAddress(room));
        auto* user = new gloox::Tag(&message, "x", "xmlns", gloox::XMLNS_MUC_USER);
        new gloox::Tag(user, "decline", "to", inviter);
        client->send(message.clone());
        return ResultOk;
    }

    int SetRoomSubject(const char* room, const char* subject) {
        QuietRoom* joined = nullptr;
        if (subject == nullptr) {
            return ResultBadArgument;
        }
        if (int result = FindRoomObject(room, &joined); result != ResultOk) {
            return result;
        }
        joined->setSubject(subject);
        return ResultOk;
    }

    int QueryRoomMembers(const char* room) {
        if (room == nullptr) {
            return ResultBadArgument;
        }
        ExtendedClient* client = Owner().Session();
        if (client == nullptr) {
            return ResultNotReady;
        }
        SendQuery(*client, NextRequestId("qrm"), "x:r:m", room, ContextRoomMembers);
        return ResultOk;
    }

    int SendRoomText(const char* room, const char* text) {
        ExtendedClient* client = Owner().Session();
        if (room == nullptr || text == nullptr || client == nullptr) {
            return ResultBadArgument;
        }
        gloox::Tag message("message");
        message.addAttribute("type", "groupchat");
        message.addAttribute("to", RoomAddress(room));
        message.addAttribute("from", OwnUser() + "@" + Server() + "/mv");
        new gloox::Tag(&message, "body", text);
        client->send(message.clone());
        return ResultOk;
    }

    // Asks for count messages of the room's history from index on (newest first), as the
    // history stood at startTime. They arrive as room messages carrying an h child.
    int QueryRoomHistory(const char* room, const char* startTime, int index, int count) {
        ExtendedClient* client = Owner().Session();
        if (IsEmpty(room) || startTime == nullptr || index < 0 || count < 1 || client == nullptr) {
            return ResultBadArgument;
        }
        gloox::Tag iq("iq");
        iq.addAttribute("type", "get");
        auto* page = new gloox::Tag(&iq, "h", "xmlns", "r:h");
        page->addAttribute("n", room);
        page->addAttribute("t", startTime);
        page->addAttribute("i", index);
        page->addAttribute("c", count);
        client->send(iq.clone());
        return ResultOk;
    }

    // Sends a copy of message to the room as a groupchat message (file offers, leave notice).
    int SendToRoom(const char* room, const gloox::Tag* message) {
        ExtendedClient* client = Owner().Session();
        if (room == nullptr || message == nullptr || client == nullptr) {
            return ResultBadArgument;
        }
        gloox::Tag* copy = message->clone();
        copy->addAttribute("type", "groupchat");
        copy->addAttribute("to", RoomAddress(room));
        client->send(copy);
        return ResultOk;
    }

    // Answers routed by context: room list (65451), members (65452), information (65455).
    // They are the server's: an answer from anywhere else is dropped.

    void HandleRoomList(const gloox::IQ& iq, const gloox::Tag& stanza) {
        const gloox::Tag* list = ServerAnswer(iq, stanza, "x:r");
        if (list == nullptr) {
            return;
        }
        std::vector<std::string> names;
        std::vector<unsigned char> owners;
        for (const gloox::Tag* room : list->findChildren("r")) {
            if (!room->findAttribute("n").empty()) {
                names.push_back(room->findAttribute("n"));
                owners.push_back(room->findAttribute("o") == "1" ? 1 : 0);
            }
        }
        if (!names.empty()) {
            ReportRoomList(names, owners);
        }
    }

    void HandleRoomMembers(const gloox::IQ& iq, const gloox::Tag& stanza) {
        const gloox::Tag* list = ServerAnswer(iq, stanza, "x:r:m");
        if (list == nullptr || list->findAttribute("n").empty()) {
            return;
        }
        std::vector<std::string> members;
        for (const gloox::Tag* member : list->findChildren("m")) {
            if (!member->findAttribute("n").empty()) {
                members.push_back(member->findAttribute("n"));
            }
        }
        if (!members.empty()) {
            std::vector<const char*> texts = CStrings(members);
            m_handler->OnRoomMembers(list->findAttribute("n").c_str(), texts.data(),
                                     static_cast<int>(texts.size()));
        }
    }

    // An error answer is a failure for the room asked about: servers need not echo the query.
    void HandleRoomInfo(const gloox::IQ& iq, const gloox::Tag& stanza) {
        if (m_handler == nullptr || !Owner().IsFromServer(iq.from())) {
            return;
        }
        const auto asked = m_roomInfoQueries.find(iq.id());
        const std::string room = asked != m_roomInfoQueries.end() ? asked->second : "";
        if (asked != m_roomInfoQueries.end()) {
            m_roomInfoQueries.erase(asked);
        }
        if (iq.subtype() == gloox::IQ::Error) {
            if (!room.empty()) {
                m_handler->OnRoomInfoFailed(room.c_str());
            }
            return;
        }
        const gloox::Tag* info = stanza.findChild("q", "xmlns", "x:r:i");
        if (info == nullptr || info->findAttribute("n").empty()) {
            return;
        }
        RoomInfoRecord record;
        record.memberCount = LeadingDecimal(info->findAttribute("c"));
        record.subject = info->findAttribute("s");
        m_handler->OnRoomInfo(info->findAttribute("n").c_str(), &record);
    }

    // Empties the room table when the session is released. The rooms are dropped without a
    // word to the server; the library client they belong to goes right after them.
    void ClearRooms() {
        for (auto& entry : m_rooms) {
            delete entry.second.room;
        }
        m_rooms.clear();
        m_roomInfoQueries.clear();
    }
    const std::map<std::string, RoomEntry>& Rooms() const { return m_rooms; }
    const std::map<std::string, std::string>& PendingSubjects() const { return m_pendingSubjects; }

    // Prepares a new library client for rooms: invitations reach this object, and the room-user
    // extension that carries them is known before any room exists.
    void AttachRooms(ExtendedClient& client) {
        client.registerStanzaExtension(new gloox::MUCRoom::MUCUser());
        client.registerMUCInvitationHandler(this);
    }

    // gloox::MUCRoomHandler

    void handleMUCParticipantPresence(gloox::MUCRoom* room,
                                      const gloox::MUCRoomParticipant participant,
                                      const gloox::Presence& presence) override {
        const std::string nick = participant.nick != nullptr ? participant.nick->resource() : "";
        if (presence.presence() == gloox::Presence::Available && nick == OwnUser()) {
            QueryRoomInfo(room->name());
        }
        if (m_handler != nullptr) {
            m_handler->OnMemberStatus(room->name().c_str(), nick.c_str(), presence.presence());
        }
    }

    // Room messages, from a joined room or (room null) from one the user is only a member of.
    // Only this server's room service relays room traffic.
    void handleMUCMessage(gloox::MUCRoom* room, const gloox::Message& msg, bool priv) override {
        if (Owner().Session() == nullptr || msg.from().server() != RoomHost()) {
            return;
        }
        if (msg.body().empty() && msg.findExtension(gloox::ExtCustom) == nullptr) {
            return;  // neither text nor a private child: nothing for the application
        }
        if (msg.when() != nullptr) {
            return;  // replayed by the room service on join; history comes by request
        }
        const std::vector<const gloox::Tag*> children = PrivateChildren(msg);
        const std::string nick = msg.from().resource();
        const std::string name = msg.from().username();
        if (!HasChild(children, "h") && nick == OwnUser()) {
            return;  // the echo of an own message
        }
        if (nick.empty()) {
            return;
        }
        DispatchRoomMessage(name, nick, msg, children);
    }

    bool handleMUCRoomCreation(gloox::MUCRoom* room) override {
        room->requestRoomConfig();
        return true;
    }

    void handleMUCSubject(gloox::MUCRoom* room, const std::string& nick,
                          const std::string& subject) override {
        if (m_handler != nullptr) {
            m_handler->OnRoomSubject(room->name().c_str(), subject.c_str());
        }
    }

    void handleMUCInviteDecline(gloox::MUCRoom* room, const gloox::JID& invitee,
                                const std::string& reason) override {}
    void handleMUCError(gloox::MUCRoom* room, gloox::StanzaError error) override {}
    void handleMUCInfo(gloox::MUCRoom* room, int features, const std::string& name,
                       const gloox::DataForm* infoForm) override {}
    void handleMUCItems(gloox::MUCRoom* room, const gloox::Disco::ItemList& items) override {}

    // gloox::MUCRoomConfigHandler

    void handleMUCConfigList(gloox::MUCRoom* room, const gloox::MUCListItemList& items,
                             gloox::MUCOperation operation) override {}

    // Submits the received form with the program's settings (persistence for private rooms,
    // invitations and subject changes allowed, presence broadcast to everyone).
    void handleMUCConfigForm(gloox::MUCRoom* room, const gloox::DataForm& form) override {
        const auto pending = m_pendingSubjects.find(room->name());
        const bool regionRoom = pending != m_pendingSubjects.end();
        auto* submit = new gloox::DataForm(gloox::TypeSubmit);
        for (const gloox::DataFormField* field : form.fields()) {
            if (field->name().empty()) {
                continue;
            }
            const bool broadcast = field->name() == "muc#roomconfig_presencebroadcast";
            auto* answer = new gloox::DataFormField(broadcast ? gloox::DataFormField::TypeListMulti
                                                              : gloox::DataFormField::TypeNone);
            answer->setName(field->name());
            answer->setValues(field->values());
            if (field->name() == "muc#roomconfig_persistentroom" && !regionRoom) {
                answer->setValue("1");
            } else if (field->name() == "muc#roomconfig_allowinvites" ||
                       field->name() == "muc#roomconfig_changesubject") {
                answer->setValue("1");
            } else if (broadcast) {
                answer->setValues({"moderator", "participant", "visitor"});
            } else if (field->name() == "muc#roomconfig_roomdesc" && regionRoom) {
                answer->setValue(pending->second);
            }
            submit->addField(answer);
        }
        room->setRoomConfig(submit);
    }

    void handleMUCConfigResult(gloox::MUCRoom* room, bool success,
                               gloox::MUCOperation operation) override {
        const std::string name = room->name();
        const auto pending = m_pendingSubjects.find(name);
        if (pending != m_pendingSubjects.end()) {
            const std::string subject = pending->second;
            m_pendingSubjects.erase(pending);
            SetRoomSubject(name.c_str(), subject.c_str());
            return;
        }
        if (operation != gloox::SendRoomConfig || !success || Owner().Session() == nullptr) {
            return;
        }
        SendMembership("x:s:m", name, OwnUser());
        if (m_handler != nullptr) {
            m_handler->OnRoomCreated(name.c_str());
        }
    }

    void handleMUCRequest(gloox::MUCRoom* room, const gloox::DataForm& form) override {}

    // gloox::MUCInvitationHandler

    // Tells the application of an invitation into a room, which the user accepts by joining
    // the room (JoinRoom) or declines (DeclineInvitation): nothing is joined unasked. Only
    // invitations relayed by this server's room service are taken, and none from a user on the
    // black list or into a room already joined.
    void handleMUCInvitation(const gloox::JID& room, const gloox::JID& from,
                             const std::string& reason, const std::string& body,
                             const std::string& password, bool cont,
                             const std::string& thread) override {
        if (from.full().empty() || Owner().Session() == nullptr || room.server() != RoomHost() ||
            room.username().empty() || Owner().IsBlackListed(from.bare())) {
            return;
        }
        const auto known = m_rooms.find(room.username());
        if (known != m_rooms.end() && known->second.room != nullptr) {
            return;
        }
        if (m_handler != nullptr) {
            m_handler->OnRoomInvitation(room.username().c_str(), from.bare().c_str());
        }
    }

  protected:
    T& Owner() { return static_cast<T&>(*this); }

    int m_requestCounter = 0;
    IMUCRoomHandler* m_handler = nullptr;
    std::map<std::string, RoomEntry> m_rooms;
    std::map<std::string, std::string> m_pendingSubjects;
    // Room-information queries waiting for their answer: request id -> room.
    std::map<std::string, std::string> m_roomInfoQueries;

  private:
    static constexpr int kCreateAttempts = 21;
    static constexpr int kPrivateNameLetters = 12;
    static constexpr int kRegionNameCapacity = 10;
    static constexpr int kRegionLeaveBuffer = 16;
    static constexpr int kRequestIdCount = 1000;

    // What the h child of a history message says.
    struct PageMark {
        bool lastOfPage = false;
        bool moreHistory = true;
        bool hasTime = false;
        std::string time;
    };

    // Own user name and server host: those of the session's login JID.
    std::string OwnUser() { return Owner().Session()->jid().username(); }
    std::string Server() { return Owner().Session()->jid().server(); }
    std::string RoomHost() { return "conference." + Server(); }
    std::string RoomAddress(const std::string& room) { return room + "@" + RoomHost(); }

    // The own user name, "_", a digit and lower-case letters from the system's random source:
    // a name nobody else can guess, to join the room or to take the name first.
    std::string NewPrivateRoomName() {
        std::string name = OwnUser() + "_";
        name += static_cast<char>('0' + SystemRandomBelow(10));
        for (int letter = 0; letter < kPrivateNameLetters; ++letter) {
            name += static_cast<char>('a' + SystemRandomBelow(26));
        }
        return name;
    }

    // Sets the owner flag (making the entry) and joins, making the room object when needed.
    int JoinNamedRoom(const std::string& name, unsigned char owner) {
        RoomEntry& entry = m_rooms[name];
        entry.owner = owner;
        if (entry.room == nullptr) {
            const gloox::JID nick(RoomAddress(name) + "/" + OwnUser());
            entry.room = new QuietRoom(Owner().Session(), nick, this, this);
        }
        entry.room->join(gloox::Presence::Available, "", 0);
        return ResultOk;
    }

    // The room object of a table entry: 3 for a null name, no session or an unknown room,
    // 2 for an entry without room object.
    int FindRoomObject(const char* room, QuietRoom** joined) {
        if (room == nullptr || Owner().Session() == nullptr) {
            return ResultBadArgument;
        }
        auto found = m_rooms.find(room);
        if (found == m_rooms.end()) {
            return ResultBadArgument;
        }
        if (found->second.room == nullptr) {
            return ResultNotReady;
        }
        *joined = found->second.room;
        return ResultOk;
    }

    // "qri" or "qrm" and the shared counter, 0 to 999.
    std::string NextRequestId(const char* prefix) {
        return NextCountedId(prefix, m_requestCounter, kRequestIdCount);
    }

    void QueryRoomInfo(const std::string& room) {
        if (ExtendedClient* client = Owner().Session()) {
            const std::string id = NextRequestId("qri");
            m_roomInfoQueries[id] = room;
            SendQuery(*client, id, "x:r:i", room.c_str(), ContextRoomInfo);
        }
    }

    void SendQuery(ExtendedClient& client, const std::string& id, const char* xmlns,
                   const char* room, int context) {
        gloox::Tag iq("iq");
        iq.addAttribute("type", "get");
        iq.addAttribute("id", id);
        iq.addAttribute("to", Server());
        auto* query = new gloox::Tag(&iq, "q", "xmlns", xmlns);
        if (room != nullptr) {
            query->addAttribute("n", room);
        }
        client.sendTracked(&iq, static_cast<CIqHandlerT<T>*>(&Owner()), context);
    }

    // Registration (x:s:m) or removal (x:d:m) of member in room.
    void SendMembership(const char* xmlns, const std::string& room, const std::string& member) {
        ExtendedClient* client = Owner().Session();
        if (client == nullptr) {
            return;
        }
        gloox::Tag iq("iq");
        iq.addAttribute("type", "set");
        iq.addAttribute("to", Server());
        auto* change = new gloox::Tag(&iq, "r", "xmlns", xmlns);
        change->addAttribute("n", room);
        change->addAttribute("m", member);
        client->send(iq.clone());
    }

    // The answer's q child in xmlns, when the answer is the server's and someone listens.
    const gloox::Tag* ServerAnswer(const gloox::IQ& iq, const gloox::Tag& stanza,
                                   const char* xmlns) {
        if (m_handler == nullptr || !Owner().IsFromServer(iq.from())) {
            return nullptr;
        }
        return stanza.findChild("q", "xmlns", xmlns);
    }

    void ReportRoomList(const std::vector<std::string>& names,
                        const std::vector<unsigned char>& owners) {
        for (size_t i = 0; i < names.size(); ++i) {
            m_rooms[names[i]].owner = owners[i];
        }
        std::vector<const char*> texts = CStrings(names);
        m_handler->OnRoomList(texts.data(), owners.data(), static_cast<int>(texts.size()));
    }

    static std::vector<const char*> CStrings(const std::vector<std::string>& texts) {
        std::vector<const char*> pointers;
        for (const std::string& text : texts) {
            pointers.push_back(text.c_str());
        }
        return pointers;
    }

    // The message's children in document order (the private ones among them are matched by
    // name alone, as the custom filter does): from the stanza as received when it is the one
    // being dispatched, else from the custom extensions.
    static std::vector<const gloox::Tag*> PrivateChildren(const gloox::Message& msg) {
        std::vector<const gloox::Tag*> children;
        const gloox::Tag* received = ExtendedClient::currentStanza();
        if (received != nullptr && received->name() == "message" &&
            received->findAttribute("from") == msg.from().full()) {
            children.assign(received->children().begin(), received->children().end());
            return children;
        }
        for (const gloox::StanzaExtension* extension : msg.extensions()) {
            if (extension->extensionType() == gloox::ExtCustom) {
                if (const gloox::Tag* element =
                        static_cast<const gloox::StanzaCustom*>(extension)->element()) {
                    children.push_back(element);
                }
            }
        }
        return children;
    }

    static bool HasChild(const std::vector<const gloox::Tag*>& children, const char* name) {
        for (const gloox::Tag* child : children) {
            if (child->name() == name) {
                return true;
            }
        }
        return false;
    }

    // Reads an h child into mark; its server time goes to the application.
    void ReadPageMark(const gloox::Tag& history, PageMark& mark) {
        mark.lastOfPage = history.findAttribute("l") == "1";
        mark.moreHistory = history.findAttribute("e") != "1";
        mark.hasTime = history.hasAttribute("t");
        mark.time = history.findAttribute("t");
        const std::string& serverTime = history.findAttribute("st");
        if (!serverTime.empty() && m_handler != nullptr) {
            m_handler->OnServerTime(serverTime.c_str());
        }
    }

    // Takes the private children in order; the first r, l or f ends the handling, else the
    // message is a room text.
    void DispatchRoomMessage(const std::string& room, const std::string& nick,
                             const gloox::Message& msg,
                             const std::vector<const gloox::Tag*>& children) {
        const bool historyMark = HasChild(children, "h");
        PageMark mark;
        for (size_t i = 0; i < children.size(); ++i) {
            const gloox::Tag& child = *children[i];
            if (child.name() == "h") {
                ReadPageMark(child, mark);
            } else if (child.name() == "r") {
                HandleFileOffer(room, nick, child, children, i + 1, historyMark);
                return;
            } else if (child.name() == "l") {
                if (m_handler != nullptr) {
                    m_handler->OnMemberStatus(room.c_str(), nick.c_str(), RoomMemberLeftByNotice);
                }
                return;
            } else if (child.name() == "f") {
                if (m_handler != nullptr) {
                    m_handler->OnRoomFileOffer(
                        room.c_str(), nick.c_str(), child.findAttribute("h").c_str(),
                        LeadingDecimal(child.findAttribute("t")), nullptr, 0, 0);
                }
                return;
            }
        }
        if (m_handler != nullptr) {
            m_handler->OnRoomMessage(room.c_str(), nick.c_str(), msg.body().c_str(),
                                     mark.hasTime ? mark.time.c_str() : nullptr, mark.lastOfPage,
                                     mark.moreHistory);
        }
    }

    // A room file offer: told to the application when a history mark follows it, and always
    // handed to the room transfers, which fetch the file.
    void HandleFileOffer(const std::string& room, const std::string& nick, const gloox::Tag& offer,
                         const std::vector<const gloox::Tag*>& children, size_t next,
                         bool historyMark) {
        const std::string mimeType = offer.findAttribute("mine-type");
        OfflineFileInfo record;
        record.from = nick.c_str();
        record.hash = offer.findAttribute("hash").c_str();
        record.name = offer.findAttribute("name").c_str();
        record.kind = MimeTypeToKind(mimeType);
        record.size = LeadingDecimal(offer.findAttribute("size"));
        record.groupId = LeadingDecimal(offer.findAttribute("group"));
        record.groupCount = LeadingDecimal(offer.findAttribute("count"));
        record.groupIndex = LeadingDecimal(offer.findAttribute("index"));
        for (size_t i = next; i < children.size(); ++i) {
            if (children[i]->name() != "h") {
                continue;
            }
            PageMark mark;
            ReadPageMark(*children[i], mark);
            if (m_handler != nullptr) {
                m_handler->OnRoomFileOffer(room.c_str(), nick.c_str(), record.hash, record.kind,
                                           mark.hasTime ? mark.time.c_str() : nullptr,
                                           mark.lastOfPage, mark.moreHistory);
            }
            break;
        }
        Owner().OnRoomFileOffer(room.c_str(), &record, historyMark ? 1 : 0);
    }
};
