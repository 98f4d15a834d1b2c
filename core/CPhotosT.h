#pragma once

#include <gloox/base64.h>
#include <gloox/iq.h>
#include <gloox/tag.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <map>
#include <string>

#include "core/COfflineFileT.h"
#include "core/IUserinfoHandler.h"
#include "core/files/PictureFileName.h"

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

    // IXmppClient::UploadPhoto: queues the picture at path for the own album; once the server
    // holds all of it, the picture at inlinePath is added to the album with it. 3 for a null
    // path, else as COfflineFileT::Upload.
    int UploadPhoto(const char* path, const char* inlinePath, char* hashOut, int hashOutLength) {
        if (path == nullptr || inlinePath == nullptr) {
            return ResultBadArgument;
        }
        const int result =
            Engine::Upload(OwnJid().c_str(), path, 1, nullptr, nullptr, hashOut, hashOutLength);
        if (result == ResultOk) {
            m_inlinePictures[path] = inlinePath;
        }
        return result;
    }
    // IXmppClient::CancelPhotoUpload: drops the album upload of path; 3 for a null path.
    int CancelUpload(const char* path) {
        if (path == nullptr) {
            return ResultBadArgument;
        }
        const int result = Engine::CancelUpload(OwnJid().c_str(), path);
        m_inlinePictures.erase(path);
        return result;
    }
    // Fetches a picture of the album of jid (empty: the user's own): inline in the answer, or in
    // full through the chunk engine. 3 for a target without "@", no session or no hash.
    int RequestPhoto(const char* jid, const char* hash, unsigned int size, int inlineFlag) {
        ExtendedClient* client = this->Owner().Session();
        if (client == nullptr || IsEmpty(hash)) {
            return ResultBadArgument;
        }
        const std::string target = IsEmpty(jid) ? client->jid().bare() : std::string(jid);
        if (target.find('@') == std::string::npos) {
            return ResultBadArgument;
        }
        if (inlineFlag == 0) {
            OfflineFileInfo record;
            record.from = target.c_str();
            record.hash = hash;
            record.kind = 1;
            record.size = static_cast<int>(size);
            return this->Download(&record, nullptr, 0);
        }
        gloox::Tag iq("iq");
        iq.addAttribute("type", "get");
        iq.addAttribute("id", this->MakeId("ga"));
        iq.addAttribute("to", target);
        new gloox::Tag(&iq, "p", "xmlns", "x:a");
        iq.findChild("p")->addAttribute("h", hash);
        client->sendTracked(&iq, this->Owner().IqRouter(), ContextPhotoData);
        return ResultOk;
    }
    // IXmppClient::DeletePhoto: asks the server to delete the album picture; the answer, or
    // 20 s without one, is reported with OnPhotoDeleteResult. 3 for a null or empty hash.
    int DeletePhoto(const char* hash) {
        ExtendedClient* client = this->Owner().Session();
        if (hash == nullptr || hash[0] == '\0' || client == nullptr) {
            return ResultBadArgument;
        }
        const std::string id = this->MakeId("sa");
        gloox::Tag iq("iq");
        iq.addAttribute("type", "set");
        iq.addAttribute("id", id);
        iq.addAttribute("to", this->Owner().ServerName());
        auto* photo = new gloox::Tag(&iq, "p", "xmlns", "x:d");
        photo->addAttribute("h", hash);
        m_pendingDeletes[hash] = this->Owner().Now();
        m_deleteIds[id] = hash;
        client->sendTracked(&iq, this->Owner().IqRouter(), ContextPhotoDelete);
        return ResultOk;
    }
    // Whether an album addition or deletion awaits its answer or time-out.
    bool PhotoRequestsWaiting() const {
        return !m_pendingDeletes.empty() || !m_pendingAdds.empty();
    }

    // Reports the first deletion (in hash order) and the first album addition left unanswered
    // for 20 s; run by the tick.
    void ExpireDeletes() {
        const time_t now = this->Owner().Now();
        const auto isOld = [now](time_t sent) { return now - sent >= kAnswerSeconds; };
        const auto deletion =
            std::find_if(m_pendingDeletes.begin(), m_pendingDeletes.end(),
                         [&](const auto& pending) { return isOld(pending.second); });
        if (deletion != m_pendingDeletes.end()) {
            const std::string hash = deletion->first;
            ForgetDelete(hash);
            if (m_albumHandler != nullptr) {
                m_albumHandler->OnPhotoDeleteResult(hash.c_str(), 1);
            }
        }
        const auto addition =
            std::find_if(m_pendingAdds.begin(), m_pendingAdds.end(),
                         [&](const auto& pending) { return isOld(pending.second.sent); });
        if (addition != m_pendingAdds.end()) {
            const PendingAdd add = addition->second;
            m_pendingAdds.erase(addition);
            ReportAddFailed(add, Engine::kUnanswered);
        }
    }

    // Answers routed by context: add (65461), delete (65462), inline picture (65463).
    // The add's answer ends the upload: success reports it complete, an error cancelled.
    void HandlePhotoAdd(const gloox::IQ& iq, const gloox::Tag& stanza) {
        const auto found = m_pendingAdds.find(iq.id());
        if (found == m_pendingAdds.end()) {
            return;
        }
        const PendingAdd add = found->second;
        m_pendingAdds.erase(found);
        if (iq.subtype() != gloox::IQ::Result) {
            ReportAddFailed(add, ErrorCode(stanza));
        } else if (m_albumHandler != nullptr) {
            m_albumHandler->OnPhotoUploadProgress(add.path.c_str(), add.size, add.size);
        }
    }
    // A result deletes (flag 0), an error does not (flag 1); the deletion is found by the
    // request's id.
    void HandleDeleteReply(const gloox::IQ& iq, const gloox::Tag& stanza) {
        (void)stanza;
        const auto found = m_deleteIds.find(iq.id());
        if (found == m_deleteIds.end()) {
            return;  // answered or reported already
        }
        const std::string hash = found->second;
        ForgetDelete(hash);
        if (m_albumHandler != nullptr) {
            m_albumHandler->OnPhotoDeleteResult(hash.c_str(),
                                                iq.subtype() == gloox::IQ::Result ? 0 : 1);
        }
    }
    // The inline picture, written in the user-info folder (else the file folder) under a name
    // made from the whole of its owner's user part and h (PictureFileName) and reported; the
    // path is empty when the answer held no picture or it cannot be written.
    void HandlePhotoData(const gloox::IQ& iq, const gloox::Tag& stanza) {
        const gloox::Tag* photo = stanza.findChild("p", "xmlns", "x:a");
        if (m_albumHandler == nullptr || photo == nullptr) {
            return;
        }
        const std::string& hash = photo->findAttribute("h");
        const gloox::Tag* data = photo->findChild("d");
        std::string path;
        if (!hash.empty() && data != nullptr && !data->cdata().empty()) {
            path = InlinePhotoPath(iq.from(), hash);
            if (!path.empty() && !WriteWholeFile(path, gloox::Base64::decode64(data->cdata()))) {
                path.clear();
            }
        }
        m_albumHandler->OnPhotoDownloaded(iq.from().full().c_str(), hash.c_str(), path.c_str(), 1);
    }

    // Upload side: no notices or offers; progress until the last chunk goes to the album
    // listener, the end of the upload is the add step.
    void sendFileNotice(const std::string& /*to*/, const std::string& /*hash*/, int /*kind*/) {}
    void sendFileOffer(const std::string& /*to*/, const std::string& /*hash*/,
                       const std::string& /*mime*/, const std::string& /*remoteName*/,
                       int /*size*/) {}
    void onSendProgress(const std::string& path, const std::string& /*hash*/,
                        const std::string& /*to*/, int sent, int size) {
        if (m_albumHandler != nullptr && sent < size) {
            m_albumHandler->OnPhotoUploadProgress(path.c_str(), sent, size);
        }
    }
    void onTransferCancelled(const std::string& path, const std::string& hash,
                             const std::string& /*to*/) {
        m_inlinePictures.erase(path);
        if (m_albumHandler != nullptr) {
            m_albumHandler->OnPhotoTransferCancelled(path.c_str(), hash.c_str(), 0);
        }
    }
    void onUploadFailed(const std::string& path, const std::string& hash, const std::string& /*to*/,
                        int error) {
        m_inlinePictures.erase(path);
        if (m_albumHandler != nullptr) {
            m_albumHandler->OnPhotoTransferCancelled(path.c_str(), hash.c_str(), error);
        }
    }
    // Every chunk is acknowledged (or the server held the picture): adds it to the album with
    // its inline picture; an inline picture that cannot be read fails the upload.
    void onUploadComplete(const UploadEntry& entry) {
        const auto inlinePicture = m_inlinePictures.find(entry.path);
        std::string picture;
        const bool read = inlinePicture != m_inlinePictures.end() &&
                          ReadWholeFile(inlinePicture->second, &picture) && !picture.empty();
        if (inlinePicture != m_inlinePictures.end()) {
            m_inlinePictures.erase(inlinePicture);
        }
        const PendingAdd add = {entry.path, this->ChunkHash(entry), entry.size,
                                this->Owner().Now()};
        if (!read) {
            ReportAddFailed(add, Engine::kReadFailed);
            return;
        }
        SendAdd(add, picture);
    }

    // Seconds the album waits for the answer to a deletion or an addition.
    static constexpr int kAnswerSeconds = 20;

    // The download side's per-object operations: pictures come from the album owner and are
    // reported to the album listener; no receipt.
    std::string resolveTarget(const std::string& /*serviceDomain*/, const std::string& peer) {
        return peer;
    }
    void sendReceipt(const std::string& /*peer*/, int /*kind*/, const std::string& /*hash*/) {}
    void onReceiveProgress(const std::string& hash, const std::string& from, int received,
                           int size) {
        if (m_albumHandler != nullptr) {
            m_albumHandler->OnPhotoDownloadProgress(hash.c_str(), from.c_str(), received, size);
        }
    }
    void onTransferFailed(const std::string& hash, const std::string& from) {
        if (m_albumHandler != nullptr) {
            m_albumHandler->OnPhotoTransferFailed(hash.c_str(), from.c_str(), 0);
        }
    }
    bool onFileDownloaded(const std::string& from, const std::string& localPath,
                          const std::string& hash, int /*kind*/, int /*os*/) {
        if (m_albumHandler == nullptr) {
            return false;
        }
        m_albumHandler->OnPhotoDownloaded(from.c_str(), hash.c_str(), localPath.c_str(), 0);
        return true;
    }

  protected:
    using Engine = COfflineFileT<T, CPhotosT<T>>;

    // An album addition waiting for its answer.
    struct PendingAdd {
        std::string path;
        std::string hash;
        int size = 0;
        time_t sent = 0;
    };

    std::string OwnJid() {
        ExtendedClient* client = this->Owner().Session();
        return client != nullptr ? client->jid().bare() : std::string();
    }
    static bool ReadWholeFile(const std::string& path, std::string* contents) {
        std::FILE* file = path.empty() ? nullptr : std::fopen(path.c_str(), "rb");
        if (file == nullptr) {
            return false;
        }
        char block[16384];
        size_t read = 0;
        while ((read = std::fread(block, 1, sizeof block, file)) > 0) {
            contents->append(block, read);
        }
        const bool whole = std::ferror(file) == 0;
        std::fclose(file);
        return whole;
    }
    // The code of an error answer: its "err", else the engine's code for a refusal without one.
    static int ErrorCode(const gloox::Tag& stanza) {
        const gloox::Tag* photo = stanza.findChild("p");
        const int code = photo != nullptr ? std::atoi(photo->findAttribute("err").c_str()) : 0;
        return code != 0 ? code : Engine::kRefusedWithoutCode;
    }
    void SendAdd(const PendingAdd& add, const std::string& picture) {
        ExtendedClient* client = this->Owner().Session();
        if (client == nullptr) {
            ReportAddFailed(add, Engine::kLinkFailed);
            return;
        }
        const std::string id = this->MakeId("sa");
        gloox::Tag iq("iq");
        iq.addAttribute("type", "set");
        iq.addAttribute("id", id);
        iq.addAttribute("to", this->Owner().ServerName());
        auto* photo = new gloox::Tag(&iq, "p", "xmlns", "x:a");
        photo->addAttribute("h", add.hash);
        new gloox::Tag(photo, "d", gloox::Base64::encode64(picture));
        m_pendingAdds[id] = add;
        client->sendTracked(&iq, this->Owner().IqRouter(), ContextPhotoAdd);
    }
    void ReportAddFailed(const PendingAdd& add, int error) {
        if (m_albumHandler != nullptr) {
            m_albumHandler->OnPhotoTransferCancelled(add.path.c_str(), add.hash.c_str(), error);
        }
    }
    void ForgetDelete(const std::string& hash) {
        m_pendingDeletes.erase(hash);
        for (auto it = m_deleteIds.begin(); it != m_deleteIds.end();) {
            it = it->second == hash ? m_deleteIds.erase(it) : std::next(it);
        }
    }
    // An inline picture is whatever its owner put beside the photo, never checked against the
    // hash: two owners naming the same hash keep a file each (an answer without a sender is the
    // own album's).
    std::string InlinePhotoPath(const gloox::JID& from, const std::string& hash) {
        const std::string& folder = !this->Owner().UserInfoFolder().empty()
                                        ? this->Owner().UserInfoFolder()
                                        : this->Owner().MediaFolder();
        ExtendedClient* client = this->Owner().Session();
        if (folder.empty() || client == nullptr) {
            return "";
        }
        const std::string owner = from ? from.username() : client->jid().username();
        return PictureFileName(folder, "photo", owner + "_" + hash);
    }
    // Writes bytes under a temporary name first, so that a half-written picture never carries
    // the name it is reported under.
    static bool WriteWholeFile(const std::string& path, const std::string& bytes) {
        const std::string partial = path + ".part";
        std::FILE* file = std::fopen(partial.c_str(), "wb");
        if (file == nullptr) {
            return false;
        }
        const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
        if (std::fclose(file) != 0 || !written || std::rename(partial.c_str(), path.c_str()) != 0) {
            std::remove(partial.c_str());
            return false;
        }
        return true;
    }

    IUserinfoHandler* m_albumHandler = nullptr;
    std::map<std::string, std::string> m_inlinePictures;  // uploaded path -> inline picture
    std::map<std::string, time_t> m_pendingDeletes;       // photo hash -> time the delete went
    std::map<std::string, std::string> m_deleteIds;       // delete request id -> photo hash
    std::map<std::string, PendingAdd> m_pendingAdds;      // add request id -> its upload
};
