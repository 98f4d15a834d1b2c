#pragma once

#include "Classes/Bridges/UserObjectInfo.h"
#include "core/IUserinfoHandler.h"

struct UserInfoRecord;

// Turns the core's profile, people-search and album events into UpdateRosterInfoNotification,
// QueryUserResultNotfication, OnlineUserNotification and UploadUserAvatatrNotification posts.
// Holds no state.
class UserInfoRecvHandler : public IUserinfoHandler {
  public:
    // The object of OnlineUserNotification when the search went unanswered (compared by
    // address, like every notification object); such a notice carries no userInfo.
    static constexpr char QueryTimeOut[] = "QueryTimeOut";

    // "UserPhotos" of a profile: a list of [photo hash, size as decimal text] per album entry,
    // absent when the album is empty.
    void OnUserInfo(const UserInfoRecord* record) override;
    void OnUserInfoResult(int context, const char* jid, int result) override;
    void OnRegisteredQueryResult(const char* user, int registered) override;
    // "UserInfo" is a list of UserObjectInfo values.
    void OnOnlineUsers(const UserInfoRecord* records, int count, int total) override;
    void OnPhotoDownloaded(const char* jid, const char* hash, const char* path, int flag) override;
    void OnPhotoUploadProgress(const char* path, int sent, int size) override;
    void OnPhotoTransferCancelled(const char* path, const char* hash, int code) override;
    void OnPhotoDownloadProgress(const char* hash, const char* from, int received,
                                 int size) override;
    void OnPhotoTransferFailed(const char* hash, const char* from, int code) override;
    void OnPhotoDeleteResult(const char* hash, int flag) override;

    // What one people-list entry keeps of a record: longer names and signatures are cut, an
    // age above MaxAge is unknown, and a sex other than the words "Boy"/"Girl" stand for (or
    // the codes 1 and 2) is not given.
    static constexpr int MaxNicknameLength = 64;
    static constexpr int MaxSignatureLength = 140;
    static constexpr int MaxAge = 150;
    // The people-list entry for one record of the core.
    static UserObjectInfo userObjectFrom(const UserInfoRecord& record);
};
