#pragma once

#include <gloox/iq.h>
#include <gloox/tag.h>

#include "core/COfflineFileT.h"

class IUserinfoHandler;

inline constexpr FileTransferVocabulary kPhotoVocabulary = {"p",
                                                            "x:p",
                                                            "rp",
                                                            "sp",
                                                            "gp",
                                                            ContextPhotoUpload,
                                                            ContextPhotoChunkAck,
                                                            ContextPhotoChunk,
                                                            &kAlbumNames};

// The user's photo album on the server.
template <class T>
class CPhotosT : public COfflineFileT<T, CPhotosT<T>> {
  public:
    CPhotosT() : COfflineFileT<T, CPhotosT<T>>(kPhotoVocabulary) {}

    void SetUserinfoHandler(IUserinfoHandler* handler) { m_albumHandler = handler; }

    // IXmppClient::UploadPhoto, CancelPhotoUpload, DownloadPhoto and DeletePhoto once connected.
    int UploadPhoto(const char* path, const char* inlinePath, char* hashOut, int hashOutLength) {
        return ResultNotSupported;
    }
    int CancelUpload(const char* path) { return ResultNotSupported; }
    int RequestPhoto(const char* jid, const char* hash, unsigned int size, int inlineFlag) {
        return ResultNotSupported;
    }
    int DeletePhoto(const char* hash) { return ResultNotSupported; }
    // Reports the first deletion left unanswered for 20 s; run by the tick.
    void ExpireDeletes() {}

    // Answers routed by context: add (65461), delete (65462), inline picture (65463).
    void HandlePhotoAdd(const gloox::IQ& iq, const gloox::Tag& stanza) {}
    void HandleDeleteReply(const gloox::IQ& iq, const gloox::Tag& stanza) {}
    void HandlePhotoData(const gloox::IQ& iq, const gloox::Tag& stanza) {}

    // The album's upload reply reports an error code before the common handling.
    void OnUploadReply(int offset, int exist, int error) {}

  protected:
    IUserinfoHandler* m_albumHandler = nullptr;
};
