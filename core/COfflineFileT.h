#pragma once

#include <gloox/gloox.h>
#include <gloox/iq.h>
#include <gloox/tag.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "core/CIndexT.h"
#include "core/ClientResult.h"
#include "core/HashString.h"
#include "core/IMessageHandler.h"
#include "core/RequestContext.h"
#include "core/files/DownloadEntry.h"
#include "core/files/FileKindNames.h"
#include "core/files/HashFileSha1.h"
#include "core/files/UploadEntry.h"
#include "core/xmpp/ExtendedClient.h"
#include "core/xmpp/RawFrame.h"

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
    using UploadReplyMember = void (TClient::*)(const gloox::IQ& iq, const gloox::Tag& stanza);
    using ChunkAckMember = void (TClient::*)(const std::string& id, bool refused);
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

    // Queues an upload of path to `to` (a peer's JID, a room name or the own JID); group, name
    // and the hash buffer may be null. 3 without to, path or session, or with a hash buffer
    // that cannot hold the hash and its terminator; 7 when the file cannot be read or is
    // empty; 2 when it cannot be hashed; 0 when queued (nothing is sent before the pump runs).
    int Upload(const char* to, const char* path, int kind, int* group, const char* name,
               char* hashOut, int hashOutLength) {
        if (to == nullptr || path == nullptr || Owner().Session() == nullptr ||
            (hashOut != nullptr && hashOutLength <= kSha1HexLength)) {
            return ResultBadArgument;
        }
        std::FILE* file = std::fopen(path, "rb");
        if (file == nullptr) {
            return ResultFileError;
        }
        // Every chunk is read after a seek: a buffer saves nothing and could hold stale bytes.
        std::setvbuf(file, nullptr, _IONBF, 0);
        const long size = FileSize(file);
        char sha1[kSha1HexLength + 1] = {};
        if (size < 1 || size > kMaxUploadSize) {
            std::fclose(file);
            return ResultFileError;
        }
        if (HashFileSha1(path, sha1, sizeof sha1) != ResultOk) {
            std::fclose(file);
            return ResultNotReady;
        }
        if (hashOut != nullptr) {
            std::memcpy(hashOut, sha1, sizeof sha1);
        }
        UploadEntry& entry = m_uploads.emplace_back();
        entry.file = file;
        entry.size = static_cast<int>(size);
        entry.to = to;
        entry.path = path;
        entry.kind = kind;
        entry.mime = KindMimeType(kind);
        entry.remoteName = RemoteUploadName(Owner().Now(), path, kind);
        const bool named = name != nullptr && name[0] != '\0';
        entry.hashValue = named ? name : sha1;
        entry.realHash = named ? sha1 : "";
        entry.groupId = JoinGroup(group, sha1);
        entry.groupIndex = entry.groupId != 0 ? m_groupIndexes[entry.groupId] : 0;
        entry.serial = ++m_uploadSerial;
        entry.chunkIq = MakeChunkIq(entry);
        return ResultOk;
    }
    // Queues a voice clip that belongs to a group: 3 unless all three are given.
    int UploadVoiceClip(const char* to, const char* path, int* group) {
        if (to == nullptr || path == nullptr || group == nullptr) {
            return ResultBadArgument;
        }
        return Upload(to, path, 2, group, nullptr, nullptr, 0);
    }
    // Drops the pending upload of path to `to` and tells the peer; 0 also when none matches.
    int CancelUpload(const char* to, const char* path) {
        if (to == nullptr || path == nullptr) {
            return ResultBadArgument;
        }
        for (auto it = m_uploads.begin(); it != m_uploads.end(); ++it) {
            if (it->path == path && it->to == to) {
                SendCancellation(it->to, it->hashValue);
                RemoveUpload(it);
                break;
            }
        }
        return ResultOk;
    }
    // The reply to an upload request (routed by context, `reply` names the object).
    void HandleUploadResult(const gloox::IQ& iq, const gloox::Tag& stanza, const char* element,
                            UploadReplyMember reply) {
        (void)element;
        (Owner().*reply)(iq, stanza);
    }
    // The server's answer to the head upload's start request, matched by the request's id:
    // where to start, that it holds the file already, or a refusal.
    void OnUploadReply(const gloox::IQ& iq, const gloox::Tag& stanza) {
        if (m_uploads.empty() || !Contains(m_uploads.front().requestIds, iq.id()) ||
            m_uploads.front().accepted) {
            return;
        }
        const StartAnswer answer = ReadStartAnswer(iq, stanza);
        if (answer.unanswered) {
            return;
        }
        const auto head = m_uploads.begin();
        if (answer.error != 0) {
            FailUpload(head, answer.error);
        } else if (answer.exist) {
            const UploadEntry entry = TakeUpload(head);
            Self().onSendProgress(entry.path, entry.hashValue, entry.to, entry.size, entry.size);
            Self().sendFileNotice(entry.to, NoticeHash(entry), entry.kind);
            Self().onUploadComplete(entry);
        } else if (answer.offset >= 0 && answer.offset < head->size) {
            Self().sendFileNotice(head->to, NoticeHash(*head), head->kind);
            head->accepted = true;
            head->sentOffset = answer.offset;
            head->acknowledgedOffset = answer.offset;
            head->timer = 0;
        } else {
            FailUpload(head, kImpossibleOffset);
        }
    }
    // The server's answer to one chunk: the offset it acknowledges, or a refusal (an error
    // reply), which fails that upload.
    void OnChunkAck(const std::string& id, bool refused) {
        const auto pending = m_pendingAcks.find(id);
        if (pending == m_pendingAcks.end()) {
            return;
        }
        const PendingAck ack = pending->second;
        m_pendingAcks.erase(pending);
        const auto entry =
            std::find_if(m_uploads.begin(), m_uploads.end(),
                         [&](const UploadEntry& e) { return e.serial == ack.serial; });
        if (entry == m_uploads.end()) {
            return;  // an upload that has ended since
        }
        if (refused) {
            FailUpload(entry, kChunkRefused);
            return;
        }
        entry->acknowledgedOffset = std::max(entry->acknowledgedOffset, ack.offsetAfter);
    }

    // Per-object operations of the upload side (hidden by the room and album objects).
    void sendFileNotice(const std::string& to, const std::string& hash, int kind) {
        ExtendedClient* client = Owner().Session();
        if (to.empty() || hash.empty() || client == nullptr) {
            return;
        }
        auto* message = ChatMessage(to);
        auto* notice = new gloox::Tag(message, "f");
        notice->addAttribute("h", hash);
        notice->addAttribute("t", kind);
        client->send(message);
    }
    void sendFileOffer(const std::string& to, const std::string& hash, const std::string& mime,
                       const std::string& remoteName, int size) {
        ExtendedClient* client = Owner().Session();
        if (to.empty() || hash.empty() || client == nullptr) {
            return;
        }
        auto* message = ChatMessage(to);
        auto* offer = new gloox::Tag(message, "r");
        offer->addAttribute("hash", hash);
        offer->addAttribute("xmlns", "x:o:f");
        offer->addAttribute("mime-type", mime);
        offer->addAttribute("name", remoteName);
        offer->addAttribute("size", size);
        client->send(message);
    }
    void onSendProgress(const std::string& path, const std::string& hash, const std::string& to,
                        int sent, int size) {
        if (m_messageHandler != nullptr) {
            m_messageHandler->OnFileSendProgress(path.c_str(), hash.c_str(), to.c_str(), sent,
                                                 size);
        }
    }
    void onTransferCancelled(const std::string& path, const std::string& hash,
                             const std::string& to) {
        if (m_messageHandler != nullptr) {
            m_messageHandler->OnFileTransferCancelled(path.c_str(), hash.c_str(), to.c_str());
        }
    }
    // The whole file is on the server: the files offer it to the recipient.
    void onUploadComplete(const UploadEntry& entry) {
        Self().sendFileOffer(entry.to, ChunkHash(entry), entry.mime, entry.remoteName, entry.size);
    }
    // An upload that ended without reaching its recipient (error is the server's code, or one
    // of the negative codes below); the files report it as cancelled.
    void onUploadFailed(const std::string& path, const std::string& hash, const std::string& to,
                        int error) {
        (void)error;
        Self().onTransferCancelled(path, hash, to);
    }

    // Why an upload failed when the server gave no code of its own.
    static constexpr int kRefusedWithoutCode = -1;  // an error reply without an error code
    static constexpr int kImpossibleOffset = -2;    // a start offset outside the file
    static constexpr int kChunkRefused = -3;        // an error reply to a chunk
    static constexpr int kReadFailed = -4;          // the local file could not be read
    static constexpr int kUnanswered = -5;          // every start request went unanswered
    static constexpr int kLinkFailed = -6;          // the connection kept failing mid-chunk

    // Seconds the pump waits for the answer to a start request, and how many it sends.
    static constexpr int kRequestWaitSeconds = 20;
    static constexpr int kRequestAttempts = 5;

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
    // One step of the head upload.
    void PumpUploads() {
        const auto head = m_uploads.begin();
        const int step = SendNextChunk(*head);
        if (step == kStepDone) {
            const UploadEntry entry = TakeUpload(head);
            Self().onUploadComplete(entry);
        } else if (step < 0) {
            FailUpload(head, step);
        }
    }
    // Chunks in flight are sent again; an upload whose connection failed with an I/O error five
    // times in a row while chunks were in flight is given up. A start request that went out
    // on the lost connection is sent again at once.
    void RewindUploadsAfterReconnect(int code) {
        std::vector<UploadEntry> given;
        for (auto it = m_uploads.begin(); it != m_uploads.end();) {
            if (it->sentOffset != it->acknowledgedOffset) {
                it->ioErrorCount = code == gloox::ConnIoError ? it->ioErrorCount + 1 : 0;
                it->sentOffset = it->acknowledgedOffset;
            }
            if (it->requestSent && !it->accepted) {
                it->requestSent = false;
                it->requestAttempts = 0;
            }
            if (it->ioErrorCount >= kIoErrorLimit) {
                given.push_back(TakeUpload(it++));
            } else {
                ++it;
            }
        }
        for (const UploadEntry& entry : given) {
            Self().onTransferCancelled(entry.path, entry.hashValue, entry.to);
        }
    }

    // Download half of the pump and of the connection watchdog.
    void PumpDownloads() {}
    void RewindHeadDownload() {}

    // Upload internals.
    static constexpr int kChunkSize = 2048;
    static constexpr int kWindowBytes = 4096;  // at most this much sent and not acknowledged
    static constexpr int kStallSeconds = 20;
    static constexpr int kIoErrorLimit = 5;
    static constexpr int kSha1HexLength = 40;
    static constexpr long kMaxUploadSize = std::numeric_limits<int>::max();
    // What one pump step left the head upload in; a failure is one of the negative codes.
    static constexpr int kStepDone = 0;
    static constexpr int kStepContinue = 1;

    // The start answer as read from a reply.
    struct StartAnswer {
        bool unanswered = false;  // nothing in it for the transfer: keep waiting
        int error = 0;
        bool exist = false;
        int offset = 0;
    };

    static long FileSize(std::FILE* file) {
        if (std::fseek(file, 0, SEEK_END) != 0) {
            return -1;
        }
        const long size = std::ftell(file);
        std::rewind(file);
        return size;
    }
    static int ReadInt(const std::string& text) {
        return static_cast<int>(std::strtol(text.c_str(), nullptr, 10));
    }
    static bool Contains(const std::vector<std::string>& ids, const std::string& id) {
        return std::find(ids.begin(), ids.end(), id) != ids.end();
    }
    // The hash the chunks carry: the real one once the first chunk of a named upload went out.
    const std::string& ChunkHash(const UploadEntry& entry) const {
        const gloox::Tag* transfer = entry.chunkIq->findChild(m_vocabulary.element);
        const gloox::Tag* chunk =
            transfer != nullptr ? transfer->findChild(m_vocabulary.names->data) : nullptr;
        return chunk != nullptr ? chunk->findAttribute(m_vocabulary.names->hash) : entry.hashValue;
    }
    static const std::string& NoticeHash(const UploadEntry& entry) {
        return entry.realHash.empty() ? entry.hashValue : entry.realHash;
    }
    static gloox::Tag* ChatMessage(const std::string& to) {
        auto* message = new gloox::Tag("message");
        message->addAttribute("type", "chat");
        message->addAttribute("to", to);
        return message;
    }

    // The group of a new upload: none without a pointer; a new group (numbered from the file's
    // hash, stored through the pointer) when it points to 0; else the next file of that group.
    int JoinGroup(int* group, const char* sha1) {
        if (group == nullptr) {
            return 0;
        }
        if (*group != 0) {
            ++m_groupIndexes[*group];
            return *group;
        }
        *group = static_cast<int>(HashString(sha1));
        m_groupIndexes.clear();
        m_groupIndexes[*group] = 0;
        return *group;
    }

    // The IQ every chunk of the upload reuses: its transfer element holds an empty chunk
    // element with the hash.
    std::unique_ptr<gloox::Tag> MakeChunkIq(const UploadEntry& entry) const {
        auto iq = std::make_unique<gloox::Tag>("iq");
        iq->addAttribute("type", "set");
        iq->addAttribute("to", entry.to);
        auto* transfer =
            new gloox::Tag(iq.get(), m_vocabulary.element, "xmlns", m_vocabulary.xmlns);
        auto* chunk = new gloox::Tag(transfer, m_vocabulary.names->data);
        chunk->addAttribute(m_vocabulary.names->hash, entry.hashValue);
        return iq;
    }
    gloox::Tag* ChunkElement(UploadEntry& entry) const {
        gloox::Tag* transfer = entry.chunkIq->findChild(m_vocabulary.element);
        return transfer != nullptr ? transfer->findChild(m_vocabulary.names->data) : nullptr;
    }

    // One step of an upload: the start request and its wait, a chunk, the wait for
    // acknowledgements, or the end.
    int SendNextChunk(UploadEntry& entry) {
        if (entry.file == nullptr || entry.chunkIq == nullptr || entry.to.empty() ||
            entry.sentOffset < 0) {
            return kReadFailed;
        }
        if (!entry.accepted) {
            return AwaitStart(entry);
        }
        if (entry.sentOffset - entry.acknowledgedOffset >= kWindowBytes ||
            (entry.sentOffset >= entry.size && entry.acknowledgedOffset < entry.sentOffset)) {
            CheckUploadStall(entry);
            return kStepContinue;
        }
        if (entry.acknowledgedOffset >= entry.size) {
            return kStepDone;
        }
        return SendChunk(entry);
    }

    // Sends the start request, again after kRequestWaitSeconds without an answer, and gives
    // up after kRequestAttempts of them.
    int AwaitStart(UploadEntry& entry) {
        const time_t now = Owner().Now();
        if (entry.requestSent) {
            if (now - entry.timer <= kRequestWaitSeconds) {
                return kStepContinue;
            }
            if (entry.requestAttempts >= kRequestAttempts) {
                return kUnanswered;
            }
        }
        SendStartRequest(entry);
        entry.requestSent = true;
        entry.timer = now;
        ++entry.requestAttempts;
        return kStepContinue;
    }
    void SendStartRequest(UploadEntry& entry) {
        const FileTransferNames& names = *m_vocabulary.names;
        const std::string id = this->MakeId(m_vocabulary.uploadPrefix);
        gloox::Tag iq("iq");
        iq.addAttribute("type", "set");
        iq.addAttribute("id", id);
        iq.addAttribute("to", entry.to);
        auto* transfer = new gloox::Tag(&iq, m_vocabulary.element, "xmlns", m_vocabulary.xmlns);
        auto* file = new gloox::Tag(transfer, names.file);
        file->addAttribute(names.hash, entry.hashValue);
        file->addAttribute(names.size, entry.size);
        file->addAttribute(names.name, entry.remoteName);
        file->addAttribute(names.mime, entry.mime);
        if (entry.groupId != 0) {
            file->addAttribute("group", entry.groupId);
            file->addAttribute("index", entry.groupIndex);
        }
        entry.requestIds.push_back(id);
        Owner().Session()->sendTracked(&iq, Owner().IqRouter(), m_vocabulary.uploadContext);
    }

    // Reads the chunk at the sent offset and sends it as a raw block under the id of its
    // index; the first chunk of a named upload carries the file's real hash.
    int SendChunk(UploadEntry& entry) {
        gloox::Tag* chunk = ChunkElement(entry);
        std::string data(kChunkSize, '\0');
        if (chunk == nullptr || std::fseek(entry.file, entry.sentOffset, SEEK_SET) != 0) {
            return kReadFailed;
        }
        const size_t read = std::fread(data.data(), 1, data.size(), entry.file);
        if (read < 1) {
            return kReadFailed;
        }
        data.resize(read);
        if (!entry.realHash.empty()) {
            chunk->addAttribute(m_vocabulary.names->hash, entry.realHash);
            entry.realHash.clear();
        }
        const std::string id =
            m_vocabulary.chunkPrefix + std::to_string(entry.sentOffset / kChunkSize);
        entry.chunkIq->addAttribute("id", id);
        chunk->addAttribute(m_vocabulary.names->offset, entry.sentOffset);
        chunk->addAttribute(m_vocabulary.names->size, static_cast<int>(read));
        entry.sentOffset += static_cast<int>(read);
        m_pendingAcks[id] = {entry.to, entry.sentOffset, entry.serial};
        Owner().Session()->sendRaw(MakeRawFrame(*entry.chunkIq, data), id, entry.to,
                                   Owner().IqRouter(), m_vocabulary.chunkAckContext);
        Self().onSendProgress(entry.path, chunk->findAttribute(m_vocabulary.names->hash), entry.to,
                              entry.sentOffset, entry.size);
        return kStepContinue;
    }

    // Window full: 20 seconds without a new acknowledgement send the unacknowledged chunks
    // again, under the same ids.
    void CheckUploadStall(UploadEntry& entry) {
        const time_t now = Owner().Now();
        if (entry.acknowledgedOffset == entry.lastAcknowledgedSeen && entry.timer != 0) {
            if (now - entry.timer >= kStallSeconds) {
                entry.timer = now;
                entry.sentOffset = entry.acknowledgedOffset;
            }
            return;
        }
        entry.lastAcknowledgedSeen = entry.acknowledgedOffset;
        entry.timer = now;
    }

    StartAnswer ReadStartAnswer(const gloox::IQ& iq, const gloox::Tag& stanza) const {
        const FileTransferNames& names = *m_vocabulary.names;
        const bool refused = iq.subtype() == gloox::IQ::Error;
        const gloox::Tag* transfer = stanza.findChild(m_vocabulary.element);
        const gloox::Tag* file = transfer != nullptr ? transfer->findChild(names.file) : nullptr;
        StartAnswer answer;
        if (transfer == nullptr && !refused) {
            answer.unanswered = true;
            return answer;
        }
        answer.error = file != nullptr ? ReadInt(file->findAttribute(names.error)) : 0;
        if (refused && answer.error == 0) {
            answer.error = kRefusedWithoutCode;
        }
        if (answer.error == 0 && file != nullptr) {
            answer.exist = ReadInt(file->findAttribute(names.exist)) == 1;
            answer.offset = ReadInt(file->findAttribute(names.offset));
        }
        return answer;
    }

    // Takes the upload out of the queue with its file closed and its acknowledgements
    // forgotten.
    UploadEntry TakeUpload(typename std::list<UploadEntry>::iterator it) {
        CloseFile(it->file);
        for (auto ack = m_pendingAcks.begin(); ack != m_pendingAcks.end();) {
            ack = ack->second.serial == it->serial ? m_pendingAcks.erase(ack) : std::next(ack);
        }
        UploadEntry entry = std::move(*it);
        m_uploads.erase(it);
        return entry;
    }
    void RemoveUpload(typename std::list<UploadEntry>::iterator it) { TakeUpload(it); }
    // Removes the upload, then tells the user (the callback may queue or cancel uploads).
    void FailUpload(typename std::list<UploadEntry>::iterator it, int error) {
        const UploadEntry entry = TakeUpload(it);
        Self().onUploadFailed(entry.path, entry.hashValue, entry.to, error);
    }
    void SendCancellation(const std::string& to, const std::string& hash) {
        ExtendedClient* client = Owner().Session();
        if (to.empty() || hash.empty() || client == nullptr) {
            return;
        }
        auto* message = ChatMessage(to);
        auto* cancel = new gloox::Tag(message, "c");
        cancel->addAttribute("h", hash);
        client->send(message);
    }

    FileTransferVocabulary m_vocabulary;
    IMessageHandler* m_messageHandler = nullptr;

    // Upload state.
    struct PendingAck {
        std::string to;
        int offsetAfter = 0;
        unsigned serial = 0;  // the upload the chunk belongs to
    };
    std::list<UploadEntry> m_uploads;
    std::map<std::string, PendingAck> m_pendingAcks;  // chunk IQ id -> recipient and offset
    std::map<int, int> m_groupIndexes;                // group id -> index of its latest file
    unsigned m_uploadSerial = 0;                      // numbers the uploads

    // Download state.
    std::list<DownloadEntry> m_downloads;
    std::map<int, std::vector<std::string>> m_groupPaths;  // group id -> files received so far
    unsigned short m_fileCounter = 0;                      // numbers local file names
};
