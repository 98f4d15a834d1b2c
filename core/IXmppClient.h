#pragma once

#include "core/ClientResult.h"

class IConnectionHandler;
class IRosterHandler;
class IMessageHandler;
class IMUCRoomHandler;
class IUserinfoHandler;
class IJingleHandler;
class ILogSink;
struct OfflineFileInfo;
struct UserInfoRecord;

// The one interface through which the application drives the protocol core. Every operation
// returns a ClientResult code and never throws; all are called on the main thread except
// PushCallAudio. "Connected" means a library client exists and its connection is up.
class IXmppClient {
  public:
    // Callback objects (not owned). Each returns 2 for null, else 0.
    virtual int SetConnectionHandler(IConnectionHandler* handler) = 0;
    virtual int SetRosterHandler(IRosterHandler* handler) = 0;
    virtual int SetMessageHandler(IMessageHandler* handler) = 0;
    virtual int SetMUCRoomHandler(IMUCRoomHandler* handler) = 0;
    virtual int SetUserinfoHandler(IUserinfoHandler* handler) = 0;
    virtual int SetLogHandler(ILogSink* sink) = 0;
    virtual int SetJingleHandler(IJingleHandler* handler) = 0;

    // Media folder for clips and downloads; must end in '/' or '\\' (else 3).
    virtual int SetFileFolder(const char* folder) = 0;
    // Folder for user-info files; same rule as SetFileFolder.
    virtual int SetUserInfoFolder(const char* folder) = 0;
    // Switches the UDP side channel on or off; always 0.
    virtual int EnableUdpHeartbeat(unsigned char enabled) = 0;
    // Copies the session's server name with its terminator into buffer. 3 bad buffer or a name
    // that does not fit (the buffer then holds an empty text), 2 no client, 12 not connected.
    virtual int GetServerName(char* buffer, int length) = 0;

    // Account operations on short-lived clients of their own.
    // Asks the server at `server` to send an SMS code to `phone`.
    virtual int RequestAuthCode(const char* phone, const char* identity, const char* server,
                                int newUserFlag, const char* version, int platformKind) = 0;
    // In-band registration of user/password at server; 3 if any is null or empty.
    virtual int RegisterAccount(const char* user, const char* password, const char* server) = 0;
    // Sets a new password with an SMS code; 3 if the new password is null or empty.
    virtual int ResetPassword(const char* user, const char* newPassword, const char* authCode,
                              const char* server) = 0;
    // Changes the password of the logged-in account; the old one must match.
    virtual int ChangePassword(const char* newPassword, const char* oldPassword) = 0;
    // Asks the server to send the password by SMS (forgotten password).
    virtual int RequestPasswordBySms(const char* phone, const char* identity, const char* server,
                                     const char* version) = 0;

    // Releases any session and logs in as jid ("number@domain"); the outcome comes through
    // IConnectionHandler; platformKind: a PlatformKind (PresenceStatus.h). 3 if jid or password is
    // null or empty, or jid has no '@'.
    virtual int Login(const char* jid, const char* password, int platformKind, const char* deviceId,
                      const char* clientVersion, int rosterFlag) = 0;
    // Ends the session (if any) and releases it; always 0.
    virtual int Logout() = 0;

    // Chat and files.
    // Sends a chat text with end-to-end receipt. 3 empty argument, 2 no client, 12 not connected.
    virtual int SendChatText(const char* to, const char* text) = 0;
    // Starts a chunked upload to a user; name (may be null) is a known file hash.
    virtual int SendFile(const char* to, const char* path, int kind, const char* name) = 0;
    // Cancels a pending upload of path to `to` and tells the peer.
    virtual int CancelFileSend(const char* to, const char* path) = 0;
    // Drops the first pending download of the file with this hash.
    virtual int AbortFileReceive(const char* hash) = 0;
    // Uploads a voice clip as part of a group; groupId is read and written.
    virtual int SendGroupedVoiceFile(const char* to, const char* path, int* groupId) = 0;
    // Placeholder; returns 1.
    virtual int Reserved23() = 0;
    // Queues captured PCM for the call encoder (no connection test).
    virtual int PushCallAudio(const char* tag, const char* data, int length) = 0;

    // Rooms, named by the local part of their JID.
    // Picks a free private room name, copies it into buffer, creates and joins the room.
    virtual int CreateRoom(char* buffer, int length) = 0;
    virtual int JoinRoom(const char* room) = 0;
    // Joins the city or topic room; copies its name into buffer (length at least 10).
    virtual int JoinRegionRoom(const char* province, const char* city, char* buffer,
                               int length) = 0;
    virtual int LeaveRoom(const char* room) = 0;
    virtual int LeaveRegionRoom(const char* province, const char* city) = 0;
    // Sends nothing: 12 not connected, 3 for 0, else 0.
    virtual int CheckRoomArgument(int value) = 0;
    virtual int QueryRoomList() = 0;
    // Invites jid into the room; it becomes a member once it accepts (joins the room).
    virtual int InviteToRoom(const char* room, const char* jid) = 0;
    // Declines an invitation into the room from inviter (a JID): the room tells the inviter.
    virtual int DeclineRoomInvitation(const char* room, const char* inviter) = 0;
    virtual int SetRoomSubject(const char* room, const char* subject) = 0;
    virtual int QueryRoomMembers(const char* room) = 0;
    virtual int SendRoomText(const char* room, const char* text) = 0;
    // Starts a room upload; 0 also when the upload cannot start.
    virtual int SendRoomFile(const char* room, const char* path, int kind, const char* name) = 0;
    virtual int Reserved37() = 0;
    // Asks for a page of the room's history from startTime.
    virtual int QueryRoomHistory(const char* room, const char* startTime, int index, int count) = 0;
    virtual int Reserved39() = 0;

    // Friends and black list.
    // mode 0 request, 1 request with auto-accept marker, 2 accept a received request.
    virtual int AddFriend(const char* jid, const char* name, int mode) = 0;
    virtual int RemoveFriend(const char* jid) = 0;
    virtual int RequestBlackList() = 0;
    virtual int AddToBlackList(const char* jid) = 0;
    virtual int AddListToBlackList(const char* const* jids, int count) = 0;
    virtual int RemoveFromBlackList(const char* jid) = 0;

    // Profiles and album.
    virtual int SetOwnUserInfo(const UserInfoRecord* record) = 0;
    // Fetches jid's profile, or the own one when jid is null or empty.
    virtual int QueryUserInfo(const char* jid) = 0;
    // kind 1: user-info query time-out, kind 2: login time-out (seconds as text); kind 3
    // (kCallPortSetting): the local UDP port of calls (decimal 0..65535, 0 lets the system pick;
    // 13570 unless set), taken at the next opening of the call socket, without a session too;
    // kind 4 (kTrustedCertificateSetting): a PEM certificate file that TLS trusts beside the
    // system's authorities, for a self-hosted service ("" for none), taken by the next
    // connection, without a session too.
    virtual int SetTimeout(int kind, const char* value) = 0;
    static constexpr int kCallPortSetting = 3;
    static constexpr int kTrustedCertificateSetting = 4;
    // Fetches an album photo: inlineFlag non-zero asks for the small inline picture.
    virtual int DownloadPhoto(const char* jid, const char* hash, unsigned int size,
                              int inlineFlag) = 0;
    // Uploads an album photo; its hash is written into hashOut.
    virtual int UploadPhoto(const char* path, const char* inlinePath, char* hashOut,
                            int length) = 0;
    virtual int CancelPhotoUpload(const char* path) = 0;
    virtual int DeletePhoto(const char* hash) = 0;

    // Server queries.
    virtual int QueryServerList() = 0;
    // Asks whether phone is registered; 3 if null or empty (tested first).
    virtual int QueryRegistered(const char* phone) = 0;
    // Online-people search; 3 if index < 0 or size <= 0 (tested first).
    virtual int SearchOnlineUsers(int index, int size, int scopeFlags, int modeFlags, int sex,
                                  const char* province, const char* city, int placeModeFlags,
                                  int minAge, int maxAge, int avatarOnly, const char* text,
                                  int r) = 0;
    // 0 when connected, else 12.
    virtual int IsConnected() = 0;
    // Untracked "x:u:i" query (kind 0).
    virtual int SendUserInfoQuery(int kind) = 0;
    virtual int QueryOfflineFiles() = 0;
    // Downloads an offered file.
    virtual int DownloadFile(const OfflineFileInfo* file, int thumbnailFlag) = 0;
    // Tells the server that a file needs no delivery.
    virtual int ConfirmOfflineFile(const char* from, const char* hash) = 0;
    virtual int Reserved61() = 0;
    // Sends the device information to the server (not used by the application).
    virtual int SendDeviceInfo(const char* cpn, const char* pid, const char* did) = 0;

    // Signals and presence.
    virtual int SendVibrate(const char* to) = 0;
    // Library presence type; 5 (unavailable) then releases the session.
    virtual int SetPresence(int type) = 0;
    // Chat signal kind 0-6; 3 if to is null (tested first).
    virtual int SendChatState(const char* to, int kind, const char* hash) = 0;
    // Stores the voice quality level (clamped to 0..3 on use); always 0.
    virtual int SetVoiceQuality(int level) = 0;

    // Calls; each returns 3 for a null peer before testing the connection.
    virtual int StartCall(const char* peer, int sampleRate, int channels,
                          const char* localAddress) = 0;
    virtual int AcceptCall(const char* peer, int sampleRate, int channels,
                           const char* localAddress) = 0;
    // reason: a CallDeclineReason (IJingleHandler.h).
    virtual int DeclineCall(const char* peer, int reason) = 0;
    virtual int HangUpCall(const char* peer) = 0;
    virtual int AskIsCalling(const char* peer) = 0;
    virtual int ReplyIsCalling(const char* peer, int stillCalling) = 0;

    // Encodes a WAV recording into a clip in the media folder; its path and a terminator go into
    // outPath. 3 when the path would not fit (no clip is made).
    virtual int EncodeVoice(const char* wavPath, char* outPath, int length, int* duration) = 0;
    virtual int Reserved74() = 0;
    // Placeholder: 3 unless last > 0 and the two before are non-zero, else 1.
    virtual int Reserved75(void* pointer, int a, int b, int last) = 0;
    virtual int Reserved76() = 0;
    // SHA-1 of a file as 40 hex characters and a terminator; 3 when length is below 41.
    virtual int HashFile(const char* path, char* out, int length) = 0;

    // Periodic operations, driven by the application's timers.
    // UDP side-channel step, then an XMPP ping.
    virtual int KeepAlive(int flag) = 0;
    // Periodic tick: reception, time-outs, callbacks; returns the online flag.
    virtual int OnTimer() = 0;
    // Whether the last OnTimer stopped reading because its receive budget was used up while
    // input was still arriving (the caller may run the next tick at once).
    virtual bool ReceiveBudgetUsedUp() const = 0;
    // Whether the last OnTimer received anything: the server is talking, and its next answer
    // (a login's next step, the texts kept for this user) may follow within milliseconds.
    virtual bool ReceivedInLastTick() const = 0;
    // Moves file chunks and resends chat texts; 0 when offline, else the online flag.
    virtual int PumpOutgoing() = 0;
    // The descriptor of the session's connection while it is a connected socket of this
    // process, else -1: the caller may watch it and run ReceiveNow as soon as input arrives,
    // rather than leaving the input for the next tick.
    virtual int SessionSocket() const = 0;
    // Whether OnTimer or PumpOutgoing has work now or at a coming time-out: a login or an
    // exchange under way, an outcome to deliver, a request, ping or text awaiting its answer, a
    // transfer or a call running, or a session whose input SessionSocket cannot show. While it
    // has none, the caller may leave both alone until input arrives on the session's socket or
    // it makes a request itself.
    virtual bool HasTimedWork() const = 0;
    // The tick's receive step alone (what waits on the session's connection, within the
    // receive budget; stanza handlers run inside); the online flag.
    virtual int ReceiveNow() = 0;
    // Holds back, from now on, every answer that lets the server or a peer forget what this
    // client received (a text's receipt, the answer to the ping behind the texts kept for it, a
    // stream-management ack), until ReleaseAnswers: the application calls it before a receive
    // step and releases once it stored what the step brought.
    virtual int HoldAnswers() = 0;
    // stored 1: the held answers go out now. stored 0 (storing failed): they are dropped, and
    // the session sends no such answer any more, so what it received stays with the server.
    virtual int ReleaseAnswers(int stored) = 0;
    // The own nickname the application keeps: the core sends it (in a friend request) until
    // it holds the own profile of the session, from the start of every session.
    virtual int SetOwnNickname(const char* nickname) = 0;

    virtual ~IXmppClient() = default;
};

// The process's one client object.
extern IXmppClient* ixmppClient;
