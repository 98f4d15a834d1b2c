#pragma once

#include <QString>

#include <atomic>
#include <functional>
#include <vector>

#include "core/ClientResult.h"
#include "core/IXmppClient.h"

// The program's client: the protocol core is loaded when an operation first needs it (a login,
// an account request), not at start, so the window paints its first frame without gloox, GnuTLS
// and the libraries behind them. Until then it keeps the handlers, folders and settings it is
// given, and hands them to the core in that order once loaded, and it answers the ticks as a core
// without a session does. When the core cannot be loaded, each operation that needs it answers
// ResultNotReady. Main thread only, as the core is; PushCallAudio (any thread) reaches a loaded
// core only, as no call runs without one.
class CoreLibraryClient : public IXmppClient {
  public:
    // Returns the core's client, or null with the reason in `error`.
    using Loader = std::function<IXmppClient*(QString* error)>;

    explicit CoreLibraryClient(Loader loader);

    // The loader of libmireval_core.so (core/CoreLibrary.h): beside the program, else at
    // `buildPath`.
    static Loader fromLibrary(const char* buildPath);

    // The core, loaded now if it is not yet; null when it cannot be loaded.
    IXmppClient* load();
    // The core if it is loaded, else null.
    IXmppClient* loaded() const { return core_.load(); }

    int SetConnectionHandler(IConnectionHandler* handler) override;
    int SetRosterHandler(IRosterHandler* handler) override;
    int SetMessageHandler(IMessageHandler* handler) override;
    int SetMUCRoomHandler(IMUCRoomHandler* handler) override;
    int SetUserinfoHandler(IUserinfoHandler* handler) override;
    int SetLogHandler(ILogSink* sink) override;
    int SetJingleHandler(IJingleHandler* handler) override;
    int SetFileFolder(const char* folder) override;
    int SetUserInfoFolder(const char* folder) override;
    int EnableUdpHeartbeat(unsigned char enabled) override;
    int GetServerName(char* buffer, int length) override;
    int RequestAuthCode(const char* phone, const char* identity, const char* server,
                        int newUserFlag, const char* version, int platformKind) override;
    int RegisterAccount(const char* user, const char* password, const char* server) override;
    int ResetPassword(const char* user, const char* newPassword, const char* authCode,
                      const char* server) override;
    int ChangePassword(const char* newPassword, const char* oldPassword) override;
    int RequestPasswordBySms(const char* phone, const char* identity, const char* server,
                             const char* version) override;
    int Login(const char* jid, const char* password, int platformKind, const char* deviceId,
              const char* clientVersion, int rosterFlag) override;
    int Logout() override;
    int SendChatText(const char* to, const char* text) override;
    int SendFile(const char* to, const char* path, int kind, const char* name) override;
    int CancelFileSend(const char* to, const char* path) override;
    int AbortFileReceive(const char* hash) override;
    int SendGroupedVoiceFile(const char* to, const char* path, int* groupId) override;
    int Reserved23() override;
    int PushCallAudio(const char* tag, const char* data, int length) override;
    int CreateRoom(char* buffer, int length) override;
    int JoinRoom(const char* room) override;
    int JoinRegionRoom(const char* province, const char* city, char* buffer, int length) override;
    int LeaveRoom(const char* room) override;
    int LeaveRegionRoom(const char* province, const char* city) override;
    int CheckRoomArgument(int value) override;
    int QueryRoomList() override;
    int InviteToRoom(const char* room, const char* jid) override;
    int DeclineRoomInvitation(const char* room, const char* inviter) override;
    int SetRoomSubject(const char* room, const char* subject) override;
    int QueryRoomMembers(const char* room) override;
    int SendRoomText(const char* room, const char* text) override;
    int SendRoomFile(const char* room, const char* path, int kind, const char* name) override;
    int Reserved37() override;
    int QueryRoomHistory(const char* room, const char* startTime, int index, int count) override;
    int Reserved39() override;
    int AddFriend(const char* jid, const char* name, int mode) override;
    int RemoveFriend(const char* jid) override;
    int RequestBlackList() override;
    int AddToBlackList(const char* jid) override;
    int AddListToBlackList(const char* const* jids, int count) override;
    int RemoveFromBlackList(const char* jid) override;
    int SetOwnUserInfo(const UserInfoRecord* record) override;
    int QueryUserInfo(const char* jid) override;
    int SetTimeout(int kind, const char* value) override;
    int DownloadPhoto(const char* jid, const char* hash, unsigned int size,
                      int inlineFlag) override;
    int UploadPhoto(const char* path, const char* inlinePath, char* hashOut, int length) override;
    int CancelPhotoUpload(const char* path) override;
    int DeletePhoto(const char* hash) override;
    int QueryServerList() override;
    int QueryRegistered(const char* phone) override;
    int SearchOnlineUsers(int index, int size, int scopeFlags, int modeFlags, int sex,
                          const char* province, const char* city, int placeModeFlags, int minAge,
                          int maxAge, int avatarOnly, const char* text, int r) override;
    int IsConnected() override;
    int SendUserInfoQuery(int kind) override;
    int QueryOfflineFiles() override;
    int DownloadFile(const OfflineFileInfo* file, int thumbnailFlag) override;
    int ConfirmOfflineFile(const char* from, const char* hash) override;
    int Reserved61() override;
    int SendDeviceInfo(const char* cpn, const char* pid, const char* did) override;
    int SendVibrate(const char* to) override;
    int SetPresence(int type) override;
    int SendChatState(const char* to, int kind, const char* hash) override;
    int SetVoiceQuality(int level) override;
    int StartCall(const char* peer, int sampleRate, int channels,
                  const char* localAddress) override;
    int AcceptCall(const char* peer, int sampleRate, int channels,
                   const char* localAddress) override;
    int DeclineCall(const char* peer, int reason) override;
    int HangUpCall(const char* peer) override;
    int AskIsCalling(const char* peer) override;
    int ReplyIsCalling(const char* peer, int stillCalling) override;
    int EncodeVoice(const char* wavPath, char* outPath, int length, int* duration) override;
    int Reserved74() override;
    int Reserved75(void* pointer, int a, int b, int last) override;
    int Reserved76() override;
    int HashFile(const char* path, char* out, int length) override;
    int KeepAlive(int flag) override;
    int OnTimer() override;
    bool ReceiveBudgetUsedUp() const override;
    bool ReceivedInLastTick() const override;
    int PumpOutgoing() override;
    int SessionSocket() const override;
    int ReceiveNow() override;
    bool HasTimedWork() const override;
    int HoldAnswers() override;
    int ReleaseAnswers(int stored) override;
    int SetOwnNickname(const char* nickname) override;

  private:
    // Runs `setting` on the loaded core, or keeps it for the core's load (then ResultOk).
    int keep(std::function<int(IXmppClient&)> setting);
    // Calls `method` on the core, loaded now if it is not yet; ResultNotReady without one.
    template <class... Params, class... Args>
    int forward(int (IXmppClient::*method)(Params...), Args... args) {
        IXmppClient* core = load();
        return core != nullptr ? (core->*method)(args...) : ResultNotReady;
    }

    Loader loader_;
    std::atomic<IXmppClient*> core_{nullptr};
    bool failed_ = false;
    std::vector<std::function<int(IXmppClient&)>> kept_;
};
