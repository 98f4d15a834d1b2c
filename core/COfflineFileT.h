#pragma once

#include <gloox/iq.h>
#include <gloox/tag.h>

#include <cstdio>
#include <list>
#include <map>
#include <string>
#include <type_traits>
#include <vector>

#include "core/CIndexT.h"
#include "core/ClientResult.h"
#include "core/RequestContext.h"
#include "core/files/DownloadEntry.h"
#include "core/files/UploadEntry.h"

class IMessageHandler;
struct OfflineFileInfo;

// Element and attribute names inside a transfer element: files and the album differ.
struct FileTransferNames {
    const char* file;    // file element of a request
    const char* hash;    // file hash
    const char* data;    // chunk element
    const char* size;    // file or chunk size
    const char* name;    // remote file name
    const char* mime;    // MIME string
    const char* offset;  // chunk offset
    const char* error;   // error code
    const char* exist;   // file already stored
    const char* end;     // last chunk
};

inline constexpr FileTransferNames kFileNames = {"file",      "hash",   "data",  "size",  "name",
                                                 "mine-type", "offset", "error", "exist", "end"};
inline constexpr FileTransferNames kAlbumNames = {"f", "h",      "d",   "size", "n",
                                                  "m", "offset", "err", "x",    "end"};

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
    const FileTransferNames* names;
};

inline constexpr FileTransferVocabulary kOfflineFileVocabulary = {"offline",
                                                                  "xmpp:offline:file",
                                                                  "rof",
                                                                  "sof",
                                                                  "gof",
                                                                  ContextOfflineUpload,
                                                                  ContextOfflineChunkAck,
                                                                  ContextOfflineChunk,
                                                                  &kFileNames};

// The file-transfer engine: uploads and downloads in 2048-byte chunks, served from the send
// pump. TClient is the client object, TFinal the final transfer class (for the one-to-one
// files the client object itself). The room and album objects hide the per-object operations
// (the notices, offers, reports and the download target) with their own; the engine reaches
// them through Self().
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
    COfflineFileT(const COfflineFileT&) = delete;
    COfflineFileT& operator=(const COfflineFileT&) = delete;
    ~COfflineFileT() {
        for (UploadEntry& entry : m_uploads) {
            CloseFile(entry.file);
        }
        for (DownloadEntry& entry : m_downloads) {
            CloseFile(entry.file);
        }
    }

    void SetMessageHandler(IMessageHandler* handler) { m_messageHandler = handler; }
    const FileTransferVocabulary& Vocabulary() const { return m_vocabulary; }

    // Moves this object's uploads and downloads; run by the send pump. Downloads wait while
    // an upload is queued.
    void PumpTransfers() {
        if (Owner().Session() == nullptr) {
            return;
        }
        if (!m_uploads.empty()) {
            PumpUploads();
            return;
        }
        PumpDownloads();
    }
    // Connection watchdog: every completed connection and soft disconnect.
    void OnConnectionEvent(int code) {
        RewindUploadsAfterReconnect(code);
        RewindHeadDownload();
    }

    // ---- Uploads: start, chunk pump, acknowledgements, notices, offers, cancellation ----

    // Queues an upload; group, name and the hash buffer may be null.
    int Upload(const char* to, const char* path, int kind, int* group, const char* name,
               char* hashOut, int hashOutLength) {
        return ResultNotSupported;
    }
    // Queues a voice clip that belongs to a group.
    int UploadVoiceClip(const char* to, const char* path, int* group) { return ResultNotSupported; }
    // Drops the pending upload of path to `to` and tells the peer.
    int CancelUpload(const char* to, const char* path) { return ResultNotSupported; }
    // The reply to an upload request (routed by context, `reply` names the object).
    void HandleUploadResult(const gloox::IQ& iq, const gloox::Tag& stanza, const char* element,
                            UploadReplyMember reply) {}
    void OnUploadReply(int offset, int exist, int error) {}
    void OnChunkAck(const std::string& id) {}

    // Per-object operations of the upload side (hidden by the room and album objects).
    void sendFileNotice(const std::string& to, const std::string& hash, int kind) {}
    void sendFileOffer(const std::string& to, const std::string& hash, const std::string& mime,
                       const std::string& remoteName, int size) {}
    void onSendProgress(const std::string& path, const std::string& hash, const std::string& to,
                        int sent, int size) {}
    void onTransferCancelled(const std::string& path, const std::string& hash,
                             const std::string& to) {}

    // ---- Downloads: start, chunk requests and writes, the offline list, receipts ----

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
    // A chunk reply (routed by context, `write` names the object).
    void HandleChunkResult(const gloox::IQ& iq, const gloox::Tag& stanza, const char* element,
                           ChunkWriteMember write) {}
    void WriteChunk(const std::string& data, const std::string& hash, int offset, int length,
                    int end, int os) {}

    // Per-object operations of the download side (hidden by the room and album objects).
    std::string resolveTarget(const std::string& serviceDomain, const std::string& peer) {
        return serviceDomain;
    }
    void sendReceipt(const std::string& peer, int kind, const std::string& hash) {}
    void onReceiveProgress(const std::string& hash, const std::string& from, int received,
                           int size) {}
    void onTransferFailed(const std::string& hash, const std::string& from) {}
    void onFileDownloaded(const std::string& from, const std::string& localPath,
                          const std::string& hash, int kind, int os) {}

  protected:
    // The final object for the per-object operations: the one-to-one files are their own.
    using Final = std::conditional_t<std::is_same_v<TClient, TFinal>, COfflineFileT, TFinal>;
    Final& Self() { return static_cast<Final&>(*this); }
    TClient& Owner() { return static_cast<TClient&>(*this); }

    static void CloseFile(std::FILE*& file) {
        if (file != nullptr) {
            std::fclose(file);
            file = nullptr;
        }
    }

    // Upload half of the pump and of the connection watchdog.
    void PumpUploads() {}
    void RewindUploadsAfterReconnect(int code) {}

    // Download half of the pump and of the connection watchdog.
    void PumpDownloads() {}
    void RewindHeadDownload() {}

    FileTransferVocabulary m_vocabulary;
    IMessageHandler* m_messageHandler = nullptr;

    // Upload state.
    struct PendingAck {
        std::string to;
        int offsetAfter = 0;
    };
    std::list<UploadEntry> m_uploads;
    std::map<std::string, PendingAck> m_pendingAcks;  // chunk IQ id -> recipient and offset
    std::map<int, int> m_groupIndexes;                // group id -> index of its latest file

    // Download state.
    std::list<DownloadEntry> m_downloads;
    std::map<int, std::vector<std::string>> m_groupPaths;  // group id -> files received so far
    unsigned short m_fileCounter = 0;                      // numbers local file names
};
