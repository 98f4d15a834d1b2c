#pragma once

#include <gloox/tag.h>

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

    // A room offer from the room message handler; starts the download at once.
    void OnRoomFileOffer(const char* room, const OfflineFileInfo* file, int echoFlag) {}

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
    IMUCRoomHandler* m_roomHandler = nullptr;
};
