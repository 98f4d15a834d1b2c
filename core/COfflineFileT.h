#pragma once

#include <gloox/iq.h>
#include <gloox/tag.h>

#include <string>

#include "core/CIndexT.h"
#include "core/ClientResult.h"
#include "core/RequestContext.h"

class IMessageHandler;
struct OfflineFileInfo;

// The words one file-transfer object uses on the wire.
struct FileTransferVocabulary {
    const char* element;         // transfer element name
    const char* xmlns;           // its namespace
    const char* uploadPrefix;    // id prefix of the upload request
    const char* chunkPrefix;     // id prefix of a sent chunk
    const char* downloadPrefix;  // id prefix of a download request
    int uploadContext;           // context of the upload request's reply
    int chunkAckContext;         // context of a chunk acknowledgement
    int downloadContext;         // context of a download reply
};

inline constexpr FileTransferVocabulary kOfflineFileVocabulary = {"offline",
                                                                  "xmpp:offline:file",
                                                                  "rof",
                                                                  "sof",
                                                                  "gof",
                                                                  ContextOfflineUpload,
                                                                  ContextOfflineChunkAck,
                                                                  ContextOfflineChunk};

// The file-transfer engine: uploads and downloads in 2048-byte chunks, served from the send
// pump. TClient is the client object, TFinal the final transfer class (for the one-to-one
// files the client object itself).
template <class TClient, class TFinal>
class COfflineFileT : public CIndexT<COfflineFileT<TClient, TFinal>> {
  public:
    // The members a reply context calls, held in the request router's tables.
    using UploadReplyMember = void (TClient::*)(int offset, int exist, int error);
    using ChunkAckMember = void (TClient::*)(const std::string& id);
    using ChunkWriteMember = void (TClient::*)(const std::string& data, const std::string& hash,
                                               int offset, int length, int end, int os);

    COfflineFileT() : m_vocabulary(kOfflineFileVocabulary) {}
    explicit COfflineFileT(const FileTransferVocabulary& vocabulary) : m_vocabulary(vocabulary) {}

    void SetMessageHandler(IMessageHandler* handler) { m_messageHandler = handler; }
    const FileTransferVocabulary& Vocabulary() const { return m_vocabulary; }

    // Queues an upload; group, name and the hash buffer may be null.
    int Upload(const char* to, const char* path, int kind, int* group, const char* name,
               char* hashOut, int hashOutLength) {
        return ResultNotSupported;
    }
    // Queues a voice clip that belongs to a group.
    int UploadVoiceClip(const char* to, const char* path, int* group) { return ResultNotSupported; }
    // Drops the pending upload of path to `to` and tells the peer.
    int CancelUpload(const char* to, const char* path) { return ResultNotSupported; }
    // Queues the download of an offered file; its local path goes into localPath when given.
    int Download(const OfflineFileInfo* file, std::string* localPath, int thumbnailFlag) {
        return ResultNotSupported;
    }
    // Drops the first pending download with this hash (0 also when none matches).
    int AbortDownload(const char* hash) { return ResultOk; }
    // The offline file list: query, answer (65444) and the no-delivery notice.
    int QueryFileList() { return ResultNotSupported; }
    void HandleFileList(const gloox::IQ& iq, const gloox::Tag& stanza) {}
    int ConfirmReceived(const char* from, const char* hash) { return ResultNotSupported; }
    // Moves this object's uploads and downloads; run by the send pump.
    void PumpTransfers() {}
    // Connection watchdog: every completed connection and soft disconnect.
    void OnConnectionEvent(int code) {}

    // Reply paths shared by the three transfer objects; `reply` and `write` name the object.
    void HandleUploadResult(const gloox::IQ& iq, const gloox::Tag& stanza, const char* element,
                            UploadReplyMember reply) {}
    void HandleChunkResult(const gloox::IQ& iq, const gloox::Tag& stanza, const char* element,
                           ChunkWriteMember write) {}

    // Members reached through the router's tables.
    void OnUploadReply(int offset, int exist, int error) {}
    void OnChunkAck(const std::string& id) {}
    void WriteChunk(const std::string& data, const std::string& hash, int offset, int length,
                    int end, int os) {}

  protected:
    TClient& Owner() { return static_cast<TClient&>(*this); }

    FileTransferVocabulary m_vocabulary;
    IMessageHandler* m_messageHandler = nullptr;
    unsigned short m_fileCounter = 0;
};
