#pragma once

#include <gloox/connectionbase.h>
#include <gloox/connectiondatahandler.h>
#include <gloox/iq.h>
#include <gloox/jid.h>
#include <gloox/tag.h>

#include <chrono>
#include <ctime>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "core/CAuthCodeT.h"
#include "core/Clock.h"
#include "core/CConnectionHandlerT.h"
#include "core/CIqHandlerT.h"
#include "core/CLogHandlerT.h"
#include "core/CMUCRoomHandlerT.h"
#include "core/CMessageHandlerT.h"
#include "core/COfflineFileT.h"
#include "core/CPhotosT.h"
#include "core/CPrivacyListHandlerT.h"
#include "core/CRegisterHandlerT.h"
#include "core/CRosterHandlerT.h"
#include "core/CRoomFileT.h"
#include "core/CStatisticsHandlerT.h"
#include "core/CStunHandlerT.h"
#include "core/CTagHandlerT.h"
#include "core/CUserinfoHandlerT.h"
#include "core/IXmppClient.h"
#include "core/ReleasedSession.h"
#include "core/SessionWatch.h"
#include "core/UdpHeartbeat.h"
#include "core/voice/CJingleT.h"
#include "core/xmpp/ExtendedClient.h"

// The protocol core: one object per process (ixmppClient), mixing in one handler template per
// protocol area. It owns one XMPP session at a time.
class CXmppClient : public IXmppClient,
                    public CRegisterHandlerT<CXmppClient>,
                    public CConnectionHandlerT<CXmppClient>,
                    public CRosterHandlerT<CXmppClient>,
                    public CMessageHandlerT<CXmppClient>,
                    public CMUCRoomHandlerT<CXmppClient>,
                    public CUserinfoHandlerT<CXmppClient>,
                    public CLogHandlerT<CXmppClient>,
                    public CIqHandlerT<CXmppClient>,
                    public CTagHandlerT<CXmppClient>,
                    public CPrivacyListHandlerT<CXmppClient>,
                    public CStatisticsHandlerT<CXmppClient>,
                    public CAuthCodeT<CXmppClient>,
                    public COfflineFileT<CXmppClient, CXmppClient>,
                    public CRoomFileT<CXmppClient>,
                    public CPhotosT<CXmppClient>,
                    public CStunHandlerT<CXmppClient> {
  public:
    using OneToOneFiles = COfflineFileT<CXmppClient, CXmppClient>;
    // Makes the transport of every new library client; without one the library opens TCP
    // itself. Tests set one that hands the client their own scripted transport.
    using ConnectionFactory = std::function<gloox::ConnectionBase*(gloox::ConnectionDataHandler*)>;

    CXmppClient();
    ~CXmppClient() override;
    CXmppClient(const CXmppClient&) = delete;
    CXmppClient& operator=(const CXmppClient&) = delete;

    // IXmppClient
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
    bool ReceiveBudgetUsedUp() const override { return m_receiveBudgetUsedUp; }
    bool ReceivedInLastTick() const override { return m_receivedInLastTick; }
    int PumpOutgoing() override;
    int SessionSocket() const override;
    int ReceiveNow() override;
    bool HasTimedWork() const override;
    int HoldAnswers() override;
    int ReleaseAnswers(int stored) override;
    int SetOwnNickname(const char* nickname) override;

    // Shared by the protocol areas.
    // The current session's library client, or null.
    ExtendedClient* Session() const { return m_client.get(); }
    // A session exists and its connection is up.
    bool IsSessionConnected() const;
    // A session connecting, or one whose connection SessionSocket cannot show.
    bool SessionUnwatchable() const;
    // Installs client as the session (releasing none: call ReleaseSession first).
    void InstallSession(std::unique_ptr<ExtendedClient> client);
    // Registers the request router for the custom IQs of client (every library client).
    void RouteCustomIqs(ExtendedClient& client);
    // Registers the log handler (and the statistics handler) on an account exchange's client.
    void WatchExchangeClient(ExtendedClient& client, bool withStatistics = true);
    // The router of tracked answers and custom IQs.
    gloox::IqHandler* IqRouter() { return static_cast<CIqHandlerT*>(this); }
    // The "to" of server requests: the session's server, else the account's service domain.
    std::string ServerName() const;
    // Registers the core's handlers on a new login session (roster flag 0: no roster
    // management by the library).
    void ConfigureSession(ExtendedClient& client, int rosterFlag);
    // Tells the three file-transfer objects about the connection (up after code, or 23).
    void NotifyTransfers(int code);
    void OnSessionUp(int lastError);
    void OnSessionDown(int code) { NotifyTransfers(code); }
    // The session's connection was lost: its outstanding ping goes with it.
    void OnSessionLost() { m_lastPingTime = 0; }
    // Watches for the end of the current session (see SessionWatch).
    SessionWatch WatchSession() const { return SessionWatch(m_sessionGeneration); }
    // A login of account (bare JID) begins: what the previous account left waiting (texts,
    // friend requests) is dropped when it was another one.
    void BeginAccount(const std::string& account);
    // The ask for the STUN server list that follows every login, while the server of the session
    // has named none.
    int RequestStunList();

    // The core's time source (the system clock unless a test sets its own, which it keeps
    // alive for as long as the client uses it).
    time_t Now() const { return m_clock->Now(); }
    void SetClock(const Clock* clock) { m_clock = clock != nullptr ? clock : &m_systemClock; }
    // How long one tick goes on reading what waits on the session's connection (one read
    // always happens); what is still waiting is read by the next tick.
    std::chrono::microseconds ReceiveBudget() const { return m_receiveBudget; }
    void SetReceiveBudget(std::chrono::microseconds budget) { m_receiveBudget = budget; }
    // The receive step stopped with its budget used up (input may still wait).
    void NoteReceiveBudgetUsedUp() { m_receiveBudgetUsedUp = true; }
    // The receive step read something.
    void NoteReceived() { m_receivedInLastTick = true; }
    // A PEM certificate that TLS sessions trust in addition to the system's authorities, for a
    // self-hosted service ("" for none).
    void SetTrustedCertificate(const std::string& path) { m_trustedCertificate = path; }
    // Ends the session: deletes the per-session objects, empties the room table and deletes the
    // library client (later, when the library is still using them: see DropReleasedSessions);
    // nothing of the session stays online, pending or timed.
    void ReleaseSession();
    // Deletes sessions released from inside their own library calls, once those have returned.
    void DropReleasedSessions();
    // Deletes an account exchange's client and the library objects registered on it, or keeps
    // them as a released session while the library is still on the client's stack (an
    // exchange replaced from inside one of its own callbacks).
    template <class... Objects>
    void ReleaseLibraryClient(std::unique_ptr<ExtendedClient> client, Objects*... objects) {
        if (client != nullptr && client->inLibraryCall()) {
            auto released = std::make_unique<ReleasedSession>(std::move(client));
            (released->Keep(objects), ...);
            m_releasedSessions.push_back(std::move(released));
            return;
        }
        (delete objects, ...);
        client.reset();
    }
    // New library clients, with the transport of the connection factory when one is set.
    std::unique_ptr<ExtendedClient> NewLibraryClient(const gloox::JID& jid,
                                                     const std::string& password);
    std::unique_ptr<ExtendedClient> NewLibraryClient(const std::string& server);
    void SetConnectionFactory(ConnectionFactory factory) {
        m_connectionFactory = std::move(factory);
    }

    // Whether from is the service itself: no from, or the account's (or auth-code) domain.
    bool IsFromServer(const gloox::JID& from) const;
    // Whether from is the relay service ("rtpbridge." + domain) or the service itself.
    bool IsFromRelay(const gloox::JID& from) const;

    CJingleT<CXmppClient>& Jingle() { return m_jingle; }
    UdpHeartbeat& SideChannel() { return m_udpHeartbeat; }
    void SetUdpServerPort(int port) { m_udpHeartbeat.SetServerPort(port); }
    const std::string& MediaFolder() const { return m_mediaFolder; }
    const std::string& UserInfoFolder() const { return m_userInfoFolder; }
    int VoiceQuality() const { return m_voiceQuality; }
    // Time of the outstanding ping (0: none).
    time_t LastPingTime() const { return m_lastPingTime; }

    // The answer to the keep-alive ping (65454).
    void HandlePingResult(const gloox::IQ& iq, const gloox::Tag& stanza);

  private:
    int SetCallPort(const char* value);
    // The area operation's result once connected; 12 (without running it) otherwise.
    template <class Operation>
    int WhenConnected(Operation operation) {
        return IsSessionConnected() ? operation() : ResultNotConnected;
    }
    void ApplyConnectionFactory(ExtendedClient& client);
    void CheckPingTimeout();
    // Moves the client and the library objects registered on it into a released session.
    void RetireSession();
    // Runs steps in order until one of them ends the session; the rest wait for the next run.
    void RunSessionSteps(std::initializer_list<std::function<void()>> steps);
    // Drops the texts, friend requests and black-list changes that the account left waiting.
    void ForgetAccount();

    CJingleT<CXmppClient> m_jingle{*this};
    UdpHeartbeat m_udpHeartbeat;
    std::string m_mediaFolder;
    std::string m_userInfoFolder;
    int m_voiceQuality = 1;
    std::unique_ptr<ExtendedClient> m_client;
    std::vector<std::unique_ptr<ReleasedSession>> m_releasedSessions;
    uint64_t m_sessionGeneration = 0;
    std::string m_sessionAccount;
    time_t m_lastPingTime = 0;
    unsigned char m_pingCounter = 0;
    ConnectionFactory m_connectionFactory;
    Clock m_systemClock;
    const Clock* m_clock = &m_systemClock;
    std::string m_trustedCertificate;
    std::chrono::microseconds m_receiveBudget{4000};
    bool m_receiveBudgetUsedUp = false;
    bool m_receivedInLastTick = false;
    bool m_answersHeld = false;
    uint64_t m_receivedSinceHold = 0;  // the received texts' mark at HoldAnswers
};
