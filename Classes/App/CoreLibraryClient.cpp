/*
 * Stands in for the protocol core until an operation needs it. Session operations go through
 * forward, which calls load on first use and answers ResultNotReady when no core can be had.
 * Settings go through keep, which hands them to a loaded core at once or queues them until load
 * replays the queue in call order. Tick, poll and logout methods read loaded instead, so they
 * never start a load and answer as a core without a session. The loader runs at most once: a
 * success stores the core and a failure sets failed_.
 */
#include "Classes/App/CoreLibraryClient.h"

#include <QtDebug>

#include <string>

#include "core/ClientResult.h"
#include "core/CoreLibrary.h"
#include "core/IsFolderPath.h"
#include "platform/foundation/PluginLibrary.h"

// Only stores the loader; nothing is resolved or loaded until load is first called.
CoreLibraryClient::CoreLibraryClient(Loader loader) : loader_(std::move(loader)) {}

CoreLibraryClient::Loader CoreLibraryClient::fromLibrary(const char* buildPath) {
    // The lambda captures the buildPath pointer, not its text, so that string must live as long as
    // the loader does; a string literal does.
    return [buildPath](QString* error) -> IXmppClient* {
        auto entry =
            reinterpret_cast<CoreLibrary::ClientFunction>(foundation::PluginLibrary::resolve(
                CoreLibrary::FileName, buildPath, CoreLibrary::ClientEntry, error));
        // A symbol that cannot be resolved gives a null entry, and so a null client for load to
        // report.
        return entry != nullptr ? entry() : nullptr;
    };
}

IXmppClient* CoreLibraryClient::load() {
    // Once a core is stored it is returned at once, and failed_ and kept_ are not looked at again.
    if (IXmppClient* core = core_.load())
        return core;
    // A failed load is not retried: later calls return null without running the loader, so forward
    // answers ResultNotReady and the warning is written once.
    if (failed_)
        return nullptr;
    QString error;
    // With no loader set, core stays null and error stays empty, so the warning carries no reason.
    IXmppClient* core = loader_ ? loader_(&error) : nullptr;
    if (core == nullptr) {
        // Told once: every later operation answers ResultNotReady.
        failed_ = true;
        qWarning().noquote() << "the protocol core cannot be loaded:" << error;
        return nullptr;
    }
    // std::exchange leaves kept_ empty before the replay, and the queued settings with their
    // copied strings are freed after it. Settings reach the core in the order they were given, so
    // a folder set after a handler reaches the core after it too. The core's return values are
    // dropped here, because each caller already got ResultOk from keep.
    for (const auto& setting : std::exchange(kept_, {}))
        setting(*core);
    // The core is stored only after the replay, so loaded() stays null until the core holds every
    // setting given before the load.
    core_.store(core);
    return core;
}

// A queued setting always answers ResultOk; the core's own answer reaches the caller only when the
// core is already loaded. Example: SetFileFolder("/a/media") before login queues a copy and
// returns ResultOk. The first forward call, often Login, then loads the core and passes it
// "/a/media" before running.
int CoreLibraryClient::keep(std::function<int(IXmppClient&)> setting) {
    if (IXmppClient* core = core_.load())
        return setting(*core);
    kept_.push_back(std::move(setting));
    return ResultOk;
}

int CoreLibraryClient::SetConnectionHandler(IConnectionHandler* handler) {
    // A null handler is refused and never queued, so a null never reaches the core; the same holds
    // for each handler and the log sink below.
    if (handler == nullptr)
        return ResultNotReady;
    return keep([handler](IXmppClient& core) { return core.SetConnectionHandler(handler); });
}

int CoreLibraryClient::SetRosterHandler(IRosterHandler* handler) {
    if (handler == nullptr)
        return ResultNotReady;
    return keep([handler](IXmppClient& core) { return core.SetRosterHandler(handler); });
}

int CoreLibraryClient::SetMessageHandler(IMessageHandler* handler) {
    if (handler == nullptr)
        return ResultNotReady;
    return keep([handler](IXmppClient& core) { return core.SetMessageHandler(handler); });
}

int CoreLibraryClient::SetMUCRoomHandler(IMUCRoomHandler* handler) {
    if (handler == nullptr)
        return ResultNotReady;
    return keep([handler](IXmppClient& core) { return core.SetMUCRoomHandler(handler); });
}

int CoreLibraryClient::SetUserinfoHandler(IUserinfoHandler* handler) {
    if (handler == nullptr)
        return ResultNotReady;
    return keep([handler](IXmppClient& core) { return core.SetUserinfoHandler(handler); });
}

int CoreLibraryClient::SetLogHandler(ILogSink* sink) {
    if (sink == nullptr)
        return ResultNotReady;
    return keep([sink](IXmppClient& core) { return core.SetLogHandler(sink); });
}

int CoreLibraryClient::SetJingleHandler(IJingleHandler* handler) {
    if (handler == nullptr)
        return ResultNotReady;
    return keep([handler](IXmppClient& core) { return core.SetJingleHandler(handler); });
}

int CoreLibraryClient::SetFileFolder(const char* folder) {
    // The path is checked before it is queued, so a rejected one answers ResultBadArgument at once
    // rather than failing later in the replay.
    if (!IsFolderPath(folder))
        return ResultBadArgument;
    // The path is copied into the lambda, so the caller's buffer need not outlive this call even
    // when the core loads much later.
    return keep([folder = std::string(folder)](IXmppClient& core) {
        return core.SetFileFolder(folder.c_str());
    });
}

int CoreLibraryClient::SetUserInfoFolder(const char* folder) {
    if (!IsFolderPath(folder))
        return ResultBadArgument;
    return keep([folder = std::string(folder)](IXmppClient& core) {
        return core.SetUserInfoFolder(folder.c_str());
    });
}

// This is a setting, not an operation: it is queued before the load and does not start one, like
// SetVoiceQuality and SetOwnNickname.
int CoreLibraryClient::EnableUdpHeartbeat(unsigned char enabled) {
    return keep([enabled](IXmppClient& core) { return core.EnableUdpHeartbeat(enabled); });
}

// From here on each operation goes through forward, so its first call loads the core; even asking
// for the server name does.
int CoreLibraryClient::GetServerName(char* buffer, int length) {
    return forward(&IXmppClient::GetServerName, buffer, length);
}

int CoreLibraryClient::RequestAuthCode(const char* phone, const char* identity, const char* server,
                                       int newUserFlag, const char* version, int platformKind) {
    return forward(&IXmppClient::RequestAuthCode, phone, identity, server, newUserFlag, version,
                   platformKind);
}

int CoreLibraryClient::RegisterAccount(const char* user, const char* password, const char* server) {
    return forward(&IXmppClient::RegisterAccount, user, password, server);
}

int CoreLibraryClient::ResetPassword(const char* user, const char* newPassword,
                                     const char* authCode, const char* server) {
    return forward(&IXmppClient::ResetPassword, user, newPassword, authCode, server);
}

int CoreLibraryClient::ChangePassword(const char* newPassword, const char* oldPassword) {
    return forward(&IXmppClient::ChangePassword, newPassword, oldPassword);
}

int CoreLibraryClient::RequestPasswordBySms(const char* phone, const char* identity,
                                            const char* server, const char* version) {
    return forward(&IXmppClient::RequestPasswordBySms, phone, identity, server, version);
}

// Often the first forwarded call: load runs inside forward, so the kept handlers and folders are
// in the core before its Login starts.
int CoreLibraryClient::Login(const char* jid, const char* password, int platformKind,
                             const char* deviceId, const char* clientVersion, int rosterFlag) {
    return forward(&IXmppClient::Login, jid, password, platformKind, deviceId, clientVersion,
                   rosterFlag);
}

int CoreLibraryClient::Logout() {
    // Reads loaded, not load: with no core there is no session to end, so ResultOk is returned and
    // nothing is loaded.
    IXmppClient* core = loaded();
    return core != nullptr ? core->Logout() : ResultOk;
}

int CoreLibraryClient::SendChatText(const char* to, const char* text) {
    return forward(&IXmppClient::SendChatText, to, text);
}

int CoreLibraryClient::SendFile(const char* to, const char* path, int kind, const char* name) {
    return forward(&IXmppClient::SendFile, to, path, kind, name);
}

int CoreLibraryClient::CancelFileSend(const char* to, const char* path) {
    return forward(&IXmppClient::CancelFileSend, to, path);
}

int CoreLibraryClient::AbortFileReceive(const char* hash) {
    return forward(&IXmppClient::AbortFileReceive, hash);
}

int CoreLibraryClient::SendGroupedVoiceFile(const char* to, const char* path, int* groupId) {
    return forward(&IXmppClient::SendGroupedVoiceFile, to, path, groupId);
}

int CoreLibraryClient::Reserved23() {
    return forward(&IXmppClient::Reserved23);
}

int CoreLibraryClient::PushCallAudio(const char* tag, const char* data, int length) {
    // Reads loaded, not load, so a call from another thread never runs load, whose failed_ and
    // kept_ are main-thread state; core_ is atomic for this read. Without a core the answer is
    // ResultNotReady.
    IXmppClient* core = loaded();
    return core != nullptr ? core->PushCallAudio(tag, data, length) : ResultNotReady;
}

int CoreLibraryClient::CreateRoom(char* buffer, int length) {
    return forward(&IXmppClient::CreateRoom, buffer, length);
}

int CoreLibraryClient::JoinRoom(const char* room) {
    return forward(&IXmppClient::JoinRoom, room);
}

int CoreLibraryClient::JoinRegionRoom(const char* province, const char* city, char* buffer,
                                      int length) {
    return forward(&IXmppClient::JoinRegionRoom, province, city, buffer, length);
}

int CoreLibraryClient::LeaveRoom(const char* room) {
    return forward(&IXmppClient::LeaveRoom, room);
}

int CoreLibraryClient::LeaveRegionRoom(const char* province, const char* city) {
    return forward(&IXmppClient::LeaveRegionRoom, province, city);
}

int CoreLibraryClient::CheckRoomArgument(int value) {
    return forward(&IXmppClient::CheckRoomArgument, value);
}

int CoreLibraryClient::QueryRoomList() {
    return forward(&IXmppClient::QueryRoomList);
}

int CoreLibraryClient::InviteToRoom(const char* room, const char* jid) {
    return forward(&IXmppClient::InviteToRoom, room, jid);
}

int CoreLibraryClient::DeclineRoomInvitation(const char* room, const char* inviter) {
    return forward(&IXmppClient::DeclineRoomInvitation, room, inviter);
}

int CoreLibraryClient::SetRoomSubject(const char* room, const char* subject) {
    return forward(&IXmppClient::SetRoomSubject, room, subject);
}

int CoreLibraryClient::QueryRoomMembers(const char* room) {
    return forward(&IXmppClient::QueryRoomMembers, room);
}

int CoreLibraryClient::SendRoomText(const char* room, const char* text) {
    return forward(&IXmppClient::SendRoomText, room, text);
}

int CoreLibraryClient::SendRoomFile(const char* room, const char* path, int kind,
                                    const char* name) {
    return forward(&IXmppClient::SendRoomFile, room, path, kind, name);
}

int CoreLibraryClient::Reserved37() {
    return forward(&IXmppClient::Reserved37);
}

int CoreLibraryClient::QueryRoomHistory(const char* room, const char* startTime, int index,
                                        int count) {
    return forward(&IXmppClient::QueryRoomHistory, room, startTime, index, count);
}

int CoreLibraryClient::Reserved39() {
    return forward(&IXmppClient::Reserved39);
}

int CoreLibraryClient::AddFriend(const char* jid, const char* name, int mode) {
    return forward(&IXmppClient::AddFriend, jid, name, mode);
}

int CoreLibraryClient::RemoveFriend(const char* jid) {
    return forward(&IXmppClient::RemoveFriend, jid);
}

int CoreLibraryClient::RequestBlackList() {
    return forward(&IXmppClient::RequestBlackList);
}

int CoreLibraryClient::AddToBlackList(const char* jid) {
    return forward(&IXmppClient::AddToBlackList, jid);
}

int CoreLibraryClient::AddListToBlackList(const char* const* jids, int count) {
    return forward(&IXmppClient::AddListToBlackList, jids, count);
}

int CoreLibraryClient::RemoveFromBlackList(const char* jid) {
    return forward(&IXmppClient::RemoveFromBlackList, jid);
}

int CoreLibraryClient::SetOwnUserInfo(const UserInfoRecord* record) {
    return forward(&IXmppClient::SetOwnUserInfo, record);
}

int CoreLibraryClient::QueryUserInfo(const char* jid) {
    return forward(&IXmppClient::QueryUserInfo, jid);
}

int CoreLibraryClient::SetTimeout(int kind, const char* value) {
    // The certificate to trust is a setting of the program's start: it waits for the core.
    if (kind == kTrustedCertificateSetting && value != nullptr)
        return keep([path = std::string(value)](IXmppClient& core) {
            // Replays with the same kind and the copied path, so the caller's string need not
            // outlive this call.
            return core.SetTimeout(kTrustedCertificateSetting, path.c_str());
        });
    // Every other kind, and this kind with a null value, is forwarded and so loads the core.
    return forward(&IXmppClient::SetTimeout, kind, value);
}

int CoreLibraryClient::DownloadPhoto(const char* jid, const char* hash, unsigned int size,
                                     int inlineFlag) {
    return forward(&IXmppClient::DownloadPhoto, jid, hash, size, inlineFlag);
}

int CoreLibraryClient::UploadPhoto(const char* path, const char* inlinePath, char* hashOut,
                                   int length) {
    return forward(&IXmppClient::UploadPhoto, path, inlinePath, hashOut, length);
}

int CoreLibraryClient::CancelPhotoUpload(const char* path) {
    return forward(&IXmppClient::CancelPhotoUpload, path);
}

int CoreLibraryClient::DeletePhoto(const char* hash) {
    return forward(&IXmppClient::DeletePhoto, hash);
}

int CoreLibraryClient::QueryServerList() {
    return forward(&IXmppClient::QueryServerList);
}

int CoreLibraryClient::QueryRegistered(const char* phone) {
    return forward(&IXmppClient::QueryRegistered, phone);
}

int CoreLibraryClient::SearchOnlineUsers(int index, int size, int scopeFlags, int modeFlags,
                                         int sex, const char* province, const char* city,
                                         int placeModeFlags, int minAge, int maxAge, int avatarOnly,
                                         const char* text, int r) {
    return forward(&IXmppClient::SearchOnlineUsers, index, size, scopeFlags, modeFlags, sex,
                   province, city, placeModeFlags, minAge, maxAge, avatarOnly, text, r);
}

int CoreLibraryClient::IsConnected() {
    // With no core the answer is ResultNotConnected, not ResultNotReady, and no load is started,
    // so checking the connection early keeps the core unloaded.
    IXmppClient* core = loaded();
    return core != nullptr ? core->IsConnected() : ResultNotConnected;
}

int CoreLibraryClient::SendUserInfoQuery(int kind) {
    return forward(&IXmppClient::SendUserInfoQuery, kind);
}

int CoreLibraryClient::QueryOfflineFiles() {
    return forward(&IXmppClient::QueryOfflineFiles);
}

int CoreLibraryClient::DownloadFile(const OfflineFileInfo* file, int thumbnailFlag) {
    return forward(&IXmppClient::DownloadFile, file, thumbnailFlag);
}

int CoreLibraryClient::ConfirmOfflineFile(const char* from, const char* hash) {
    return forward(&IXmppClient::ConfirmOfflineFile, from, hash);
}

int CoreLibraryClient::Reserved61() {
    return forward(&IXmppClient::Reserved61);
}

int CoreLibraryClient::SendDeviceInfo(const char* cpn, const char* pid, const char* did) {
    return forward(&IXmppClient::SendDeviceInfo, cpn, pid, did);
}

int CoreLibraryClient::SendVibrate(const char* to) {
    return forward(&IXmppClient::SendVibrate, to);
}

int CoreLibraryClient::SetPresence(int type) {
    return forward(&IXmppClient::SetPresence, type);
}

int CoreLibraryClient::SendChatState(const char* to, int kind, const char* hash) {
    return forward(&IXmppClient::SendChatState, to, kind, hash);
}

int CoreLibraryClient::SetVoiceQuality(int level) {
    // Kept like the other settings, so a level set before the first load reaches the core with the
    // replay.
    return keep([level](IXmppClient& core) { return core.SetVoiceQuality(level); });
}

int CoreLibraryClient::StartCall(const char* peer, int sampleRate, int channels,
                                 const char* localAddress) {
    return forward(&IXmppClient::StartCall, peer, sampleRate, channels, localAddress);
}

int CoreLibraryClient::AcceptCall(const char* peer, int sampleRate, int channels,
                                  const char* localAddress) {
    return forward(&IXmppClient::AcceptCall, peer, sampleRate, channels, localAddress);
}

int CoreLibraryClient::DeclineCall(const char* peer, int reason) {
    return forward(&IXmppClient::DeclineCall, peer, reason);
}

int CoreLibraryClient::HangUpCall(const char* peer) {
    return forward(&IXmppClient::HangUpCall, peer);
}

int CoreLibraryClient::AskIsCalling(const char* peer) {
    return forward(&IXmppClient::AskIsCalling, peer);
}

int CoreLibraryClient::ReplyIsCalling(const char* peer, int stillCalling) {
    return forward(&IXmppClient::ReplyIsCalling, peer, stillCalling);
}

int CoreLibraryClient::EncodeVoice(const char* wavPath, char* outPath, int length, int* duration) {
    return forward(&IXmppClient::EncodeVoice, wavPath, outPath, length, duration);
}

int CoreLibraryClient::Reserved74() {
    return forward(&IXmppClient::Reserved74);
}

int CoreLibraryClient::Reserved75(void* pointer, int a, int b, int last) {
    return forward(&IXmppClient::Reserved75, pointer, a, b, last);
}

int CoreLibraryClient::Reserved76() {
    return forward(&IXmppClient::Reserved76);
}

int CoreLibraryClient::HashFile(const char* path, char* out, int length) {
    return forward(&IXmppClient::HashFile, path, out, length);
}

int CoreLibraryClient::KeepAlive(int flag) {
    return forward(&IXmppClient::KeepAlive, flag);
}

int CoreLibraryClient::OnTimer() {
    // The timer tick reads loaded: it never starts a load, and without a core it answers 0.
    IXmppClient* core = loaded();
    return core != nullptr ? core->OnTimer() : 0;
}

bool CoreLibraryClient::ReceiveBudgetUsedUp() const {
    IXmppClient* core = loaded();
    // False without a core: nothing was received, so no budget was spent.
    return core != nullptr ? core->ReceiveBudgetUsedUp() : false;
}

bool CoreLibraryClient::ReceivedInLastTick() const {
    IXmppClient* core = loaded();
    return core != nullptr ? core->ReceivedInLastTick() : false;
}

int CoreLibraryClient::PumpOutgoing() {
    IXmppClient* core = loaded();
    // Without a core there is nothing to send out, so 0.
    return core != nullptr ? core->PumpOutgoing() : 0;
}

int CoreLibraryClient::SessionSocket() const {
    IXmppClient* core = loaded();
    // -1 without a core: there is no socket for the caller to watch.
    return core != nullptr ? core->SessionSocket() : -1;
}

bool CoreLibraryClient::HasTimedWork() const {
    IXmppClient* core = loaded();
    // Without a core there is no timed work, and the && skips the call.
    return core != nullptr && core->HasTimedWork();
}

int CoreLibraryClient::ReceiveNow() {
    IXmppClient* core = loaded();
    return core != nullptr ? core->ReceiveNow() : 0;
}

int CoreLibraryClient::HoldAnswers() {
    // Holding answers needs no core: without one there is nothing to hold, so ResultOk.
    IXmppClient* core = loaded();
    return core != nullptr ? core->HoldAnswers() : ResultOk;
}

int CoreLibraryClient::SetOwnNickname(const char* nickname) {
    // A null nickname is kept as an empty string rather than refused, unlike a null handler or a
    // rejected folder.
    return keep([nickname = std::string(nickname != nullptr ? nickname : "")](IXmppClient& core) {
        return core.SetOwnNickname(nickname.c_str());
    });
}

int CoreLibraryClient::ReleaseAnswers(int stored) {
    IXmppClient* core = loaded();
    // Same as HoldAnswers: ResultOk without a core, whatever stored says.
    return core != nullptr ? core->ReleaseAnswers(stored) : ResultOk;
}
