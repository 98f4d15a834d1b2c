#pragma once

#include <gloox/tag.h>

#include <map>
#include <string>

#include "core/COfflineFileT.h"
#include "core/IMUCRoomHandler.h"

inline constexpr FileTransferVocabulary kRoomFileVocabulary = {
    "room",           "xmpp:room:file", "rrf", "srf", "grf", ContextRoomUpload, ContextRoomChunkAck,
    ContextRoomChunk, &kFileNames};

// File transfers into rooms.
template <class T>
class CRoomFileT : public COfflineFileT<T, CRoomFileT<T>> {
  public:
    CRoomFileT() : COfflineFileT<T, CRoomFileT<T>>(kRoomFileVocabulary) {}

    void SetMUCRoomHandler(IMUCRoomHandler* handler) { m_roomHandler = handler; }

    // A room offer from the room message handler; starts the download at once, unless it is the
    // user's own file coming back from the room (echo flag 0) or no file folder is set.
    void OnRoomFileOffer(const char* room, const OfflineFileInfo* file, int echoFlag) {
        ExtendedClient* client = this->Owner().Session();
        if (IsEmpty(room) || client == nullptr || file == nullptr || IsEmpty(file->from)) {
            return;
        }
        if ((echoFlag == 0 && IsOwnName(*client, file->from)) ||
            this->Owner().MediaFolder().empty()) {
            return;
        }
        std::string path;
        if (this->Download(file, &path, 0) == ResultOk) {
            m_pathRooms[path] = room;
        }
    }

    // The download side's per-object operations: no receipt in rooms, and the received file is
    // reported with its room.
    void sendReceipt(const std::string& /*peer*/, int /*kind*/, const std::string& /*hash*/) {}
    bool onFileDownloaded(const std::string& from, const std::string& localPath,
                          const std::string& hash, int kind, int os) {
        auto room = m_pathRooms.find(localPath);
        if (room == m_pathRooms.end()) {
            return false;
        }
        const std::string roomName = room->second;
        m_pathRooms.erase(room);
        if (m_roomHandler == nullptr) {
            return false;
        }
        ReceivedFileInfo info = this->ReceivedFile(from, localPath, hash, kind, os);
        info.room = roomName.c_str();
        if (kind == this->kVoiceClipKind && !this->ReadVoiceClip(localPath, &info)) {
            return false;
        }
        m_roomHandler->OnRoomFileReceived(&info);
        return true;
    }

    // Upload side: the notice and the offer go to the room as groupchat messages; progress
    // and failure go to the room listener (`to` is the room's name).
    void sendFileNotice(const std::string& room, const std::string& hash, int kind) {
        if (room.empty() || hash.empty()) {
            return;
        }
        gloox::Tag message("message");
        auto* notice = new gloox::Tag(&message, "f");
        notice->addAttribute("h", hash);
        notice->addAttribute("t", kind);
        this->Owner().SendToRoom(room.c_str(), &message);
    }
    void sendFileOffer(const std::string& room, const std::string& hash, const std::string& mime,
                       const std::string& remoteName, int size) {
        if (room.empty() || hash.empty()) {
            return;
        }
        gloox::Tag message("message");
        auto* offer = new gloox::Tag(&message, "r");
        offer->addAttribute("hash", hash);
        offer->addAttribute("mine-type", mime);
        offer->addAttribute("name", remoteName);
        offer->addAttribute("size", size);
        offer->addAttribute("xmlns", "x:r:f");
        this->Owner().SendToRoom(room.c_str(), &message);
    }
    void onSendProgress(const std::string& path, const std::string& /*hash*/,
                        const std::string& room, int sent, int size) {
        if (m_roomHandler != nullptr) {
            m_roomHandler->OnRoomFileProgress(path.c_str(), room.c_str(), sent, size);
        }
    }
    void onTransferCancelled(const std::string& path, const std::string& /*hash*/,
                             const std::string& room) {
        if (m_roomHandler != nullptr) {
            m_roomHandler->OnRoomFileFailed(path.c_str(), room.c_str());
        }
    }

  protected:
    // Room senders are named by their user name; the session's own JID names the user too.
    static bool IsOwnName(ExtendedClient& client, const std::string& sender) {
        const gloox::JID& own = client.jid();
        return sender == own.username() || sender == own.bare() || sender == own.full();
    }

    IMUCRoomHandler* m_roomHandler = nullptr;
    std::map<std::string, std::string> m_pathRooms;  // local download path -> room name
};
