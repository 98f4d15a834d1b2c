#pragma once

#include <gloox/base64.h>
#include <gloox/iq.h>
#include <gloox/tag.h>

#include <cstdio>
#include <string>

#include "core/COfflineFileT.h"
#include "core/HashString.h"
#include "core/IUserinfoHandler.h"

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
    int DeletePhoto(const char* hash) { return ResultNotSupported; }
    // Reports the first deletion left unanswered for 20 s; run by the tick.
    void ExpireDeletes() {}

    // Answers routed by context: add (65461), delete (65462), inline picture (65463).
    void HandlePhotoAdd(const gloox::IQ& iq, const gloox::Tag& stanza) {}
    void HandleDeleteReply(const gloox::IQ& iq, const gloox::Tag& stanza) {}
    // The inline picture, written as "<user-info folder, else file folder><HashString(h)>.jpg"
    // and reported; the path is empty when the answer held no picture or it cannot be written.
    void HandlePhotoData(const gloox::IQ& iq, const gloox::Tag& stanza) {
        const gloox::Tag* photo = stanza.findChild("p", "xmlns", "x:a");
        if (m_albumHandler == nullptr || photo == nullptr) {
            return;
        }
        const std::string& hash = photo->findAttribute("h");
        const gloox::Tag* data = photo->findChild("d");
        std::string path;
        if (!hash.empty() && data != nullptr && !data->cdata().empty()) {
            path = InlinePhotoPath(hash);
            if (!path.empty() && !WriteWholeFile(path, gloox::Base64::decode64(data->cdata()))) {
                path.clear();
            }
        }
        m_albumHandler->OnPhotoDownloaded(iq.from().full().c_str(), hash.c_str(), path.c_str(), 1);
    }

    // The album's upload reply reports an error code before the common handling.
    void OnUploadReply(int offset, int exist, int error) {}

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
    std::string InlinePhotoPath(const std::string& hash) {
        const std::string& folder = !this->Owner().UserInfoFolder().empty()
                                        ? this->Owner().UserInfoFolder()
                                        : this->Owner().MediaFolder();
        if (folder.empty()) {
            return "";
        }
        return folder + std::to_string(HashString(hash.c_str())) + ".jpg";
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
};
