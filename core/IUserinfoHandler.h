#pragma once

struct UserInfoRecord;

// Profile, people-search and photo-album events, implemented by the application.
class IUserinfoHandler {
  public:
    virtual void OnUserInfo(const UserInfoRecord* record) = 0;
    // context: 0 fetch, 1 store; result: stanza error + 1000.
    virtual void OnUserInfoResult(int context, const char* jid, int result) = 0;
    // (null, 0): no answer within the query time-out.
    virtual void OnRegisteredQueryResult(const char* user, int registered) = 0;
    // (null, 0, -1): no answer within the query time-out.
    virtual void OnOnlineUsers(const UserInfoRecord* records, int count, int total) = 0;
    virtual void OnPhotoDownloaded(const char* jid, const char* hash, const char* path,
                                   int flag) = 0;
    virtual void OnPhotoUploadProgress(const char* path, int sent, int size) = 0;
    virtual void OnPhotoTransferCancelled(const char* path, const char* hash, int code) = 0;
    virtual void OnPhotoDownloadProgress(const char* hash, const char* from, int received,
                                         int size) = 0;
    virtual void OnPhotoTransferFailed(const char* hash, const char* from, int code) = 0;
    // flag: 0 answered, 1 no answer in 20 s.
    virtual void OnPhotoDeleteResult(const char* hash, int flag) = 0;

  protected:
    ~IUserinfoHandler() = default;
};
