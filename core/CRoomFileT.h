#pragma once

#include "core/COfflineFileT.h"

class IMUCRoomHandler;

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

  protected:
    IMUCRoomHandler* m_roomHandler = nullptr;
};
