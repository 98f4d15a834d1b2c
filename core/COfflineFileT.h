#pragma once

#include <gloox/iq.h>
#include <gloox/tag.h>

#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <list>
#include <map>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/CIndexT.h"
#include "core/ClientResult.h"
#include "core/IMessageHandler.h"
#include "core/IsEmpty.h"
#include "core/LeadingDecimal.h"
#include "core/OfflineFileInfo.h"
#include "core/ReceivedFileInfo.h"
#include "core/RequestContext.h"
#include "core/files/CheckFileSha1.h"
#include "core/files/DownloadEntry.h"
#include "core/files/DownloadFileNames.h"
#include "core/files/ReadOfferedFile.h"
#include "core/files/SpeexCodec.h"
#include "core/files/UploadEntry.h"
#include "core/files/VoiceFileNames.h"
#include "core/xmpp/ExtendedClient.h"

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

    // Queues the download of an offered file into a new file of the file folder (its local path
    // goes into localPath when given); nothing is sent before the pump. 3 without record, sender,
    // hash or session; 4 without a file folder; 7 when no file can be created; 0 when queued.
    int Download(const OfflineFileInfo* file, std::string* localPath, int thumbnailFlag) {
        ExtendedClient* client = Owner().Session();
        if (file == nullptr || IsEmpty(file->from) || IsEmpty(file->hash) || client == nullptr) {
            return ResultBadArgument;
        }
        if (Owner().MediaFolder().empty()) {
            return ResultNoFolder;
        }
        DownloadEntry entry;
        entry.file = CreateDownloadFile(OfferedExtension(file->name, file->kind), &entry.localPath);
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
    // matches; 3 for a null hash). Nothing is reported.
    int AbortDownload(const char* hash) {
        if (hash == nullptr) {
            return ResultBadArgument;
        }
        auto it = FindDownload(hash);
        if (it != m_downloads.end()) {
            DiscardDownload(it);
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
        if (!peer.empty() && !hash.empty() && Owner().Session() != nullptr) {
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
    // Reports a complete file (a voice clip as its WAV conversion); false when nothing was
    // reported, and then no receipt goes to the sender.
    bool onFileDownloaded(const std::string& from, const std::string& localPath,
                          const std::string& hash, int kind, int os) {
        if (m_messageHandler == nullptr) {
            return false;
        }
        ReceivedFileInfo info = ReceivedFile(from, localPath, hash, kind, os);
        info.downloadedPath = localPath.c_str();
        std::string wavPath;
        if (kind == kVoiceClipKind && !ConvertVoiceClip(localPath, &wavPath, &info)) {
            return false;
        }
        m_messageHandler->OnFileReceived(&info);
        return true;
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
    void PumpUploads() {}
    void RewindUploadsAfterReconnect(int code) {}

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
    // A voice clip's WAV conversion into the file folder, with its audio values in info; false
    // when it cannot be converted.
    bool ConvertVoiceClip(const std::string& clipPath, std::string* wavPath,
                          ReceivedFileInfo* info) {
        if (makeVoiceWavName(Owner().MediaFolder().c_str(), &m_fileCounter, clipPath.c_str(),
                             wavPath, &info->sampleRate, &info->channels, &info->bitsPerSample,
                             &info->durationSeconds, kVoiceClipSecondsLimit) != ResultOk) {
            return false;
        }
        info->path = wavPath->c_str();
        return true;
    }

    static constexpr int kFileReceivedSignal = 5;  // the chat signal "rv"
    static constexpr int kVoiceClipKind = 2;
    static constexpr int kDownloadStallsBeforeFailure = 5;
    static constexpr int kHashRefetches = 2;  // a file whose SHA-1 differs is fetched twice more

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
    struct CompletedDownload {
        std::string from;
        std::string path;
        std::string hash;
        int kind = 0;
        int os = 0;
        int groupIndex = 0;
    };
    using GroupKey = std::pair<std::string, int>;  // sender, group id
    std::list<DownloadEntry> m_downloads;
    std::map<GroupKey, std::vector<CompletedDownload>> m_groupFiles;  // received so far
    unsigned short m_fileCounter = 0;                                 // numbers local file names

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
    // Every byte is in: checked against the offered SHA-1, then reported (a group once all its
    // files are in, each of them).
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
        std::vector<CompletedDownload>& files = m_groupFiles[group];
        files.push_back(std::move(done));
        if (static_cast<int>(files.size()) < groupCount) {
            return;
        }
        std::vector<CompletedDownload> complete = std::move(files);
        m_groupFiles.erase(group);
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
        DiscardDownload(it);
        Self().onTransferFailed(hash, from);
    }
    // Removes a download and its unfinished file.
    void DiscardDownload(DownloadIterator it) {
        CloseFile(it->file);
        std::remove(it->localPath.c_str());
        m_downloads.erase(it);
    }
};
