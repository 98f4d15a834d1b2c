#pragma once

#include <gloox/gloox.h>
#include <gloox/iq.h>
#include <gloox/tag.h>

#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/CIndexT.h"
#include "core/ClientResult.h"
#include "core/HashString.h"
#include "core/IMessageHandler.h"
#include "core/IsEmpty.h"
#include "core/LeadingDecimal.h"
#include "core/OfflineFileInfo.h"
#include "core/ReceivedFileInfo.h"
#include "core/RequestContext.h"
#include "core/files/CheckFileSha1.h"
#include "core/files/DownloadEntry.h"
#include "core/files/FileKindNames.h"
#include "core/files/HashFileSha1.h"
#include "core/files/ReadOfferedFile.h"
#include "core/files/SpeexCodec.h"
#include "core/files/UploadEntry.h"
#include "core/files/VoiceFileNames.h"
#include "core/xmpp/ExtendedClient.h"
#include "core/xmpp/RawFrame.h"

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
    // Whether an upload or a download is under way, or a chunk awaits its acknowledgement.
    bool TransfersWaiting() const {
        return !m_uploads.empty() || !m_downloads.empty() || !m_pendingAcks.empty();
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

    // Queues the download of an offered file into a new file of the file folder (its local path
    // goes into localPath when given); nothing is sent before the pump. The same offer asked for
    // again while it downloads is not queued twice (its path is the one already coming). 3
    // without record, sender, hash or session; 4 without a file folder; 7 when no file can be
    // created; 0 when queued.
    int Download(const OfflineFileInfo* file, std::string* localPath, int thumbnailFlag) {
        ExtendedClient* client = Owner().Session();
        if (file == nullptr || IsEmpty(file->from) || IsEmpty(file->hash) || client == nullptr) {
            return ResultBadArgument;
        }
        if (const DownloadEntry* coming = FindSameOffer(*file)) {
            if (localPath != nullptr) {
                *localPath = coming->localPath;
            }
            return ResultOk;
        }
        if (Owner().MediaFolder().empty()) {
            return ResultNoFolder;
        }
        DownloadEntry entry;
        entry.file = CreateDownloadFile(
            SafeExtension(file->name != nullptr ? file->name : "", file->kind), &entry.localPath);
        if (entry.file == nullptr) {
            return ResultFileError;
        }
        if (localPath != nullptr) {
            *localPath = entry.localPath;
        }
        entry.requestIq = MakeDownloadRequest(Self().resolveTarget(client->server(), file->from),
                                              file->hash, thumbnailFlag != 0 && file->kind == 1);
        entry.size = file->size;
        entry.kind = file->kind;
        entry.hash = file->hash;
        entry.from = file->from;
        entry.groupId = file->groupId;
        entry.groupCount = file->groupCount;
        entry.groupIndex = file->groupIndex;
        entry.chunkArrived.assign(DownloadChunkCount(file->size), false);
        m_downloads.push_back(std::move(entry));
        return ResultOk;
    }
    // Drops the first pending download with this hash and its unfinished file (0 also when none
    // matches; 3 for a null hash). Nothing is reported of it; its group no longer waits for it.
    int AbortDownload(const char* hash) {
        if (hash == nullptr) {
            return ResultBadArgument;
        }
        auto it = FindDownload(hash);
        if (it != m_downloads.end()) {
            const int groupCount = it->groupCount;
            LoseGroupFile(DiscardDownload(it), groupCount);
        }
        return ResultOk;
    }
    // Asks the server for the files it stores for this user (answer: HandleFileList).
    int QueryFileList() {
        ExtendedClient* client = Owner().Session();
        if (client == nullptr) {
            return ResultBadArgument;
        }
        gloox::Tag iq("iq");
        iq.addAttribute("type", "get");
        iq.addAttribute("id", this->MakeId("qof"));
        iq.addAttribute("to", client->server());
        new gloox::Tag(&iq, "query", "xmlns", kOfflineFileVocabulary.xmlns);
        client->sendTracked(&iq, Owner().IqRouter(), ContextOfflineFileList);
        return ResultOk;
    }
    // The stored files, offered to the message handler in one call (none: no call). Children
    // named "file" in any case count.
    void HandleFileList(const gloox::IQ& /*iq*/, const gloox::Tag& stanza) {
        const gloox::Tag* query = stanza.findChild("query");
        if (m_messageHandler == nullptr || query == nullptr) {
            return;
        }
        std::vector<OfflineFileInfo> files;
        for (const gloox::Tag* child : query->children()) {
            if (strcasecmp(child->name().c_str(), "file") == 0) {
                files.push_back(ReadOfferedFile(*child, child->findAttribute("from").c_str()));
            }
        }
        if (!files.empty()) {
            m_messageHandler->OnFileOffers(files.data(), static_cast<int>(files.size()));
        }
    }
    // Tells the server that a stored file needs no further delivery and the sender that it
    // arrived. 3 without sender, hash or session.
    int ConfirmReceived(const char* from, const char* hash) {
        ExtendedClient* client = Owner().Session();
        if (IsEmpty(from) || IsEmpty(hash) || client == nullptr) {
            return ResultBadArgument;
        }
        gloox::Tag iq("iq");
        iq.addAttribute("type", "set");
        iq.addAttribute("to", client->server());
        new gloox::Tag(&iq, "o", "xmlns", "x:f:d");
        iq.findChild("o")->addAttribute("h", hash);
        client->sendTracked(&iq, nullptr, 0);
        Self().sendReceipt(from, kFileReceivedSignal, hash);
        return ResultOk;
    }
    // A chunk reply (routed by context, `element` names the object, `write` its WriteChunk): the
    // chunk is the block that came framed with this very reply. Error replies, and replies
    // naming an error code, move nothing.
    void HandleChunkResult(const gloox::IQ& iq, const gloox::Tag& stanza, const char* element,
                           ChunkWriteMember write) {
        const FileTransferNames& names = NamesOfElement(element);
        const gloox::Tag* transfer = stanza.findChild(element);
        const gloox::Tag* chunk = transfer != nullptr ? transfer->findChild(names.data) : nullptr;
        ExtendedClient* client = Owner().Session();
        if (chunk == nullptr || client == nullptr || iq.subtype() == gloox::IQ::Error ||
            LeadingDecimal(chunk->findAttribute(names.error)) >= 1) {
            return;
        }
        const int offset = LeadingDecimal(chunk->findAttribute(names.offset));
        const int size = LeadingDecimal(chunk->findAttribute(names.size));
        std::string data;
        client->takeBlock(data, offset, size);
        (Owner().*write)(data, chunk->findAttribute(names.hash), offset, size,
                         chunk->findAttribute(names.end) == "1" ? 1 : 0,
                         LeadingDecimal(chunk->findAttribute("os")));
    }
    // Writes one chunk of the download with this hash in place. The file is complete once every
    // byte arrived and, when the offer named it by its SHA-1, the SHA-1 matches; the end flag
    // alone completes nothing (missing chunks are asked for again).
    void WriteChunk(const std::string& data, const std::string& hash, int offset, int length,
                    int end, int os) {
        auto it = FindDownload(hash);
        if (hash.empty() || offset < 0 || length < 0 || it == m_downloads.end()) {
            return;
        }
        DownloadEntry& entry = *it;
        if (data.empty()) {
            if (end != 0) {
                entry.requestedOffset = entry.receivedOffset;
            }
            return;
        }
        if (!IsExpectedChunk(entry, offset, data)) {
            return;
        }
        if (std::fseek(entry.file, offset, SEEK_SET) != 0 ||
            std::fwrite(data.data(), 1, data.size(), entry.file) != data.size()) {
            FailDownload(it);
            return;
        }
        MarkChunkArrived(entry, offset, static_cast<int>(data.size()));
        if (entry.bytesArrived < entry.size) {
            if (end != 0) {
                entry.requestedOffset = entry.receivedOffset;  // ask for the gaps now
            }
            const std::string from = entry.from;  // the listener may drop the download
            Self().onReceiveProgress(hash, from, entry.bytesArrived, entry.size);
            return;
        }
        CompleteDownload(it, os);
    }

    // Per-object operations of the download side (hidden by the room and album objects).
    std::string resolveTarget(const std::string& serviceDomain, const std::string& /*peer*/) {
        return serviceDomain;
    }
    void sendReceipt(const std::string& peer, int kind, const std::string& hash) {
        if (peer.empty() || hash.empty() || Owner().Session() == nullptr) {
            return;
        }
        if (kind == kFileReceivedSignal) {
            Owner().SendFileReceipt(peer, hash);
        } else {
            Owner().SendSignal(peer.c_str(), kind, hash.c_str());
        }
    }
    void onReceiveProgress(const std::string& hash, const std::string& from, int received,
                           int size) {
        if (m_messageHandler != nullptr) {
            m_messageHandler->OnFileReceiveProgress(hash.c_str(), from.c_str(), received, size);
        }
    }
    void onTransferFailed(const std::string& hash, const std::string& from) {
        if (m_messageHandler != nullptr) {
            m_messageHandler->OnFileTransferFailed(hash.c_str(), from.c_str());
        }
    }
    // Reports a complete file (a voice clip with its audio values); whether its receipt goes to
    // the sender now: not when nothing was reported, nor when the handler confirms the file
    // itself once it has stored it.
    bool onFileDownloaded(const std::string& from, const std::string& localPath,
                          const std::string& hash, int kind, int os) {
        if (m_messageHandler == nullptr) {
            return false;
        }
        ReceivedFileInfo info = ReceivedFile(from, localPath, hash, kind, os);
        info.downloadedPath = localPath.c_str();
        if (kind == kVoiceClipKind && !ReadVoiceClip(localPath, &info)) {
            return false;
        }
        return m_messageHandler->OnFileReceivedUnconfirmed(&info) == 0;
    }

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

    // Download half of the pump: a head that stalled for the third time goes behind the other
    // downloads, and after its sixth stall it is given up; then the head asks for its next chunk.
    void PumpDownloads() {
        if (m_downloads.empty()) {
            return;
        }
        DownloadEntry& head = m_downloads.front();
        if (head.retry) {
            if (head.stallCount > kDownloadStallsBeforeFailure) {
                FailDownload(m_downloads.begin());
                return;
            }
            head.retry = false;
            head.requestedOffset = head.receivedOffset;
            if (m_downloads.size() > 1) {
                head.timer = 0;
                m_downloads.splice(m_downloads.end(), m_downloads, m_downloads.begin());
            }
        }
        RequestNextChunk(m_downloads.front());
    }
    // Download half of the connection watchdog: what the head had asked for is asked again.
    void RewindHeadDownload() {
        if (!m_downloads.empty()) {
            m_downloads.front().requestedOffset = m_downloads.front().receivedOffset;
        }
    }

    // Sends the request for the head's next chunk when the window allows: before any data one
    // request, afterwards at most two outstanding. Else runs the stall check. True when sent.
    bool RequestNextChunk(DownloadEntry& entry) {
        ExtendedClient* client = Owner().Session();
        if (entry.file == nullptr || client == nullptr || !entry.requestIq) {
            return false;
        }
        SkipArrivedChunks(entry);
        const int requested = entry.requestedOffset;
        if (requested < 0 || requested >= entry.size ||
            requested - entry.receivedOffset >= kDownloadWindow ||
            (entry.receivedOffset == 0 && requested != 0)) {
            DownloadStallCheck(entry);
            return false;
        }
        entry.requestIq->addAttribute("id", std::string(m_vocabulary.downloadPrefix) +
                                                std::to_string(requested / kDownloadChunk));
        gloox::Tag* file =
            entry.requestIq->findChild(m_vocabulary.element)->findChild(m_vocabulary.names->file);
        file->addAttribute(m_vocabulary.names->offset, requested);
        file->addAttribute(m_vocabulary.names->size, kDownloadChunk);
        client->sendTracked(entry.requestIq.get(), Owner().IqRouter(),
                            m_vocabulary.downloadContext);
        entry.requestedOffset += kDownloadChunk;
        return true;
    }
    // No request may go out: 20 s without progress ask again from the received offset; the
    // third, sixth and ninth time the pump rotates or gives up the download instead.
    void DownloadStallCheck(DownloadEntry& entry) {
        const time_t now = Owner().Now();
        if (entry.receivedOffset != entry.lastReceivedSeen || entry.timer == 0) {
            entry.timer = now;
            entry.lastReceivedSeen = entry.receivedOffset;
            return;
        }
        if (now - entry.timer < kDownloadStallSeconds) {
            return;
        }
        entry.timer = now;
        const int stall = entry.stallCount++;
        if (stall == 2 || stall == 5 || stall == 8) {
            entry.retry = true;
        } else {
            entry.requestedOffset = entry.receivedOffset;
        }
    }

    // The record of a received file; the texts point into the arguments.
    static ReceivedFileInfo ReceivedFile(const std::string& from, const std::string& path,
                                         const std::string& hash, int kind, int os) {
        ReceivedFileInfo info;
        info.from = from.c_str();
        info.path = path.c_str();
        info.hash = hash.c_str();
        info.kind = kind;
        info.os = os;
        return info;
    }
    // A voice clip's audio values, read from the clip without decoding it: the clip is kept
    // as it came and decoded only to be played, so a few kilobytes from a stranger claiming
    // minutes of stereo sound cost the disk no more than they are. False when it is no
    // complete clip or claims to be longer than kVoiceClipSecondsLimit.
    static bool ReadVoiceClip(const std::string& clipPath, ReceivedFileInfo* info) {
        info->bitsPerSample = 16;
        return ReadSpeexClipInfo(clipPath.c_str(), &info->sampleRate, &info->channels,
                                 &info->durationSeconds, kVoiceClipSecondsLimit) == 1;
    }

    static constexpr int kFileReceivedSignal = 5;  // the chat signal "rv"
    static constexpr int kVoiceClipKind = 2;
    static constexpr int kDownloadStallsBeforeFailure = 5;
    static constexpr int kHashRefetches = 2;  // a file whose SHA-1 differs is fetched twice more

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
    struct CompletedDownload {
        std::string from;
        std::string path;
        std::string hash;
        int kind = 0;
        int os = 0;
        int groupIndex = 0;
    };
    using GroupKey = std::pair<std::string, int>;  // sender, group id
    struct GroupProgress {
        std::vector<CompletedDownload> files;  // received so far
        int lost = 0;                          // files that ended without arriving
    };
    std::list<DownloadEntry> m_downloads;
    std::map<GroupKey, GroupProgress> m_groups;
    unsigned short m_fileCounter = 0;  // numbers local file names

  private:
    using DownloadIterator = typename std::list<DownloadEntry>::iterator;

    // A new file for a download, "<folder><time>_<counter><extension>" (suffixed when taken).
    std::FILE* CreateDownloadFile(const std::string& extension, std::string* path) {
        char stem[64];
        std::snprintf(stem, sizeof stem, "%lx_%x", static_cast<unsigned long>(Owner().Now()),
                      static_cast<unsigned>(++m_fileCounter));
        if (!ReserveUniqueFile(Owner().MediaFolder() + stem, extension.c_str(), path)) {
            return nullptr;
        }
        std::FILE* file = std::fopen(path->c_str(), "wb");
        if (file == nullptr) {
            std::remove(path->c_str());
        }
        return file;
    }
    std::unique_ptr<gloox::Tag> MakeDownloadRequest(const std::string& target,
                                                    const std::string& hash, bool thumbnail) {
        auto iq = std::make_unique<gloox::Tag>("iq");
        iq->addAttribute("type", "get");
        iq->addAttribute("to", target);
        auto* transfer =
            new gloox::Tag(iq.get(), m_vocabulary.element, "xmlns", m_vocabulary.xmlns);
        auto* file = new gloox::Tag(transfer, m_vocabulary.names->file);
        file->addAttribute(m_vocabulary.names->hash, hash);
        if (thumbnail) {
            file->addAttribute("t", "1");
        }
        return iq;
    }
    static size_t DownloadChunkCount(int size) {
        return size > 0 ? static_cast<size_t>((size + kDownloadChunk - 1) / kDownloadChunk) : 0;
    }
    // The chunk routes name their object by its element; the album uses the short names.
    static const FileTransferNames& NamesOfElement(const char* element) {
        return std::string_view(element) == "p" ? kAlbumNames : kFileNames;
    }
    // The pending download of this very offer (sender, file and place in its group), else null.
    const DownloadEntry* FindSameOffer(const OfflineFileInfo& file) const {
        for (const DownloadEntry& entry : m_downloads) {
            if (entry.hash == file.hash && entry.from == file.from &&
                entry.groupId == file.groupId && entry.groupIndex == file.groupIndex) {
                return &entry;
            }
        }
        return nullptr;
    }
    DownloadIterator FindDownload(const std::string& hash) {
        return std::find_if(m_downloads.begin(), m_downloads.end(),
                            [&](const DownloadEntry& entry) { return entry.hash == hash; });
    }
    // A chunk starts on a chunk boundary inside the file and holds the chunk's bytes exactly.
    static bool IsExpectedChunk(const DownloadEntry& entry, int offset, const std::string& data) {
        if (offset >= entry.size || offset % kDownloadChunk != 0) {
            return false;
        }
        const int expected = std::min(kDownloadChunk, entry.size - offset);
        return data.size() == static_cast<size_t>(expected);
    }
    static void MarkChunkArrived(DownloadEntry& entry, int offset, int length) {
        const size_t chunk = static_cast<size_t>(offset / kDownloadChunk);
        if (!entry.chunkArrived[chunk]) {
            entry.chunkArrived[chunk] = true;
            entry.bytesArrived += length;
        }
        size_t next = static_cast<size_t>(entry.receivedOffset / kDownloadChunk);
        while (next < entry.chunkArrived.size() && entry.chunkArrived[next]) {
            ++next;
        }
        entry.receivedOffset = std::min(entry.size, static_cast<int>(next) * kDownloadChunk);
    }
    // Chunks that arrived out of order are not asked for again after a rewind.
    static void SkipArrivedChunks(DownloadEntry& entry) {
        while (entry.requestedOffset >= 0 && entry.requestedOffset < entry.size &&
               entry.chunkArrived[static_cast<size_t>(entry.requestedOffset / kDownloadChunk)]) {
            entry.requestedOffset += kDownloadChunk;
        }
    }
    // Every byte is in: checked against the offered SHA-1, then reported (a group's files once
    // every file of the group has arrived or failed).
    void CompleteDownload(DownloadIterator it, int os) {
        CloseFile(it->file);
        if (IsSha1Hex(it->hash) && !FileHasSha1(it->localPath, it->hash)) {
            FetchAgainOrFail(it);
            return;
        }
        CompletedDownload done{it->from, it->localPath, it->hash, it->kind, os, it->groupIndex};
        const int size = it->size;
        const GroupKey group{it->from, it->groupId};
        const int groupCount = it->groupCount;
        m_downloads.erase(it);
        Self().onReceiveProgress(done.hash, done.from, size, size);
        if (group.second == 0) {
            Deliver(done);
            return;
        }
        m_groups[group].files.push_back(std::move(done));
        DeliverGroupIfEnded(group, groupCount);
    }
    // A file of a group ended without arriving (failed or aborted): the group no longer waits
    // for it.
    void LoseGroupFile(const GroupKey& group, int groupCount) {
        if (group.second != 0) {
            ++m_groups[group].lost;
            DeliverGroupIfEnded(group, groupCount);
        }
    }
    void DeliverGroupIfEnded(const GroupKey& group, int groupCount) {
        const auto found = m_groups.find(group);
        if (found == m_groups.end() ||
            static_cast<int>(found->second.files.size()) + found->second.lost < groupCount) {
            return;
        }
        std::vector<CompletedDownload> complete = std::move(found->second.files);
        m_groups.erase(found);
        std::stable_sort(complete.begin(), complete.end(),
                         [](const CompletedDownload& a, const CompletedDownload& b) {
                             return a.groupIndex < b.groupIndex;
                         });
        for (const CompletedDownload& file : complete) {
            Deliver(file);
        }
    }
    void Deliver(const CompletedDownload& file) {
        if (Self().onFileDownloaded(file.from, file.path, file.hash, file.kind, file.os)) {
            Self().sendReceipt(file.from, kFileReceivedSignal, file.hash);
        }
    }
    // The bytes are not the offered file: they are fetched once more from the start, and
    // after the last attempt the download fails.
    void FetchAgainOrFail(DownloadIterator it) {
        DownloadEntry& entry = *it;
        if (entry.hashRefetches >= kHashRefetches ||
            (entry.file = std::fopen(entry.localPath.c_str(), "wb")) == nullptr) {
            FailDownload(it);
            return;
        }
        ++entry.hashRefetches;
        entry.chunkArrived.assign(entry.chunkArrived.size(), false);
        entry.bytesArrived = 0;
        entry.receivedOffset = 0;
        entry.requestedOffset = 0;
        entry.lastReceivedSeen = 0;
        entry.timer = 0;
    }
    void FailDownload(DownloadIterator it) {
        const std::string hash = it->hash;
        const std::string from = it->from;
        const int groupCount = it->groupCount;
        const GroupKey group = DiscardDownload(it);
        Self().onTransferFailed(hash, from);
        LoseGroupFile(group, groupCount);
    }
    // Removes a download and its unfinished file; the group it belonged to.
    GroupKey DiscardDownload(DownloadIterator it) {
        GroupKey group{it->from, it->groupId};
        CloseFile(it->file);
        std::remove(it->localPath.c_str());
        m_downloads.erase(it);
        return group;
    }
};
