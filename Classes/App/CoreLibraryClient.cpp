#include "Classes/App/CoreLibraryClient.h"

#include <QtDebug>

#include <string>

#include "core/ClientResult.h"
#include "core/CoreLibrary.h"
#include "core/IsFolderPath.h"
#include "platform/foundation/PluginLibrary.h"

CoreLibraryClient::CoreLibraryClient(Loader loader) : loader_(std::move(loader)) {}

CoreLibraryClient::Loader CoreLibraryClient::fromLibrary(const char* buildPath) {
    return [buildPath](QString* error) -> IXmppClient* {
        auto entry =
            reinterpret_cast<CoreLibrary::ClientFunction>(foundation::PluginLibrary::resolve(
                CoreLibrary::FileName, buildPath, CoreLibrary::ClientEntry, error));
        return entry != nullptr ? entry() : nullptr;
    };
}

IXmppClient* CoreLibraryClient::load() {
    if (IXmppClient* core = core_.load())
        return core;
    if (failed_)
        return nullptr;
    QString error;
    IXmppClient* core = loader_ ? loader_(&error) : nullptr;
    if (core == nullptr) {
        // Told once: every later operation answers ResultNotReady.
        failed_ = true;
        qWarning().noquote() << "the protocol core cannot be loaded:" << error;
        return nullptr;
    }
    for (const auto& setting : std::exchange(kept_, {}))
        setting(*core);
    core_.store(core);
    return core;
}

int CoreLibraryClient::keep(std::function<int(IXmppClient&)> setting) {
    if (IXmppClient* core = core_.load())
        return setting(*core);
    kept_.push_back(std::move(setting));
    return ResultOk;
}

int CoreLibraryClient::SetConnectionHandler(IConnectionHandler* handler) {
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
    if (!IsFolderPath(folder))
        return ResultBadArgument;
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

int CoreLibraryClient::EnableUdpHeartbeat(unsigned char enabled) {
    return keep([enabled](IXmppClient& core) { return core.EnableUdpHeartbeat(enabled); });
}

int CoreLibraryClient::GetServerName(char* buffer, int length) {
    IXmppClient* core = load();
    return core != nullptr ? core->GetServerName(buffer, length) : ResultNotReady;
}

int CoreLibraryClient::RequestAuthCode(const char* phone, const char* identity, const char* server,
                                       int newUserFlag, const char* version, int platformKind) {
    IXmppClient* core = load();
    return core != nullptr
               ? core->RequestAuthCode(phone, identity, server, newUserFlag, version, platformKind)
               : ResultNotReady;
}

int CoreLibraryClient::RegisterAccount(const char* user, const char* password, const char* server) {
    IXmppClient* core = load();
    return core != nullptr ? core->RegisterAccount(user, password, server) : ResultNotReady;
}

int CoreLibraryClient::ResetPassword(const char* user, const char* newPassword,
                                     const char* authCode, const char* server) {
    IXmppClient* core = load();
    return core != nullptr ? core->ResetPassword(user, newPassword, authCode, server)
                           : ResultNotReady;
}

int CoreLibraryClient::ChangePassword(const char* newPassword, const char* oldPassword) {
    IXmppClient* core = load();
    return core != nullptr ? core->ChangePassword(newPassword, oldPassword) : ResultNotReady;
}

int CoreLibraryClient::RequestPasswordBySms(const char* phone, const char* identity,
                                            const char* server, const char* version) {
    IXmppClient* core = load();
    return core != nullptr ? core->RequestPasswordBySms(phone, identity, server, version)
                           : ResultNotReady;
}

int CoreLibraryClient::Login(const char* jid, const char* password, int platformKind,
                             const char* deviceId, const char* clientVersion, int rosterFlag) {
    IXmppClient* core = load();
    return core != nullptr
               ? core->Login(jid, password, platformKind, deviceId, clientVersion, rosterFlag)
               : ResultNotReady;
}

int CoreLibraryClient::Logout() {
    IXmppClient* core = loaded();
    return core != nullptr ? core->Logout() : ResultOk;
}

int CoreLibraryClient::SendChatText(const char* to, const char* text) {
    IXmppClient* core = load();
    return core != nullptr ? core->SendChatText(to, text) : ResultNotReady;
}

int CoreLibraryClient::SendFile(const char* to, const char* path, int kind, const char* name) {
    IXmppClient* core = load();
    return core != nullptr ? core->SendFile(to, path, kind, name) : ResultNotReady;
}

int CoreLibraryClient::CancelFileSend(const char* to, const char* path) {
    IXmppClient* core = load();
    return core != nullptr ? core->CancelFileSend(to, path) : ResultNotReady;
}

int CoreLibraryClient::AbortFileReceive(const char* hash) {
    IXmppClient* core = load();
    return core != nullptr ? core->AbortFileReceive(hash) : ResultNotReady;
}

int CoreLibraryClient::SendGroupedVoiceFile(const char* to, const char* path, int* groupId) {
    IXmppClient* core = load();
    return core != nullptr ? core->SendGroupedVoiceFile(to, path, groupId) : ResultNotReady;
}

int CoreLibraryClient::Reserved23() {
    IXmppClient* core = load();
    return core != nullptr ? core->Reserved23() : ResultNotReady;
}

int CoreLibraryClient::PushCallAudio(const char* tag, const char* data, int length) {
    IXmppClient* core = loaded();
    return core != nullptr ? core->PushCallAudio(tag, data, length) : ResultNotReady;
}

int CoreLibraryClient::CreateRoom(char* buffer, int length) {
    IXmppClient* core = load();
    return core != nullptr ? core->CreateRoom(buffer, length) : ResultNotReady;
}

int CoreLibraryClient::JoinRoom(const char* room) {
    IXmppClient* core = load();
    return core != nullptr ? core->JoinRoom(room) : ResultNotReady;
}

int CoreLibraryClient::JoinRegionRoom(const char* province, const char* city, char* buffer,
                                      int length) {
    IXmppClient* core = load();
    return core != nullptr ? core->JoinRegionRoom(province, city, buffer, length) : ResultNotReady;
}

int CoreLibraryClient::LeaveRoom(const char* room) {
    IXmppClient* core = load();
    return core != nullptr ? core->LeaveRoom(room) : ResultNotReady;
}

int CoreLibraryClient::LeaveRegionRoom(const char* province, const char* city) {
    IXmppClient* core = load();
    return core != nullptr ? core->LeaveRegionRoom(province, city) : ResultNotReady;
}

int CoreLibraryClient::CheckRoomArgument(int value) {
    IXmppClient* core = load();
    return core != nullptr ? core->CheckRoomArgument(value) : ResultNotReady;
}

int CoreLibraryClient::QueryRoomList() {
    IXmppClient* core = load();
    return core != nullptr ? core->QueryRoomList() : ResultNotReady;
}

int CoreLibraryClient::InviteToRoom(const char* room, const char* jid) {
    IXmppClient* core = load();
    return core != nullptr ? core->InviteToRoom(room, jid) : ResultNotReady;
}

int CoreLibraryClient::SetRoomSubject(const char* room, const char* subject) {
    IXmppClient* core = load();
    return core != nullptr ? core->SetRoomSubject(room, subject) : ResultNotReady;
}

int CoreLibraryClient::QueryRoomMembers(const char* room) {
    IXmppClient* core = load();
    return core != nullptr ? core->QueryRoomMembers(room) : ResultNotReady;
}

int CoreLibraryClient::SendRoomText(const char* room, const char* text) {
    IXmppClient* core = load();
    return core != nullptr ? core->SendRoomText(room, text) : ResultNotReady;
}

int CoreLibraryClient::SendRoomFile(const char* room, const char* path, int kind,
                                    const char* name) {
    IXmppClient* core = load();
    return core != nullptr ? core->SendRoomFile(room, path, kind, name) : ResultNotReady;
}

int CoreLibraryClient::Reserved37() {
    IXmppClient* core = load();
    return core != nullptr ? core->Reserved37() : ResultNotReady;
}

int CoreLibraryClient::QueryRoomHistory(const char* room, const char* startTime, int index,
                                        int count) {
    IXmppClient* core = load();
    return core != nullptr ? core->QueryRoomHistory(room, startTime, index, count) : ResultNotReady;
}

int CoreLibraryClient::Reserved39() {
    IXmppClient* core = load();
    return core != nullptr ? core->Reserved39() : ResultNotReady;
}

int CoreLibraryClient::AddFriend(const char* jid, const char* name, int mode) {
    IXmppClient* core = load();
    return core != nullptr ? core->AddFriend(jid, name, mode) : ResultNotReady;
}

int CoreLibraryClient::RemoveFriend(const char* jid) {
    IXmppClient* core = load();
    return core != nullptr ? core->RemoveFriend(jid) : ResultNotReady;
}

int CoreLibraryClient::RequestBlackList() {
    IXmppClient* core = load();
    return core != nullptr ? core->RequestBlackList() : ResultNotReady;
}

int CoreLibraryClient::AddToBlackList(const char* jid) {
    IXmppClient* core = load();
    return core != nullptr ? core->AddToBlackList(jid) : ResultNotReady;
}

int CoreLibraryClient::AddListToBlackList(const char* const* jids, int count) {
    IXmppClient* core = load();
    return core != nullptr ? core->AddListToBlackList(jids, count) : ResultNotReady;
}

int CoreLibraryClient::RemoveFromBlackList(const char* jid) {
    IXmppClient* core = load();
    return core != nullptr ? core->RemoveFromBlackList(jid) : ResultNotReady;
}

int CoreLibraryClient::SetOwnUserInfo(const UserInfoRecord* record) {
    IXmppClient* core = load();
    return core != nullptr ? core->SetOwnUserInfo(record) : ResultNotReady;
}

int CoreLibraryClient::QueryUserInfo(const char* jid) {
    IXmppClient* core = load();
    return core != nullptr ? core->QueryUserInfo(jid) : ResultNotReady;
}

int CoreLibraryClient::SetTimeout(int kind, const char* value) {
    IXmppClient* core = load();
    return core != nullptr ? core->SetTimeout(kind, value) : ResultNotReady;
}

int CoreLibraryClient::DownloadPhoto(const char* jid, const char* hash, unsigned int size,
                                     int inlineFlag) {
    IXmppClient* core = load();
    return core != nullptr ? core->DownloadPhoto(jid, hash, size, inlineFlag) : ResultNotReady;
}

int CoreLibraryClient::UploadPhoto(const char* path, const char* inlinePath, char* hashOut,
                                   int length) {
    IXmppClient* core = load();
    return core != nullptr ? core->UploadPhoto(path, inlinePath, hashOut, length) : ResultNotReady;
}

int CoreLibraryClient::CancelPhotoUpload(const char* path) {
    IXmppClient* core = load();
    return core != nullptr ? core->CancelPhotoUpload(path) : ResultNotReady;
}

int CoreLibraryClient::DeletePhoto(const char* hash) {
    IXmppClient* core = load();
    return core != nullptr ? core->DeletePhoto(hash) : ResultNotReady;
}

int CoreLibraryClient::QueryServerList() {
    IXmppClient* core = load();
    return core != nullptr ? core->QueryServerList() : ResultNotReady;
}

int CoreLibraryClient::QueryRegistered(const char* phone) {
    IXmppClient* core = load();
    return core != nullptr ? core->QueryRegistered(phone) : ResultNotReady;
}

int CoreLibraryClient::SearchOnlineUsers(int index, int size, int scopeFlags, int modeFlags,
                                         int sex, const char* province, const char* city,
                                         int placeModeFlags, int minAge, int maxAge, int avatarOnly,
                                         const char* text, int r) {
    IXmppClient* core = load();
    return core != nullptr
               ? core->SearchOnlineUsers(index, size, scopeFlags, modeFlags, sex, province, city,
                                         placeModeFlags, minAge, maxAge, avatarOnly, text, r)
               : ResultNotReady;
}

int CoreLibraryClient::IsConnected() {
    IXmppClient* core = loaded();
    return core != nullptr ? core->IsConnected() : ResultNotConnected;
}

int CoreLibraryClient::SendUserInfoQuery(int kind) {
    IXmppClient* core = load();
    return core != nullptr ? core->SendUserInfoQuery(kind) : ResultNotReady;
}

int CoreLibraryClient::QueryOfflineFiles() {
    IXmppClient* core = load();
    return core != nullptr ? core->QueryOfflineFiles() : ResultNotReady;
}

int CoreLibraryClient::DownloadFile(const OfflineFileInfo* file, int thumbnailFlag) {
    IXmppClient* core = load();
    return core != nullptr ? core->DownloadFile(file, thumbnailFlag) : ResultNotReady;
}

int CoreLibraryClient::ConfirmOfflineFile(const char* from, const char* hash) {
    IXmppClient* core = load();
    return core != nullptr ? core->ConfirmOfflineFile(from, hash) : ResultNotReady;
}

int CoreLibraryClient::Reserved61() {
    IXmppClient* core = load();
    return core != nullptr ? core->Reserved61() : ResultNotReady;
}

int CoreLibraryClient::SendDeviceInfo(const char* cpn, const char* pid, const char* did) {
    IXmppClient* core = load();
    return core != nullptr ? core->SendDeviceInfo(cpn, pid, did) : ResultNotReady;
}

int CoreLibraryClient::SendVibrate(const char* to) {
    IXmppClient* core = load();
    return core != nullptr ? core->SendVibrate(to) : ResultNotReady;
}

int CoreLibraryClient::SetPresence(int type) {
    IXmppClient* core = load();
    return core != nullptr ? core->SetPresence(type) : ResultNotReady;
}

int CoreLibraryClient::SendChatState(const char* to, int kind, const char* hash) {
    IXmppClient* core = load();
    return core != nullptr ? core->SendChatState(to, kind, hash) : ResultNotReady;
}

int CoreLibraryClient::SetVoiceQuality(int level) {
    return keep([level](IXmppClient& core) { return core.SetVoiceQuality(level); });
}

int CoreLibraryClient::StartCall(const char* peer, int sampleRate, int channels,
                                 const char* localAddress) {
    IXmppClient* core = load();
    return core != nullptr ? core->StartCall(peer, sampleRate, channels, localAddress)
                           : ResultNotReady;
}

int CoreLibraryClient::AcceptCall(const char* peer, int sampleRate, int channels,
                                  const char* localAddress) {
    IXmppClient* core = load();
    return core != nullptr ? core->AcceptCall(peer, sampleRate, channels, localAddress)
                           : ResultNotReady;
}

int CoreLibraryClient::DeclineCall(const char* peer, int reason) {
    IXmppClient* core = load();
    return core != nullptr ? core->DeclineCall(peer, reason) : ResultNotReady;
}

int CoreLibraryClient::HangUpCall(const char* peer) {
    IXmppClient* core = load();
    return core != nullptr ? core->HangUpCall(peer) : ResultNotReady;
}

int CoreLibraryClient::AskIsCalling(const char* peer) {
    IXmppClient* core = load();
    return core != nullptr ? core->AskIsCalling(peer) : ResultNotReady;
}

int CoreLibraryClient::ReplyIsCalling(const char* peer, int stillCalling) {
    IXmppClient* core = load();
    return core != nullptr ? core->ReplyIsCalling(peer, stillCalling) : ResultNotReady;
}

int CoreLibraryClient::EncodeVoice(const char* wavPath, char* outPath, int length, int* duration) {
    IXmppClient* core = load();
    return core != nullptr ? core->EncodeVoice(wavPath, outPath, length, duration) : ResultNotReady;
}

int CoreLibraryClient::Reserved74() {
    IXmppClient* core = load();
    return core != nullptr ? core->Reserved74() : ResultNotReady;
}

int CoreLibraryClient::Reserved75(void* pointer, int a, int b, int last) {
    IXmppClient* core = load();
    return core != nullptr ? core->Reserved75(pointer, a, b, last) : ResultNotReady;
}

int CoreLibraryClient::Reserved76() {
    IXmppClient* core = load();
    return core != nullptr ? core->Reserved76() : ResultNotReady;
}

int CoreLibraryClient::HashFile(const char* path, char* out, int length) {
    IXmppClient* core = load();
    return core != nullptr ? core->HashFile(path, out, length) : ResultNotReady;
}

int CoreLibraryClient::KeepAlive(int flag) {
    IXmppClient* core = load();
    return core != nullptr ? core->KeepAlive(flag) : ResultNotReady;
}

int CoreLibraryClient::OnTimer() {
    IXmppClient* core = loaded();
    return core != nullptr ? core->OnTimer() : 0;
}

bool CoreLibraryClient::ReceiveBudgetUsedUp() const {
    IXmppClient* core = loaded();
    return core != nullptr ? core->ReceiveBudgetUsedUp() : false;
}

bool CoreLibraryClient::ReceivedInLastTick() const {
    IXmppClient* core = loaded();
    return core != nullptr ? core->ReceivedInLastTick() : false;
}

int CoreLibraryClient::PumpOutgoing() {
    IXmppClient* core = loaded();
    return core != nullptr ? core->PumpOutgoing() : 0;
}

int CoreLibraryClient::SessionSocket() const {
    IXmppClient* core = loaded();
    return core != nullptr ? core->SessionSocket() : -1;
}

int CoreLibraryClient::ReceiveNow() {
    IXmppClient* core = loaded();
    return core != nullptr ? core->ReceiveNow() : 0;
}
