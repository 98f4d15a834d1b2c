/*
 * Implements the core's handler interfaces so that every text and list argument is read through
 * Touch, which walks a text to its NUL and adds its length to g_touched. TouchAll, TouchRecord and
 * TouchFile apply Touch over arrays, user records and received-file records, and the handler
 * classes call them in their overrides. Integer arguments are left unread. A target that registers
 * these handlers makes each callback from the core read everything it is handed while the
 * sanitizer watches.
 */
#pragma once

// Receivers of every core event that read each text and list they are handed, so that a
// dangling pointer or a wrong count shows under the address sanitizer.

#include <cstddef>

#include "core/IConnectionHandler.h"
#include "core/IJingleHandler.h"
#include "core/IMUCRoomHandler.h"
#include "core/IMessageHandler.h"
#include "core/IRosterHandler.h"
#include "core/IUserinfoHandler.h"
#include "core/OfflineFileInfo.h"
#include "core/ReceivedFileInfo.h"
#include "core/RoomInfoRecord.h"
#include "core/UserInfoRecord.h"

namespace fuzz {

// Where the lengths of touched texts go, so that the reads are not optimised away.
inline volatile size_t g_touched = 0;

// Reads a text to its end (null is allowed).
inline size_t Touch(const char* text) {
    // Reads every byte up to the NUL, so a text that was freed or has no NUL is read where the
    // sanitizer sees it. A null text gives 0.
    size_t length = 0;
    while (text != nullptr && text[length] != '\0') {
        ++length;
    }
    g_touched = g_touched + length;
    return length;
}

inline void TouchAll(const char* const* texts, int count) {
    // A null array touches nothing, and a count of 0 or less reads no element. Individual elements
    // may be null.
    for (int i = 0; texts != nullptr && i < count; ++i) {
        Touch(texts[i]);
    }
}

inline void TouchRecord(const UserInfoRecord& r) {
    // Every listed field goes through Touch, so each must be a C text; null fields are allowed.
    for (const char* text : {r.jid, r.nickname, r.email, r.avatarPath, r.avatarHash, r.province,
                             r.city, r.sex, r.birthday, r.signature, r.furtherText, r.photoCount}) {
        Touch(text);
    }
}

inline void TouchFile(const ReceivedFileInfo* file) {
    if (file != nullptr) {
        // Comma expressions: the calls run left to right, as separate statements would. A null
        // file is ignored.
        Touch(file->from), Touch(file->path), Touch(file->hash), Touch(file->room);
        Touch(file->downloadedPath);
    }
}

// Events that carry only integers, or nothing, have empty bodies because there is no text to read.
class TouchingConnectionHandler : public IConnectionHandler {
  public:
    void OnConnecting() override {}
    void OnRegisterSucceeded() override {}
    void OnRegisterFailed() override {}
    void OnAlreadyRegistered() override {}
    void OnLoggedIn() override {}
    void OnLoginFailed(int) override {}
    void OnSetPasswordSucceeded() override {}
    void OnSetPasswordFailed() override {}
    void OnPasswordSet() override {}
    void OnResetPassword(int) override {}
    void OnPassword(const char* password) override { Touch(password); }
    void OnInvalidUser() override {}
    void OnConnectionError(int) override {}
    void OnRegisterError(int) override {}
    void OnAuthCode(const char* code, int, int) override { Touch(code); }
    void OnAuthCodeError(int) override {}
    // hosts is read for count entries; TouchAll skips a null array.
    void OnServerList(const char* const* hosts, int count) override { TouchAll(hosts, count); }
    void OnVersionInfo(const char* version, int, const char* description) override {
        Touch(version), Touch(description);
    }
    void OnProfileIncomplete() override {}
    void OnPrtValue(int) override {}
};

class TouchingMessageHandler : public IMessageHandler {
  public:
    void OnMessage(const char* from, const char* text, const char* stamp) override {
        Touch(from), Touch(text), Touch(stamp);
    }
    void OnMessageAcked(const char* to, const char* text) override { Touch(to), Touch(text); }
    void OnMessageSendFailed(const char* to, const char* text) override { Touch(to), Touch(text); }
    void OnMessageSignal(const char* from, int, const char* hash) override {
        Touch(from), Touch(hash);
    }
    void OnNewFile(const char* from, const char* hash, int) override { Touch(from), Touch(hash); }
    void OnFileOffers(const OfflineFileInfo* files, int count) override {
        // Reads the from, hash, name and time texts of each of the count offers; the numeric
        // fields are left unread.
        for (int i = 0; i < count; ++i) {
            Touch(files[i].from), Touch(files[i].hash), Touch(files[i].name), Touch(files[i].time);
        }
    }
    void OnFileReceived(const ReceivedFileInfo* file) override { TouchFile(file); }
    void OnVibrate(const char* from) override { Touch(from); }
    void OnUiNotice(int, const char* body) override { Touch(body); }
    void OnFileSendProgress(const char* path, const char* hash, const char* jid, int,
                            int) override {
        Touch(path), Touch(hash), Touch(jid);
    }
    void OnFileTransferCancelled(const char* path, const char* hash, const char* jid) override {
        Touch(path), Touch(hash), Touch(jid);
    }
    void OnFileReceiveProgress(const char* hash, const char* from, int, int) override {
        Touch(hash), Touch(from);
    }
    void OnFileTransferFailed(const char* hash, const char* jid) override {
        Touch(hash), Touch(jid);
    }
    void OnFileSendCancelled(const char* hash, const char* from) override {
        Touch(hash), Touch(from);
    }
};

class TouchingRosterHandler : public IRosterHandler {
  public:
    void OnFriendRequest(const char* jid, const char* nickname, const char* message) override {
        Touch(jid), Touch(nickname), Touch(message);
    }
    void OnFriendAdded(const char* jid, const char* name) override { Touch(jid), Touch(name); }
    void OnAddFriendFailed(const char* jid) override { Touch(jid); }
    void OnFriendRemoved(const char* jid) override { Touch(jid); }
    void OnRemoveFriendFailed(const char* jid) override { Touch(jid); }
    // Both arrays are read for the same count, so a names array shorter than jids shows up as a
    // read past its end.
    void OnRoster(const char* const* jids, const char* const* names, int count) override {
        TouchAll(jids, count), TouchAll(names, count);
    }
    void OnPresence(const char* jid, int, int, const char* model, const char* version) override {
        Touch(jid), Touch(model), Touch(version);
    }
    void OnBlackList(const char* const* jids, int count) override { TouchAll(jids, count); }
    void OnBlackListAddFailed(const char* const* jids, int count) override {
        TouchAll(jids, count);
    }
    void OnBlackListRemoveFailed(const char* jid) override { Touch(jid); }
};

class TouchingUserinfoHandler : public IUserinfoHandler {
  public:
    // A null record is allowed and reads nothing.
    void OnUserInfo(const UserInfoRecord* record) override {
        if (record != nullptr) {
            TouchRecord(*record);
        }
    }
    void OnUserInfoResult(int, const char* jid, int) override { Touch(jid); }
    void OnRegisteredQueryResult(const char* user, int) override { Touch(user); }
    void OnOnlineUsers(const UserInfoRecord* records, int count, int) override {
        // Each of the count records is read in full; a null array reads nothing, whatever the
        // count.
        for (int i = 0; records != nullptr && i < count; ++i) {
            TouchRecord(records[i]);
        }
    }
    void OnPhotoDownloaded(const char* jid, const char* hash, const char* path, int) override {
        Touch(jid), Touch(hash), Touch(path);
    }
    void OnPhotoUploadProgress(const char* path, int, int) override { Touch(path); }
    void OnPhotoTransferCancelled(const char* path, const char* hash, int) override {
        Touch(path), Touch(hash);
    }
    void OnPhotoDownloadProgress(const char* hash, const char* from, int, int) override {
        Touch(hash), Touch(from);
    }
    void OnPhotoTransferFailed(const char* hash, const char* from, int) override {
        Touch(hash), Touch(from);
    }
    void OnPhotoDeleteResult(const char* hash, int) override { Touch(hash); }
};

class TouchingRoomHandler : public IMUCRoomHandler {
  public:
    // The rooms go through TouchAll. owners holds one byte per room, summed into m_owned so that
    // each of the count bytes is read.
    void OnRoomList(const char* const* rooms, const unsigned char* owners, int count) override {
        TouchAll(rooms, count);
        for (int i = 0; owners != nullptr && i < count; ++i) {
            m_owned += owners[i];
        }
    }
    void OnRoomMembers(const char* room, const char* const* members, int count) override {
        Touch(room), TouchAll(members, count);
    }
    void OnRoomCreated(const char* room) override { Touch(room); }
    void OnRoomInvitation(const char* room, const char* inviter) override {
        Touch(room), Touch(inviter);
    }
    void OnMemberStatus(const char* room, const char* nick, int) override {
        Touch(room), Touch(nick);
    }
    void OnRoomSubject(const char* room, const char* subject) override {
        Touch(room), Touch(subject);
    }
    // Only the room and the subject, through its std::string, are read from this event.
    void OnRoomInfo(const char* room, const RoomInfoRecord* info) override {
        Touch(room);
        if (info != nullptr) {
            Touch(info->subject.c_str());
        }
    }
    void OnRoomInfoFailed(const char* room) override { Touch(room); }
    void OnRoomMessage(const char* room, const char* sender, const char* text, const char* time,
                       int, int) override {
        Touch(room), Touch(sender), Touch(text), Touch(time);
    }
    void OnRoomFileReceived(const ReceivedFileInfo* file) override { TouchFile(file); }
    void OnRoomFileOffer(const char* room, const char* sender, const char* hash, int,
                         const char* time, int, int) override {
        Touch(room), Touch(sender), Touch(hash), Touch(time);
    }
    void OnRoomFileProgress(const char* path, const char* room, int, int) override {
        Touch(path), Touch(room);
    }
    void OnRoomFileFailed(const char* path, const char* room) override { Touch(path), Touch(room); }
    void OnServerTime(const char* time) override { Touch(time); }

  private:
    // Sum of the owner bytes from every OnRoomList so far; it is written and never read.
    unsigned m_owned = 0;
};

class TouchingJingleHandler : public IJingleHandler {
  public:
    void OnCallRequest(const char* peer, int, int, const char* stamp) override {
        Touch(peer), Touch(stamp);
    }
    void OnIsCallingRequest(const char* peer) override { Touch(peer); }
    void OnMissedCall(const char* peer) override { Touch(peer); }
    void OnPeerOffline(const char* peer) override { Touch(peer); }
    void OnIllegalUser(const char* user) override { Touch(user); }
    void OnPeerVersionTooLow(const char* user) override { Touch(user); }
    void OnCallAccepted(const char* peer, int, int) override { Touch(peer); }
    void OnCallDeclined(const char* peer, int) override { Touch(peer); }
    void OnHangUp(const char* peer) override { Touch(peer); }
    void OnVoiceReady(const char* peer) override { Touch(peer); }
    // The voice data arguments are left unread, so their buffer and length are not touched here.
    void OnVoiceData(const char*, const char*, int) override {}
    void OnCallFailed(int) override {}
};

}  // namespace fuzz
