#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/IRosterHandler.h"
#include "core/IUserinfoHandler.h"
#include "core/UserInfoRecord.h"

// A profile as the application received it: each word copied, nullopt where it was null.
struct ReceivedUserInfo {
    std::vector<std::optional<std::string>> words;  // words 0 to 11 of UserInfoRecord
    std::vector<std::pair<std::string, std::string>> photos;

    static ReceivedUserInfo From(const UserInfoRecord& record);
    // Word index of a record field, for readable expectations.
    enum Word {
        Jid,
        Nickname,
        Email,
        AvatarPath,
        AvatarHash,
        Province,
        City,
        Sex,
        Birthday,
        Signature,
        FurtherText,
        PhotoCount
    };
    const std::optional<std::string>& operator[](Word word) const { return words[word]; }
};

// Records the roster, black-list and profile events as short texts, in order:
// "request JID NICK MESSAGE", "added JID NAME", "add-failed JID", "removed JID",
// "remove-failed JID", "roster JID,JID", "presence JID TYPE PLATFORM MODEL VERSION",
// "blacklist JID,JID", "blacklist-add-failed JID,JID", "blacklist-remove-failed JID",
// "userinfo JID", "userinfo-result CONTEXT JID RESULT", "online COUNT TOTAL NAME,NAME",
// "registered USER FLAG". A null text is written "-", an empty list "-".
class SocialEventRecorder : public IRosterHandler, public IUserinfoHandler {
  public:
    std::vector<std::string> events;
    std::vector<ReceivedUserInfo> profiles;  // every OnUserInfo record
    std::vector<ReceivedUserInfo> people;    // the records of the last OnOnlineUsers

    bool Has(const std::string& event) const;
    // Whether an event starting with prefix was recorded.
    bool HasPrefix(const std::string& prefix) const;

    void OnFriendRequest(const char* jid, const char* nickname, const char* message) override;
    void OnFriendAdded(const char* jid, const char* name) override;
    void OnAddFriendFailed(const char* jid) override;
    void OnFriendRemoved(const char* jid) override;
    void OnRemoveFriendFailed(const char* jid) override;
    void OnRoster(const char* const* jids, const char* const* names, int count) override;
    void OnPresence(const char* jid, int status, int systemType, const char* deviceModel,
                    const char* clientVersion) override;
    void OnBlackList(const char* const* jids, int count) override;
    void OnBlackListAddFailed(const char* const* jids, int count) override;
    void OnBlackListRemoveFailed(const char* jid) override;

    void OnUserInfo(const UserInfoRecord* record) override;
    void OnUserInfoResult(int context, const char* jid, int result) override;
    void OnRegisteredQueryResult(const char* user, int registered) override;
    void OnOnlineUsers(const UserInfoRecord* records, int count, int total) override;
    void OnPhotoDownloaded(const char*, const char*, const char*, int) override {}
    void OnPhotoUploadProgress(const char*, int, int) override {}
    void OnPhotoTransferCancelled(const char*, const char*, int) override {}
    void OnPhotoDownloadProgress(const char*, const char*, int, int) override {}
    void OnPhotoTransferFailed(const char*, const char*, int) override {}
    void OnPhotoDeleteResult(const char*, int) override {}
};
