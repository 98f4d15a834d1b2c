/*
 * Implements the IXmppClient entry points of the single global client: each checks its arguments
 * and the session state, then hands the work to the part that owns it (roster, privacy list,
 * rooms, files, photos, profiles, STUN or calls). The library session lives in m_client, and most
 * requests need it connected. ReleaseSession tears down every part's session objects; when the
 * library is still inside one of its callbacks, those objects are parked in m_releasedSessions
 * instead. The application drives the client: OnTimer runs each part's timed step in a fixed
 * order, PumpOutgoing moves queued transfers and resends, and KeepAlive pings. HasTimedWork and
 * SessionSocket tell the application whether to keep ticking and which socket to wait on.
 */
#include "core/CXmppClient.h"

#include <gloox/connectionbase.h>
#include <gloox/connectiontcpbase.h>
#include <gloox/disco.h>
#include <gloox/rostermanager.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include <utility>

#include "core/CopyTerminated.h"
#include "core/CountedId.h"
#include "core/IsEmpty.h"
#include "core/IsFolderPath.h"
#include "core/files/HashFileSha1.h"
#include "core/files/VoiceFileNames.h"
#include "core/xmpp/NonceRandom.h"

namespace {

// True only for a bare server address: no local part, no resource, and the same server part as
// domain. With domain "d", a sender "d" matches, but "u@d" and "d/r" do not. An empty domain never
// matches.
bool IsServerDomain(const gloox::JID& from, const std::string& domain) {
    return !domain.empty() && from.username().empty() && from.resource().empty() &&
           from.server() == gloox::JID(domain).server();
}

// CheckPingTimeout reports a lost connection once more than this many seconds pass after a ping
// without an answer, so the first report comes at 41 seconds.
constexpr int kPingTimeoutSeconds = 40;
// The ping ids come from a counter bounded by this value, so they repeat after this many pings.
constexpr int kPingIdCount = 100;
// Half a millisecond: the pause between sending the logout IQ and releasing the session.
constexpr int kLogoutWaitMicroseconds = 500;

}  // namespace

// Seeds the C random generator once for the whole process. It also ignores SIGPIPE, so a write to
// a socket the peer has closed fails with an error instead of ending the process.
CXmppClient::CXmppClient() {
    std::srand(SystemRandomSeed());
    std::signal(SIGPIPE, SIG_IGN);
}

// Tears down any session that is still held, in the same way as an application-driven release.
CXmppClient::~CXmppClient() {
    ReleaseSession();
}

// Handler pointers: each is copied into every part that reports to that interface.

int CXmppClient::SetConnectionHandler(IConnectionHandler* handler) {
    // A null handler is refused with ResultNotReady, and the handlers set earlier stay in place in
    // every part.
    if (handler == nullptr) {
        return ResultNotReady;
    }
    CRegisterHandlerT::SetConnectionHandler(handler);
    CConnectionHandlerT::SetConnectionHandler(handler);
    CIqHandlerT::SetConnectionHandler(handler);
    CAuthCodeT::SetConnectionHandler(handler);
    // The UDP heartbeat reports its refusals through the connection handler too, so it needs the
    // same pointer.
    m_udpHeartbeat.SetConnectionHandler(handler);
    return ResultOk;
}

int CXmppClient::SetRosterHandler(IRosterHandler* handler) {
    if (handler == nullptr) {
        return ResultNotReady;
    }
    // The privacy (black) list reports through the roster interface, so both parts get the
    // handler.
    CRosterHandlerT::SetRosterHandler(handler);
    CPrivacyListHandlerT::SetRosterHandler(handler);
    return ResultOk;
}

int CXmppClient::SetMessageHandler(IMessageHandler* handler) {
    if (handler == nullptr) {
        return ResultNotReady;
    }
    // Chat, custom IQs, one-to-one files, room files and photos all report messages, so each keeps
    // its own copy of the pointer.
    CMessageHandlerT::SetMessageHandler(handler);
    CIqHandlerT::SetMessageHandler(handler);
    OneToOneFiles::SetMessageHandler(handler);
    CRoomFileT::SetMessageHandler(handler);
    CPhotosT::SetMessageHandler(handler);
    return ResultOk;
}

int CXmppClient::SetMUCRoomHandler(IMUCRoomHandler* handler) {
    if (handler == nullptr) {
        return ResultNotReady;
    }
    CMUCRoomHandlerT::SetMUCRoomHandler(handler);
    CIqHandlerT::SetMUCRoomHandler(handler);
    CRoomFileT::SetMUCRoomHandler(handler);
    return ResultOk;
}

int CXmppClient::SetUserinfoHandler(IUserinfoHandler* handler) {
    if (handler == nullptr) {
        return ResultNotReady;
    }
    CUserinfoHandlerT::SetUserinfoHandler(handler);
    CIqHandlerT::SetUserinfoHandler(handler);
    CPhotosT::SetUserinfoHandler(handler);
    return ResultOk;
}

int CXmppClient::SetLogHandler(ILogSink* sink) {
    if (sink == nullptr) {
        return ResultNotReady;
    }
    CLogHandlerT::SetLogSink(sink);
    return ResultOk;
}

int CXmppClient::SetJingleHandler(IJingleHandler* handler) {
    if (handler == nullptr) {
        return ResultNotReady;
    }
    m_jingle.SetJingleHandler(handler);
    return ResultOk;
}

int CXmppClient::SetFileFolder(const char* folder) {
    // Only a path that IsFolderPath accepts is stored. On refusal the folder set earlier is kept.
    if (!IsFolderPath(folder)) {
        return ResultBadArgument;
    }
    // This folder holds received media. It is also where avatars are written when no user-info
    // folder is set (see WriteAvatar).
    m_mediaFolder = folder;
    return ResultOk;
}

int CXmppClient::SetUserInfoFolder(const char* folder) {
    if (!IsFolderPath(folder)) {
        return ResultBadArgument;
    }
    m_userInfoFolder = folder;
    return ResultOk;
}

int CXmppClient::EnableUdpHeartbeat(unsigned char enabled) {
    // Stored whether or not a session exists. The heartbeat acts on it at the next KeepAlive.
    m_udpHeartbeat.SetEnabled(enabled);
    return ResultOk;
}

int CXmppClient::GetServerName(char* buffer, int length) {
    // The checks run in order: a bad buffer is reported first, then a missing session, then one
    // that is not connected.
    if (buffer == nullptr || length <= 0) {
        return ResultBadArgument;
    }
    if (m_client == nullptr) {
        return ResultNotReady;
    }
    if (!IsSessionConnected()) {
        return ResultNotConnected;
    }
    // The server name is copied with a terminating NUL. When CopyTerminated refuses (for example,
    // a buffer too short for it), the result is ResultBadArgument.
    return CopyTerminated(m_client->server(), buffer, length) ? ResultOk : ResultBadArgument;
}

// Account operations.

int CXmppClient::RequestAuthCode(const char* phone, const char* identity, const char* server,
                                 int newUserFlag, const char* version, int platformKind) {
    return CAuthCodeT::RequestAuthCode(phone, identity, server, newUserFlag, version, platformKind);
}

int CXmppClient::RegisterAccount(const char* user, const char* password, const char* server) {
    // All three strings must be non-null and non-empty; the rest of the checking is done by
    // StartRegistration.
    if (IsEmpty(user) || IsEmpty(password) || IsEmpty(server)) {
        return ResultBadArgument;
    }
    return StartRegistration(user, password, server);
}

int CXmppClient::ResetPassword(const char* user, const char* newPassword, const char* authCode,
                               const char* server) {
    // Only the new password is checked here; user, auth code and server are passed to
    // StartPasswordReset as given.
    if (IsEmpty(newPassword)) {
        return ResultBadArgument;
    }
    return StartPasswordReset(user, newPassword, authCode, server);
}

int CXmppClient::ChangePassword(const char* newPassword, const char* oldPassword) {
    // The old password must match the one the account logged in with. This is checked before the
    // connection, so a wrong old password is reported even while offline.
    if (IsEmpty(newPassword) || oldPassword == nullptr || oldPassword != AccountPassword()) {
        return ResultBadArgument;
    }
    // The change goes through the registration object of the live session, so both the connection
    // and that object are needed.
    if (!IsSessionConnected() || Registration() == nullptr) {
        return ResultNotConnected;
    }
    return SendPasswordChange(newPassword);
}

int CXmppClient::RequestPasswordBySms(const char* phone, const char* identity, const char* server,
                                      const char* version) {
    return CAuthCodeT::RequestPasswordBySms(phone, identity, server, version);
}

int CXmppClient::Login(const char* jid, const char* password, int platformKind,
                       const char* deviceId, const char* clientVersion, int rosterFlag) {
    if (IsEmpty(jid) || IsEmpty(password)) {
        return ResultBadArgument;
    }
    // A jid without '@' still records the account under the server domain before being refused
    // with ResultBadArgument.
    if (std::strchr(jid, '@') == nullptr) {
        SetAccount(ServerDomain(), jid);
        return ResultBadArgument;
    }
    return StartLogin(jid, password, platformKind, deviceId, clientVersion, rosterFlag);
}

int CXmppClient::Logout() {
    // With no session, logging out has nothing to send and succeeds at once.
    if (m_client == nullptr) {
        return ResultOk;
    }
    gloox::Tag iq("iq");
    iq.addAttribute("type", "set");
    iq.addAttribute("to", m_client->server());
    new gloox::Tag(&iq, "session", "xmlns", "xmpp:logout");
    // The logout IQ is sent as a clone because the local tag is destroyed at the end of this
    // function.
    m_client->send(iq.clone());
    usleep(kLogoutWaitMicroseconds);
    // The session is released first and the account second. ForgetAccount then drops pending
    // texts, friend requests, black-list changes and the kept nickname, so the next login starts
    // clean.
    ReleaseSession();
    ForgetAccount();
    return ResultOk;
}

// Chat and files.

int CXmppClient::SendChatText(const char* to, const char* text) {
    // The checks run in order: empty arguments, then no session (ResultNotReady), then a session
    // that is not connected.
    if (IsEmpty(to) || IsEmpty(text)) {
        return ResultBadArgument;
    }
    if (m_client == nullptr) {
        return ResultNotReady;
    }
    if (!IsSessionConnected()) {
        return ResultNotConnected;
    }
    return SendChat(to, text);
}

int CXmppClient::SendFile(const char* to, const char* path, int kind, const char* name) {
    // The lambda captures the caller's arguments by reference. The trailing nullptr and 0 are the
    // Upload arguments that plain one-to-one files do not use.
    return WhenConnected(
        [&] { return OneToOneFiles::Upload(to, path, kind, nullptr, name, nullptr, 0); });
}

int CXmppClient::CancelFileSend(const char* to, const char* path) {
    return WhenConnected([&] { return OneToOneFiles::CancelUpload(to, path); });
}

int CXmppClient::AbortFileReceive(const char* hash) {
    // Unlike most entry points, the connection is checked before the argument, so a null hash
    // while offline reports ResultNotConnected.
    if (!IsSessionConnected()) {
        return ResultNotConnected;
    }
    if (hash == nullptr) {
        return ResultBadArgument;
    }
    return OneToOneFiles::AbortDownload(hash);
}

int CXmppClient::SendGroupedVoiceFile(const char* to, const char* path, int* groupId) {
    return WhenConnected([&] { return OneToOneFiles::UploadVoiceClip(to, path, groupId); });
}

// These numbered slots keep their place in the interface but do nothing; they always answer
// ResultNotSupported.
int CXmppClient::Reserved23() {
    return ResultNotSupported;
}

int CXmppClient::PushCallAudio(const char* tag, const char* data, int length) {
    // Call audio goes straight to the voice data of the call engine and needs no connection, only
    // a tag and at least one byte.
    if (tag == nullptr || data == nullptr || length <= 0) {
        return ResultBadArgument;
    }
    return m_jingle.VoiceData().PushPcm(tag, data, length);
}

// Rooms.

int CXmppClient::CreateRoom(char* buffer, int length) {
    return WhenConnected([&] { return CMUCRoomHandlerT::CreateRoom(buffer, length); });
}

int CXmppClient::JoinRoom(const char* room) {
    return WhenConnected([&] { return CMUCRoomHandlerT::JoinRoom(room); });
}

int CXmppClient::JoinRegionRoom(const char* province, const char* city, char* buffer, int length) {
    return WhenConnected(
        [&] { return CMUCRoomHandlerT::JoinRegionRoom(province, city, buffer, length); });
}

int CXmppClient::LeaveRoom(const char* room) {
    return WhenConnected([&] { return CMUCRoomHandlerT::LeaveRoom(room); });
}

int CXmppClient::LeaveRegionRoom(const char* province, const char* city) {
    return WhenConnected([&] { return CMUCRoomHandlerT::LeaveRegionRoom(province, city); });
}

// Once connected, a value of 0 is refused and any other value is accepted.
int CXmppClient::CheckRoomArgument(int value) {
    if (!IsSessionConnected()) {
        return ResultNotConnected;
    }
    return value == 0 ? ResultBadArgument : ResultOk;
}

int CXmppClient::QueryRoomList() {
    return WhenConnected([&] { return CMUCRoomHandlerT::QueryRoomList(); });
}

int CXmppClient::InviteToRoom(const char* room, const char* jid) {
    return WhenConnected([&] { return CMUCRoomHandlerT::InviteToRoom(room, jid); });
}

int CXmppClient::DeclineRoomInvitation(const char* room, const char* inviter) {
    return WhenConnected([&] { return CMUCRoomHandlerT::DeclineInvitation(room, inviter); });
}

int CXmppClient::SetRoomSubject(const char* room, const char* subject) {
    return WhenConnected([&] { return CMUCRoomHandlerT::SetRoomSubject(room, subject); });
}

int CXmppClient::QueryRoomMembers(const char* room) {
    return WhenConnected([&] { return CMUCRoomHandlerT::QueryRoomMembers(room); });
}

int CXmppClient::SendRoomText(const char* room, const char* text) {
    return WhenConnected([&] { return CMUCRoomHandlerT::SendRoomText(room, text); });
}

int CXmppClient::SendRoomFile(const char* room, const char* path, int kind, const char* name) {
    if (!IsSessionConnected()) {
        return ResultNotConnected;
    }
    // The result of Upload is not passed back: once connected, this call always reports ResultOk.
    CRoomFileT::Upload(room, path, kind, nullptr, name, nullptr, 0);
    return ResultOk;
}

int CXmppClient::Reserved37() {
    return ResultNotSupported;
}

int CXmppClient::QueryRoomHistory(const char* room, const char* startTime, int index, int count) {
    return WhenConnected(
        [&] { return CMUCRoomHandlerT::QueryRoomHistory(room, startTime, index, count); });
}

int CXmppClient::Reserved39() {
    return ResultNotSupported;
}

// Friends and black list.

int CXmppClient::AddFriend(const char* jid, const char* name, int mode) {
    return WhenConnected([&] { return CRosterHandlerT::AddFriend(jid, name, mode); });
}

int CXmppClient::RemoveFriend(const char* jid) {
    return WhenConnected([&] { return CRosterHandlerT::RemoveFriend(jid); });
}

int CXmppClient::RequestBlackList() {
    return WhenConnected([&] { return CPrivacyListHandlerT::RequestBlackList(); });
}

int CXmppClient::AddToBlackList(const char* jid) {
    return WhenConnected([&] { return CPrivacyListHandlerT::AddToBlackList(jid); });
}

int CXmppClient::AddListToBlackList(const char* const* jids, int count) {
    return WhenConnected([&] { return CPrivacyListHandlerT::AddListToBlackList(jids, count); });
}

int CXmppClient::RemoveFromBlackList(const char* jid) {
    return WhenConnected([&] { return CPrivacyListHandlerT::RemoveFromBlackList(jid); });
}

// Profiles and album.

int CXmppClient::SetOwnUserInfo(const UserInfoRecord* record) {
    return WhenConnected([&] { return CUserinfoHandlerT::SetOwnUserInfo(record); });
}

int CXmppClient::QueryUserInfo(const char* jid) {
    return WhenConnected([&] { return CUserinfoHandlerT::QueryUserInfo(jid); });
}

int CXmppClient::SetTimeout(int kind, const char* value) {
    // A null value is refused for every kind, including those that need no session.
    if (value == nullptr) {
        return ResultBadArgument;
    }
    // The call port and the trusted certificate may be set before login; they are used when the
    // next socket or library client is made.
    if (kind == kCallPortSetting) {
        return SetCallPort(value);
    }
    if (kind == kTrustedCertificateSetting) {
        SetTrustedCertificate(value);
        return ResultOk;
    }
    if (!IsSessionConnected()) {
        return ResultNotConnected;
    }
    switch (kind) {
        case 0:
            return ResultOk;
        case 1:
            // atoi turns text that is not a number into 0, and a query time-out of 0 or less
            // switches the query time-outs off. So "abc" disables them.
            SetQueryTimeout(std::atoi(value));
            return ResultOk;
        case 2:
            // Parsed with atoi in the same way as the query time-out.
            SetLoginTimeout(std::atoi(value));
            return ResultOk;
        default:
            return ResultBadArgument;
    }
}

int CXmppClient::SetCallPort(const char* value) {
    char* end = nullptr;
    // The whole string must be a decimal number from 0 to 65535. "5000x" stops at 'x' and is
    // refused, "" stops at its start and is refused, and "0" is accepted.
    const long port = std::strtol(value, &end, 10);
    if (end == value || *end != '\0' || port < 0 || port > UINT16_MAX) {
        return ResultBadArgument;
    }
    CallSocket().SetLocalPort(static_cast<int>(port));
    return ResultOk;
}

int CXmppClient::RequestStunList() {
    const std::string server = ServerName();
    // Offline, or when the list was already named by this same server, nothing is sent and the
    // call still reports ResultOk.
    if (!IsSessionConnected() || !NeedsStunList(server)) {
        return ResultOk;
    }
    // This clears a list that another server named and stops its look-up, so no call uses it while
    // this query is out.
    AskingForStunList(server);
    gloox::Tag iq("iq");
    iq.addAttribute("type", "get");
    iq.addAttribute("id", "rss");
    iq.addAttribute("to", server);
    new gloox::Tag(&iq, "q", "xmlns", "google:jingleinfo");
    // The answer comes back through the custom IQ handler under ContextStunList. The STUN part
    // then stores and resolves the list.
    m_client->sendTracked(&iq, static_cast<CIqHandlerT*>(this), ContextStunList);
    return ResultOk;
}

int CXmppClient::DownloadPhoto(const char* jid, const char* hash, unsigned int size,
                               int inlineFlag) {
    return WhenConnected([&] { return RequestPhoto(jid, hash, size, inlineFlag); });
}

int CXmppClient::UploadPhoto(const char* path, const char* inlinePath, char* hashOut, int length) {
    return WhenConnected([&] { return CPhotosT::UploadPhoto(path, inlinePath, hashOut, length); });
}

int CXmppClient::CancelPhotoUpload(const char* path) {
    return WhenConnected([&] { return CPhotosT::CancelUpload(path); });
}

int CXmppClient::DeletePhoto(const char* hash) {
    return WhenConnected([&] { return CPhotosT::DeletePhoto(hash); });
}

// Server queries.

int CXmppClient::QueryServerList() {
    return WhenConnected([&] { return CRegisterHandlerT::QueryServerList(); });
}

int CXmppClient::QueryRegistered(const char* phone) {
    // An empty number is refused before the connection is checked.
    if (IsEmpty(phone)) {
        return ResultBadArgument;
    }
    return WhenConnected([&] { return CUserinfoHandlerT::QueryRegistered(phone); });
}

int CXmppClient::SearchOnlineUsers(int index, int size, int scopeFlags, int modeFlags, int sex,
                                   const char* province, const char* city, int placeModeFlags,
                                   int minAge, int maxAge, int avatarOnly, const char* text,
                                   int r) {
    // A negative page index or an empty page is refused before the connection is checked. The
    // other filters are passed through as given.
    if (index < 0 || size <= 0) {
        return ResultBadArgument;
    }
    return WhenConnected([&] {
        return CUserinfoHandlerT::SearchOnlineUsers(index, size, scopeFlags, modeFlags, sex,
                                                    province, city, placeModeFlags, minAge, maxAge,
                                                    avatarOnly, text, r);
    });
}

int CXmppClient::IsConnected() {
    return IsSessionConnected() ? ResultOk : ResultNotConnected;
}

int CXmppClient::SendUserInfoQuery(int kind) {
    return WhenConnected([&] { return CUserinfoHandlerT::SendUserInfoQuery(kind); });
}

int CXmppClient::QueryOfflineFiles() {
    return WhenConnected([&] { return OneToOneFiles::QueryFileList(); });
}

int CXmppClient::DownloadFile(const OfflineFileInfo* file, int thumbnailFlag) {
    return WhenConnected([&] { return OneToOneFiles::Download(file, nullptr, thumbnailFlag); });
}

int CXmppClient::ConfirmOfflineFile(const char* from, const char* hash) {
    return WhenConnected([&] { return OneToOneFiles::ConfirmReceived(from, hash); });
}

int CXmppClient::Reserved61() {
    return ResultNotSupported;
}

int CXmppClient::SendDeviceInfo(const char* cpn, const char* pid, const char* did) {
    if (!IsSessionConnected()) {
        return ResultNotConnected;
    }
    // The did value may be null and is then sent empty. cpn and pid must be present. The IQ
    // carries no id and is not tracked, so no answer is awaited.
    if (cpn == nullptr || pid == nullptr) {
        return ResultBadArgument;
    }
    gloox::Tag iq("iq");
    iq.addAttribute("type", "get");
    iq.addAttribute("to", m_client->server());
    auto* info = new gloox::Tag(&iq, "a", "xmlns", "x:a");
    info->addAttribute("cpn", cpn);
    info->addAttribute("pid", pid);
    // The library skips empty values given as text; the server expects did even when empty.
    info->addAttribute(new gloox::Tag::Attribute("did", did != nullptr ? did : ""));
    m_client->send(iq.clone());
    return ResultOk;
}

// Signals and presence.

int CXmppClient::SendVibrate(const char* to) {
    return WhenConnected([&] { return CMessageHandlerT::SendVibrate(to); });
}

int CXmppClient::SetPresence(int type) {
    return WhenConnected([&] { return CRosterHandlerT::SetPresence(type); });
}

int CXmppClient::SendChatState(const char* to, int kind, const char* hash) {
    // Only the receiver is checked here; the kind and hash are left to SendSignal.
    if (to == nullptr) {
        return ResultBadArgument;
    }
    return WhenConnected([&] { return SendSignal(to, kind, hash); });
}

int CXmppClient::SetVoiceQuality(int level) {
    // The level is only stored here, with no range check and no connection needed.
    m_voiceQuality = level;
    return ResultOk;
}

// Calls.

int CXmppClient::StartCall(const char* peer, int sampleRate, int channels,
                           const char* localAddress) {
    // Each call operation checks only that a peer is named. The call engine m_jingle does the rest
    // once the session is connected.
    if (peer == nullptr) {
        return ResultBadArgument;
    }
    return WhenConnected(
        [&] { return m_jingle.StartCall(peer, sampleRate, channels, localAddress); });
}

int CXmppClient::AcceptCall(const char* peer, int sampleRate, int channels,
                            const char* localAddress) {
    if (peer == nullptr) {
        return ResultBadArgument;
    }
    return WhenConnected(
        [&] { return m_jingle.AcceptCall(peer, sampleRate, channels, localAddress); });
}

int CXmppClient::DeclineCall(const char* peer, int reason) {
    if (peer == nullptr) {
        return ResultBadArgument;
    }
    return WhenConnected([&] { return m_jingle.SendDecline(peer, reason); });
}

int CXmppClient::HangUpCall(const char* peer) {
    if (peer == nullptr) {
        return ResultBadArgument;
    }
    return WhenConnected([&] { return m_jingle.HangUp(peer); });
}

int CXmppClient::AskIsCalling(const char* peer) {
    if (peer == nullptr) {
        return ResultBadArgument;
    }
    return WhenConnected([&] { return m_jingle.SendIsCallingRequest(peer); });
}

int CXmppClient::ReplyIsCalling(const char* peer, int stillCalling) {
    if (peer == nullptr) {
        return ResultBadArgument;
    }
    return WhenConnected([&] { return m_jingle.SendStillCalling(peer, stillCalling); });
}

// Local operations.

int CXmppClient::EncodeVoice(const char* wavPath, char* outPath, int length, int* duration) {
    // Encoding is local and needs no session; the output is placed with the media folder as its
    // base.
    return EncodeVoiceClip(m_mediaFolder.c_str(), wavPath, outPath, length, duration);
}

int CXmppClient::Reserved74() {
    return ResultNotSupported;
}

int CXmppClient::Reserved75(void* pointer, int a, int b, int last) {
    // This slot answers ResultNotSupported only to a well-formed call (last > 0 and both a and b
    // non-zero). With a = 0, for example, it answers ResultBadArgument.
    return (last > 0 && a != 0 && b != 0) ? ResultNotSupported : ResultBadArgument;
}

int CXmppClient::Reserved76() {
    return ResultNotSupported;
}

int CXmppClient::HashFile(const char* path, char* out, int length) {
    if (path == nullptr) {
        return ResultBadArgument;
    }
    return HashFileSha1(path, out, length);
}

// Periodic operations.

int CXmppClient::KeepAlive(int flag) {
    // The heartbeat is ticked first, even with no session; it is told whether the session is down.
    // When it reports that the side channel was refused, that code is passed to the connection
    // handler as a disconnect.
    if (m_udpHeartbeat.Tick(!IsSessionConnected(), UserPart(), ServerDomain(), Now()) ==
        ConnectionSideChannelRefused) {
        CConnectionHandlerT::onDisconnect(
            static_cast<gloox::ConnectionError>(ConnectionSideChannelRefused));
    }
    if (m_client == nullptr) {
        return ResultNotReady;
    }
    if (!IsSessionConnected()) {
        return ResultNotConnected;
    }
    gloox::Tag iq("iq");
    iq.addAttribute("type", "get");
    // The ping id comes from the counter shared by all pings, so its value wraps at kPingIdCount.
    // A non-zero flag adds c="1" to the ping.
    iq.addAttribute("id", NextCountedId("pn", m_pingCounter, kPingIdCount));
    auto* ping = new gloox::Tag(&iq, "ping", "xmlns", "urn:xmpp:ping");
    if (flag != 0) {
        ping->addAttribute("c", "1");
    }
    m_client->sendTracked(&iq, static_cast<CIqHandlerT*>(this), ContextPing);
    // The time the ping was sent. CheckPingTimeout compares Now() against it, and any ping answer
    // resets it to 0.
    m_lastPingTime = Now();
    return ResultOk;
}

void CXmppClient::HandlePingResult(const gloox::IQ& iq, const gloox::Tag& stanza) {
    // Any answer, even one without version data, counts as the ping being answered.
    m_lastPingTime = 0;
    const gloox::Tag* version = stanza.findChild("v");
    // Version data is reported only when the answer carries a v element with a non-empty n and a
    // connection handler is set. f equal to "1" becomes true; any other value becomes false.
    if (version == nullptr || version->findAttribute("n").empty() ||
        CConnectionHandlerT::m_handler == nullptr) {
        return;
    }
    CConnectionHandlerT::m_handler->OnVersionInfo(version->findAttribute("n").c_str(),
                                                  version->findAttribute("f") == "1",
                                                  version->findAttribute("d").c_str());
}

int CXmppClient::OnTimer() {
    // Both receive flags are reset at the start of each tick, before any step runs.
    m_receiveBudgetUsedUp = false;
    m_receivedInLastTick = false;
    // The order matters: the account and connection steps run first, and the STUN step runs before
    // the call step so that the address it finds reaches the call engine in the same tick. Any
    // step that ends the session stops the steps after it.
    RunSessionSteps({
        [this] { AuthCodeTick(); },
        [this] { RegistrationTick(); },
        [this] { ConnectionTick(); },
        [this] { CRosterHandlerT::ExpireRequests(); },
        [this] { CPrivacyListHandlerT::ExpireRequests(); },
        [this] { CStunHandlerT::Tick(); },
        [this] { m_jingle.Tick(); },
        [this] { ExpireDeletes(); },
        [this] { CheckPingTimeout(); },
        [this] { ExpireQueries(); },
    });
    // Returns 1 while online and 0 otherwise, so the application sees a session lost during this
    // tick.
    return IsOnline() ? 1 : 0;
}

int CXmppClient::PumpOutgoing() {
    // Transfers and resends need a connected session that is also online; otherwise nothing runs
    // and 0 is returned.
    if (!IsOnline() || !IsSessionConnected()) {
        return 0;
    }
    RunSessionSteps({
        [this] { CPhotosT::PumpTransfers(); },
        [this] { CRoomFileT::PumpTransfers(); },
        [this] { OneToOneFiles::PumpTransfers(); },
        [this] { ResendPendingMessages(); },
    });
    return IsOnline() ? 1 : 0;
}

int CXmppClient::SessionSocket() const {
    if (m_client == nullptr) {
        return -1;
    }
    // Only a TCP-based connection in the connected state has a socket to report. Any other
    // connection, or none at all, gives -1.
    const auto* tcp = dynamic_cast<const gloox::ConnectionTCPBase*>(m_client->connectionImpl());
    if (tcp == nullptr || tcp->state() != gloox::StateConnected) {
        return -1;
    }
    return tcp->socket();
}

bool CXmppClient::HasTimedWork() const {
    // True while any part still has timed work, so the application must keep calling OnTimer. This
    // includes a session that is neither disconnected nor watchable through a socket, a ping
    // awaiting its answer, and parked released sessions.
    return SessionUnwatchable() || m_lastPingTime != 0 || !m_releasedSessions.empty() ||
           AuthCodeWaiting() || RegistrationWaiting() || ConnectionWaiting() ||
           RosterRequestsWaiting() || PrivacyRequestsWaiting() || StunWaiting() ||
           m_jingle.CallWaiting() || PhotoRequestsWaiting() || QueriesWaiting() ||
           ResendsWaiting() || OneToOneFiles::TransfersWaiting() ||
           CRoomFileT::TransfersWaiting() || CPhotosT::TransfersWaiting();
}

bool CXmppClient::SessionUnwatchable() const {
    // A session that is connecting or connected but has no TCP socket to wait on can only move
    // forward through polling.
    return m_client != nullptr && m_client->state() != gloox::StateDisconnected &&
           SessionSocket() < 0;
}

int CXmppClient::ReceiveNow() {
    // Only the budget flag is reset here, not the flag for texts received in the last tick.
    m_receiveBudgetUsedUp = false;
    if (IsSessionConnected()) {
        ReceiveWaiting();
    }
    return IsOnline() ? 1 : 0;
}

int CXmppClient::HoldAnswers() {
    m_answersHeld = true;
    // The mark records how many texts had been received when the hold began, so that
    // ReleaseAnswers can forget exactly those received since.
    m_receivedSinceHold = m_receivedTexts.Mark();
    if (m_client != nullptr) {
        // With no session yet, the hold is kept in m_answersHeld, and InstallSession applies it to
        // the next client.
        m_client->setAnswersHeld(true);
    }
    return ResultOk;
}

int CXmppClient::ReleaseAnswers(int stored) {
    m_answersHeld = false;
    if (stored == 0) {
        // The server keeps what was not stored and hands it out again: it is no copy then.
        m_receivedTexts.ForgetSince(m_receivedSinceHold);
    }
    if (m_client == nullptr) {
        return ResultOk;
    }
    // A non-zero stored value lets the library send the held answers. Zero drops them, and the
    // server hands those texts out again.
    if (stored != 0) {
        m_client->releaseAnswers();
    } else {
        m_client->dropAnswers();
    }
    return ResultOk;
}

int CXmppClient::SetOwnNickname(const char* nickname) {
    // A null nickname is kept as "". The kept nickname outlives sessions until ForgetAccount
    // clears it.
    CUserinfoHandlerT::KeepOwnNickname(nickname != nullptr ? nickname : "");
    return ResultOk;
}

void CXmppClient::RunSessionSteps(std::initializer_list<std::function<void()>> steps) {
    // The watch is taken before any step runs. Once a step ends that session, the steps after it
    // are skipped, so none of them runs against a released client.
    const SessionWatch session = WatchSession();
    for (const auto& step : steps) {
        step();
        if (session.Ended()) {
            return;
        }
    }
}

// Sessions.

bool CXmppClient::IsSessionConnected() const {
    return m_client != nullptr && m_client->state() == gloox::StateConnected;
}

void CXmppClient::InstallSession(std::unique_ptr<ExtendedClient> client) {
    m_client = std::move(client);
    if (m_client != nullptr) {
        // A hold that began before this session existed carries over to its library client.
        m_client->setAnswersHeld(m_answersHeld);
    }
}

void CXmppClient::RouteCustomIqs(ExtendedClient& client) {
    client.registerIqHandler(static_cast<CIqHandlerT*>(this), gloox::ExtCustom);
}

// Wires a freshly made login client into every part. AttachVCardManager releases the previous
// session's vCard objects before making new ones.
void CXmppClient::ConfigureSession(ExtendedClient& client, int rosterFlag) {
    CMessageHandlerT::AttachSession(client);
    RouteCustomIqs(client);
    if (gloox::Disco* disco = client.disco()) {
        // The name and version given here are what service discovery reports for the client.
        disco->setVersion("mv", "1.1");
        disco->setIdentity("", "");
    }
    client.logInstance().registerLogHandler(gloox::LogLevelDebug, gloox::LogAreaAll,
                                            static_cast<CLogHandlerT*>(this));
    // With rosterFlag 0, the roster is not fetched at login.
    if (rosterFlag == 0) {
        // No roster fetched, but friend requests and roster pushes are still heard.
        client.disableRoster(true);
    }
    if (gloox::RosterManager* roster = client.rosterManager()) {
        // Requests are answered by the friends area itself: a plain one waits for the user.
        roster->registerRosterListener(static_cast<CRosterHandlerT*>(this), false);
    }
    AttachVCardManager(client);
    AttachPrivacyManager(client);
    CountLogin();
    client.registerStatisticsHandler(static_cast<CStatisticsHandlerT*>(this));
    AttachRooms(client);
}

// Used for clients that only exchange with the server outside a login session. They get logging
// and, when asked for, statistics, but none of the session handlers.
void CXmppClient::WatchExchangeClient(ExtendedClient& client, bool withStatistics) {
    client.logInstance().registerLogHandler(gloox::LogLevelDebug, gloox::LogAreaAll,
                                            static_cast<CLogHandlerT*>(this));
    if (withStatistics) {
        client.registerStatisticsHandler(static_cast<CStatisticsHandlerT*>(this));
    }
}

std::string CXmppClient::ServerName() const {
    // Before any session exists, the configured server domain stands in as the server name.
    return m_client != nullptr ? m_client->server() : ServerDomain();
}

void CXmppClient::OnSessionUp(int lastError) {
    // Only a ping already outstanding is re-timed, so its 40 seconds start from now rather than
    // from before the login.
    if (m_lastPingTime != 0) {
        m_lastPingTime = Now();  // a ping asked for during the login has only just gone out
    }
    NotifyTransfers(lastError);
}

void CXmppClient::NotifyTransfers(int code) {
    // Each file and photo part is told of the connection event so it can resume or fail its
    // transfers.
    OneToOneFiles::OnConnectionEvent(code);
    CRoomFileT::OnConnectionEvent(code);
    CPhotosT::OnConnectionEvent(code);
}

void CXmppClient::ReleaseSession() {
    // The generation is bumped first, before any object is torn down.
    ++m_sessionGeneration;
    // When the library is still inside a callback, the client and its library objects must outlive
    // that call. RetireSession moves them out, and the releases below then find null pointers.
    if (m_client != nullptr && m_client->inLibraryCall()) {
        // Released by the application from a callback that the library is still making.
        RetireSession();
    }
    CUserinfoHandlerT::ReleaseSessionObjects();
    ReleasePrivacyManager();
    ReleaseFlexibleOffline();
    ClearRooms();
    ReleaseRegistration();
    // After a retire, this reset acts on a moved-from pointer and does nothing. Otherwise it
    // destroys the client here.
    m_client.reset();
    ForgetSession();
    // A ping from a released session can no longer be answered, so it must not time out later.
    m_lastPingTime = 0;
}

// The library objects of the session may be the very ones calling back (a room, the vCard
// manager): they stay with the client until the library has returned from it.
void CXmppClient::RetireSession() {
    // Each object is taken with exchange, leaving a null behind, so no part deletes what the
    // parked session now keeps.
    auto released = std::make_unique<ReleasedSession>(std::move(m_client));
    released->Keep(std::exchange(m_vcardManager, nullptr));
    released->Keep(std::exchange(m_privacyManager, nullptr));
    released->Keep(std::exchange(m_flexibleOffline, nullptr));
    for (auto& [name, entry] : m_rooms) {
        released->Keep(std::exchange(entry.room, nullptr));
    }
    released->Keep(std::exchange(CConnectionHandlerT::m_registration, nullptr));
    m_releasedSessions.push_back(std::move(released));
}

void CXmppClient::DropReleasedSessions() {
    // Parked sessions are freed only once InUse reports that the library has returned from them.
    std::erase_if(m_releasedSessions, [](const std::unique_ptr<ReleasedSession>& session) {
        return !session->InUse();
    });
}

void CXmppClient::BeginAccount(const std::string& account) {
    // Logging in again to the same account keeps the pending texts and requests. Switching to
    // another account forgets the previous account's state first.
    if (account != m_sessionAccount) {
        ForgetAccount();
        m_sessionAccount = account;
    }
}

void CXmppClient::ForgetAccount() {
    ForgetPendingTexts();
    CUserinfoHandlerT::KeepOwnNickname("");
    CRosterHandlerT::ForgetPendingRequests();
    CPrivacyListHandlerT::m_pendingAdditions.clear();
    CPrivacyListHandlerT::m_pendingRemovals.clear();
    m_sessionAccount.clear();
}

std::unique_ptr<ExtendedClient> CXmppClient::NewLibraryClient(const gloox::JID& jid,
                                                              const std::string& password) {
    // A client for a login with jid and password. The trusted certificate and connection factory
    // are applied in the same way as for the server-only client below.
    auto client = std::make_unique<ExtendedClient>(jid, password);
    ApplyConnectionFactory(*client);
    return client;
}

std::unique_ptr<ExtendedClient> CXmppClient::NewLibraryClient(const std::string& server) {
    auto client = std::make_unique<ExtendedClient>(server);
    ApplyConnectionFactory(*client);
    return client;
}

void CXmppClient::ApplyConnectionFactory(ExtendedClient& client) {
    // An empty certificate leaves the library's own certificate checking in place.
    if (!m_trustedCertificate.empty()) {
        client.setTrustedCertificate(m_trustedCertificate);
    }
    // When a factory is set, it replaces the client's connection object with one it makes for that
    // client.
    if (m_connectionFactory) {
        client.setConnectionImpl(m_connectionFactory(&client));
    }
}

bool CXmppClient::IsFromServer(const gloox::JID& from) const {
    // A stanza without a sender counts as coming from the server. Otherwise the sender must be the
    // bare server domain or the bare auth server.
    return from.full().empty() || IsServerDomain(from, ServerDomain()) ||
           IsServerDomain(from, AuthServer());
}

bool CXmppClient::IsFromRelay(const gloox::JID& from) const {
    // The relay may also be the bare rtpbridge subdomain of the server domain, but only when a
    // server domain is set.
    return IsFromServer(from) ||
           (!ServerDomain().empty() && IsServerDomain(from, "rtpbridge." + ServerDomain()));
}

void CXmppClient::CheckPingTimeout() {
    // Only while online and with a ping outstanding. Clearing the time before reporting makes the
    // lost connection be reported only once for each ping.
    if (IsOnline() && m_lastPingTime != 0 && Now() - m_lastPingTime > kPingTimeoutSeconds) {
        m_lastPingTime = 0;
        CConnectionHandlerT::onDisconnect(
            static_cast<gloox::ConnectionError>(ConnectionNoPingAnswer));
    }
}

// The one client of the process; the application reaches it through the ixmppClient pointer.
static CXmppClient g_client;
IXmppClient* ixmppClient = &g_client;
