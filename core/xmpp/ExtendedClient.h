#pragma once

#include <gloox/client.h>
#include <gloox/connectionlistener.h>
#include <gloox/iqhandler.h>
#include <gloox/messagehandler.h>
#include <gloox/rostermanager.h>
#include <gloox/statisticshandler.h>
#include <gloox/tag.h>

#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/xmpp/RawBlockSplitter.h"
#include "core/xmpp/StreamHeader.h"

class TcpConnectListener;

// The library client with the program's additions: requests tracked by id whatever their
// stanza kind, raw data frames in both directions, the custom stanza extension, the extended
// stream header and the server's header answer (handleTag).
//
// Nothing of a login crosses a stream without TLS: every stream requires STARTTLS (a server
// that offers none is left with ConnTlsNotAvailable), the first opening element goes without
// login attributes, and the extended one, SASL, registration and the server's header answer
// come only once TLS runs with a certificate every connection listener accepted
// (ConnTlsFailed otherwise). A SCRAM iteration count below kLeastScramIterations ends the
// login with ConnNoSupportedAuth; the library takes SCRAM before PLAIN.
class ExtendedClient : public gloox::Client {
  public:
    // A session for jid (user@domain/resource) with its password.
    ExtendedClient(const gloox::JID& jid, const std::string& password, int port = -1);
    // A session without a user, for account exchanges with server.
    explicit ExtendedClient(const std::string& server);
    ~ExtendedClient() override;
    ExtendedClient(const ExtendedClient&) = delete;
    ExtendedClient& operator=(const ExtendedClient&) = delete;

    // Sends tag (which stays the caller's). With a handler, the answer whose id equals the
    // tag's id and that comes from the one the tag is addressed to reaches
    // handler->handleIqID(answer, context); a tag without id gets a generated "uid:" id first.
    // deleteHandler deletes the handler after the answer. (See isAnswerFrom for who answers.)
    void sendTracked(gloox::Tag* tag, gloox::IqHandler* handler, int context,
                     bool deleteHandler = false);
    // As sendTracked, for a ready frame addressed to `to` whose request id the caller gives.
    void sendRaw(const std::string& text, const std::string& id, const std::string& to,
                 gloox::IqHandler* handler, int context, bool deleteHandler = false);
    // Routes the next answer with this id from `to` to handler->handleIqID(answer, context), as
    // if a tracked request with that id had just been sent to `to`.
    void expectAnswer(const std::string& id, const std::string& to, gloox::IqHandler* handler,
                      int context);
    // Whether from may answer a request sent to `to`: the one asked (the same bare JID, or the
    // same domain). A request without `to` goes to the own server on behalf of the account, so
    // the server's domain and the account's bare JID (no resource) answer it. An answer without
    // from comes from the own server: it answers requests to the own server or account.
    bool isAnswerFrom(const std::string& to, const std::string& from) const;
    // Sends text as it stands, when the connection is up.
    void sendText(const std::string& text) { sendRawText(text); }
    // Sends tag (taken over) as the library's send does. The program's stanzas go through here
    // and the library's own through its base (see holdUntilLoggedIn); this hides the library's
    // other overloads, which the program does not use.
    void send(gloox::Tag* tag);

    // Makes this a login session whose own stanzas (everything sent through this class, as
    // opposed to the library's login traffic) wait until the login is complete, as the server
    // ends a login that receives them; the connection's end drops them.
    void holdUntilLoggedIn();

    // Answers that let the server or a peer forget a stanza this client received: the receipt
    // of a text, the answer to the server's ping, a stream-management ack. While they are held
    // (the application is storing what it received) they wait, in order: releaseAnswers sends
    // them, dropAnswers forgets them and every ack this session would still send, so that
    // nothing received before is ever reported handled.
    void setAnswersHeld(bool held);
    bool answersHeld() const { return m_answersHeld; }
    // Sends tag (taken over) as an answer: now, or once the answers are released.
    void sendAnswer(gloox::Tag* tag);
    void releaseAnswers();
    void dropAnswers();

    // Stream management (acks only, without resumption): on from the server's answer to a
    // header login that offers it, else asked for as soon as the session is bound when the
    // server's features offered it. Whether it is on; how many stanzas went out since it was asked
    // for (the server's acks count them alike).
    bool streamManagementEnabled() const { return m_smState == SmState::Enabled; }
    // Whether sent stanzas are counted: from the request on, before the server's answer.
    bool countingSentStanzas() const {
        return m_smState == SmState::Asked || m_smState == SmState::Enabled;
    }
    uint32_t sentStanzaCount() const;
    // Asks the server how many of them it has handled; its answer reaches the ack listener.
    // One request is out at a time: asked again before its answer came, the next goes as soon
    // as it comes, covering everything sent by then.
    void requestServerAck();
    // Hears each of the server's counts of the stanzas it handled.
    void setServerAckListener(std::function<void(uint32_t handled)> listener) {
        m_serverAckListener = std::move(listener);
    }

    // Connect variants: each defines all the login parameters of the extended stream header,
    // then connects. A password login (code: the SMS code, or empty; deviceKey: the key the
    // service handed this device at a login of user, or empty).
    bool connectLogin(bool block, const std::string& user, const std::string& code,
                      const std::string& platform, const std::string& deviceId,
                      const std::string& version, const std::string& deviceKey = "");
    // An auth-code request; mode "forgotPassword" asks for the forgotten-password treatment.
    bool connectAuthCode(bool block, const std::string& user, const std::string& identity,
                         const std::string& mode, const std::string& version);
    // Setting a password authorised by an SMS code (a plain header unless both are given).
    bool connectSetPassword(bool block, const std::string& user, const std::string& code,
                            const std::string& deviceKey = "");
    const LoginParams& loginParams() const { return m_loginParams; }

    // A PEM certificate that TLS trusts as an authority (for a self-hosted service).
    void setTrustedCertificate(const std::string& path);

    // Registers a connection listener; one that is also a TcpConnectListener hears
    // onTcpConnect, in registration order. (Hides the library's registration.)
    void registerConnectionListener(gloox::ConnectionListener* listener);
    void removeConnectionListener(gloox::ConnectionListener* listener);
    // Registers a message handler with the library and for the plain texts this class hands
    // out itself (see dispatchPlainText). (Hides the library's registration.)
    void registerMessageHandler(gloox::MessageHandler* handler);
    void removeMessageHandler(gloox::MessageHandler* handler);
    // Switches the library's roster management off: no roster is fetched at login. The library
    // then deletes its roster manager; with `keepManager` one of our own takes its place, so that
    // roster pushes and subscription requests still reach a roster listener. (Hides the
    // library's operation.)
    void disableRoster(bool keepManager = false);
    // The roster manager: the library's, or ours once its management is off; null when there is
    // none. (Hides the library's accessor.)
    gloox::RosterManager* rosterManager();

    // A new id "uid:%08x:%08x" (this object's address, a running number).
    std::string makeTrackedId();
    // Number of requests still waiting for their answer.
    size_t trackedCount() const;

    // Registers the statistics handler with the library and for the raw sends.
    void registerStatisticsHandler(gloox::StatisticsHandler* handler);
    void removeStatisticsHandler();

    // The stanza being dispatched on this thread right now, as received (null outside a
    // dispatch). Handlers use it to see children that no stanza extension matched.
    static const gloox::Tag* currentStanza();

    // Hands over the block that came framed with the stanza being dispatched, when it has this
    // offset and size: 0 when that stanza came without a block (data left as it was), 1
    // otherwise (data left as it was when offset or size differ). A block is handed over once
    // and is gone when its stanza's dispatch ends, so no later stanza can take it.
    int takeBlock(std::string& data, int offset, int size);

    // Bytes the transport has handed over since the client was made.
    uint64_t bytesReceived() const { return m_bytesReceived; }
    // Received bytes: the raw blocks are taken out before the library parses the rest; what
    // the client writes while it handles them leaves in one write.
    void handleReceivedData(const gloox::ConnectionBase* connection,
                            const std::string& data) override;
    void handleDecompressedData(const std::string& data) override;
    void handleDecryptedData(const gloox::TLSBase* base, const std::string& data) override;

    // The transport is up: its socket set to send each write at once (no Nagle delay),
    // onTcpConnect to the listeners, then the opening stream element without login attributes.
    void handleConnect(const gloox::ConnectionBase* connection) override;
    // TLS is up, or failed: with a certificate the listeners accept, the stream opens again
    // with the login attributes; otherwise the connection ends with ConnTlsFailed.
    void handleHandshakeResult(const gloox::TLSBase* base, bool success,
                               gloox::CertInfo& info) override;
    // Whether the stream runs over TLS whose certificate the listeners accepted.
    bool tlsVerified() const { return m_tlsVerified; }
    // The least SCRAM iteration count a login goes on with.
    static constexpr long kLeastScramIterations = 4096;
    // The most children a received stanza may have; one with more is dropped unread (counted
    // as received, so that the server does not send it again).
    static constexpr size_t kMostStanzaChildren = 128;

    // One receive step (see the library's recv). A teardown that the library or a handler
    // starts while the step is still decoding and dispatching (a stream error, the end of the
    // stream, a refused login, a failed send) runs once the step has left the library.
    gloox::ConnectionError recv(int timeout = -1) override;
    // Ends the session as the library's disconnect() does (the override below hides it).
    void disconnect() { gloox::Client::disconnect(); }
    // True while a receive step is decoding or dispatching received data.
    bool receiving() const { return m_receiving; }
    // True while the library is on this client's stack (a receive step, or the connect that
    // reports the transport up): the client must not be deleted before it returns.
    bool inLibraryCall() const { return m_receiving || m_connecting; }
    // The session was released while in use: what is still received is dropped and the stream
    // ends with the client's deletion, without further reports to the listeners.
    void retire() { m_retired = true; }
    // The transport failed: torn down at once, or after the receive step or TLS send under way.
    void handleDisconnect(const gloox::ConnectionBase* connection,
                          gloox::ConnectionError reason) override;
    // Encrypted bytes for the transport, from inside the TLS library's record send; held while
    // a WriteBatch is open.
    void handleEncryptedData(const gloox::TLSBase* base, const std::string& data) override;

    // While one is open, what the client writes waits, and goes to the transport in one send
    // when the outermost one closes: the stanzas of one turn (a text and its ack request, the
    // answers a read or a store's commit lets go) leave in one segment, not one each.
    class WriteBatch {
      public:
        explicit WriteBatch(ExtendedClient& client) : m_client(client) {
            ++m_client.m_writeBatchDepth;
        }
        ~WriteBatch() {
            if (--m_client.m_writeBatchDepth == 0) {
                m_client.flushWrites();
            }
        }
        WriteBatch(const WriteBatch&) = delete;
        WriteBatch& operator=(const WriteBatch&) = delete;

      private:
        ExtendedClient& m_client;
    };

  protected:
    void handleTag(gloox::Tag* tag) override;
    // Ends the stream (the library's own teardown, which every disconnect of the library and of
    // the core goes through): deferred while a receive step is under way.
    void disconnect(gloox::ConnectionError reason) override;

  private:
    // Hears the login complete or the connection end, before any other listener.
    class LoginWatch : public gloox::ConnectionListener {
      public:
        explicit LoginWatch(ExtendedClient& client) : m_client(client) {}
        void onConnect() override {
            m_client.releaseHeld();
            m_client.enableStreamManagement();
        }
        void onDisconnect(gloox::ConnectionError) override { m_client.dropHeld(); }
        bool onTLSConnect(const gloox::CertInfo& info) override;

      private:
        ExtendedClient& m_client;
    };
    // A stanza of the program waiting for the login: a tag, or a raw text when tag is null.
    struct HeldStanza {
        std::unique_ptr<gloox::Tag> tag;
        std::string text;
    };

    struct TrackedRequest {
        gloox::IqHandler* handler;
        int context;
        bool deleteHandler;
        std::string to;  // whom the request went to (empty: the own server)
    };

    void registerExtensions();
    void sendStreamHeader();
    // A stanza before verified TLS is dropped, and anything between <proceed/> and the
    // handshake's end ends the connection: true for such a tag.
    bool arrivedBeforeVerifiedTls(const gloox::Tag& tag);
    // A SCRAM challenge whose iteration count is too low ends the connection: true then.
    bool refusesScramChallenge(const gloox::Tag& tag);
    // The server's opening stream element; false when the library handles it as it stands.
    bool handleServerHeader(gloox::Tag* tag);
    void completeHeaderLogin();
    void track(const std::string& id, const std::string& to, gloox::IqHandler* handler, int context,
               bool deleteHandler);
    bool routeTrackedAnswer(gloox::Tag* tag);
    // A stanza with more children than kMostStanzaChildren, which is dropped: true then.
    bool isOverfilledStanza(const gloox::Tag& tag);
    static void completeErrorAnswer(gloox::Tag& tag);
    bool isForeignRosterPush(const gloox::Tag& tag);
    bool dispatchPlainText(gloox::Tag& tag);
    void reportStatistics();
    void parseSplit(const std::string& data);
    void runDeferredTeardown();
    void tearDownTransport(gloox::ConnectionError reason);
    bool holding() const { return m_holdUntilLoggedIn && !m_loggedIn; }
    // The library answers the server's pings itself; here the answer is one that may be held.
    bool handleIq(const gloox::IQ& iq) override;
    // The stream-management elements of the server (enabled, failed, ack and ack request);
    // false for anything else.
    bool handleStreamManagement(const gloox::Tag& tag);
    void enableStreamManagement();
    // Acks are on from here: both counts start at zero.
    void startCounting();
    void sendAck();
    // Sends the request wanted while the last was out (or before acks were on).
    void requestWantedServerAck();
    // Counts a stanza received while stream management is on.
    void countReceived(const gloox::Tag& tag);
    void sendRawText(const std::string& text);
    // Sends what the write batches held, in one send.
    void flushWrites();
    void releaseHeld();
    void dropHeld();

    std::map<std::string, TrackedRequest> m_tracked;
    mutable std::mutex m_trackedMutex;
    uint32_t m_nextTrackedId = 0;
    int m_rawStanzasSent = 0;
    gloox::StatisticsHandler* m_statisticsHandler = nullptr;
    LoginParams m_loginParams;
    gloox::StringList m_trustedCertificates;
    std::list<TcpConnectListener*> m_tcpConnectListeners;
    std::vector<gloox::MessageHandler*> m_messageHandlers;
    bool m_rosterManaged = true;
    std::unique_ptr<gloox::RosterManager> m_keptRoster;  // see disableRoster
    RawBlockSplitter m_rawBlocks;
    RawBlock* m_dispatchedBlock = nullptr;  // the block of the framed stanza being parsed
    bool m_dispatchedBlockTaken = false;
    bool m_receiving = false;
    uint64_t m_bytesReceived = 0;
    bool m_connecting = false;
    bool m_retired = false;
    int m_tlsSendDepth = 0;
    int m_writeBatchDepth = 0;
    std::string m_batchedWrites;  // encrypted, for the transport
    std::optional<gloox::ConnectionError> m_deferredDisconnect;
    std::optional<gloox::ConnectionError> m_deferredTransportError;
    LoginWatch m_loginWatch{*this};
    bool m_holdUntilLoggedIn = false;
    bool m_tlsVerified = false;
    bool m_loggedIn = false;
    std::vector<HeldStanza> m_held;
    bool m_answersHeld = false;
    bool m_acksDropped = false;  // see dropAnswers
    bool m_ackAsked = false;     // the server asked for an ack while the answers were held
    std::vector<std::unique_ptr<gloox::Tag>> m_heldAnswers;
    enum class SmState { Off, Offered, Asked, Enabled };
    SmState m_smState = SmState::Off;
    uint64_t m_smSentBase = 0;       // stanzas sent before it was asked for
    uint32_t m_smReceived = 0;       // stanzas received since it was enabled
    bool m_serverAckAsked = false;   // our <r/> is out, its count not yet in
    bool m_serverAckWanted = false;  // stanzas went out after it, or before acks were on
    std::function<void(uint32_t)> m_serverAckListener;
};

// Certificate rule of every connection listener of the core: the chain must verify.
bool IsCertificateTrusted(const gloox::CertInfo& info);
