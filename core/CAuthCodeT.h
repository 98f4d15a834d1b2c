#pragma once

#include <gloox/connectionlistener.h>
#include <gloox/iq.h>
#include <gloox/tag.h>

#include <ctime>
#include <memory>
#include <mutex>
#include <string>

#include "core/ClientResult.h"
#include "core/ConnectionError.h"
#include "core/IConnectionHandler.h"
#include "core/RequestContext.h"
#include "core/xmpp/ExtendedClient.h"

// The SMS auth-code exchange (a code for a new user, or a forgotten password), on a library
// client of its own. Also keeps the login's platform kind, code, device identifier and client
// version.
//
// The application asks for a code from a thread of its own while the main thread's tick pumps
// the exchange's client, so every entry point takes m_mutex. The tick only tries it: while a
// request is connecting, the tick skips the exchange instead of waiting for the network.
template <class T>
class CAuthCodeT : public gloox::ConnectionListener {
  public:
    CAuthCodeT() = default;
    ~CAuthCodeT() override { ReleaseClient(); }
    CAuthCodeT(const CAuthCodeT&) = delete;
    CAuthCodeT& operator=(const CAuthCodeT&) = delete;

    void SetConnectionHandler(IConnectionHandler* handler) {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        m_handler = handler;
    }

    // Login identity sent in the stream header.
    void SetLoginIdentity(const std::string& code, const std::string& deviceId,
                          const std::string& version, int platformKind) {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        m_code = code;
        m_deviceId = deviceId;
        m_version = version;
        m_platformKind = platformKind;
    }

    // IXmppClient::RequestAuthCode: asks server for an SMS code for phone (newUserFlag: the
    // header's n). A null identity keeps the previous one. The outcome comes from the tick.
    int RequestAuthCode(const char* phone, const char* identity, const char* server,
                        int newUserFlag, const char* version, int /*platformKind*/) {
        if (phone == nullptr || server == nullptr) {
            return ResultBadArgument;
        }
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        m_newUser = newUserFlag != 0;
        StartRequest(phone, identity, server, version, false);
        return ResultOk;
    }

    // IXmppClient::RequestPasswordBySms: the forgotten-password request. Its outcome reaches
    // the application through the server's "x:a" answer, never as OnAuthCode.
    int RequestPasswordBySms(const char* phone, const char* identity, const char* server,
                             const char* version) {
        if (phone == nullptr || server == nullptr) {
            return ResultBadArgument;
        }
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        m_newUser = false;
        StartRequest(phone, identity, server, version, true);
        return ResultOk;
    }

    // Whether the tick has auth-code work: an exchange under way or ended and not yet reported.
    // While a connect holds the lock on another thread, there is.
    bool AuthCodeWaiting() const {
        std::unique_lock<std::recursive_mutex> lock(m_mutex, std::try_to_lock);
        return !lock.owns_lock() || m_done || m_requestStart != 0 || m_client != nullptr;
    }

    // Auth-code step of the periodic tick: delivers an ended exchange, expires an unanswered
    // one, and pumps the exchange's client.
    void AuthCodeTick() {
        std::unique_lock<std::recursive_mutex> lock(m_mutex, std::try_to_lock);
        if (!lock.owns_lock()) {
            return;  // a request is connecting on another thread
        }
        if (m_done) {
            DeliverOutcome();
        } else if (m_requestStart != 0 && Owner().QueryTimeout() > 0 &&
                   Owner().Now() - m_requestStart >= Owner().QueryTimeout()) {
            m_done = true;
            m_requestStart = 0;
            m_error = ConnectionNoAnswer;
        }
        if (m_client != nullptr) {
            if (m_countExchange) {
                m_countExchange = false;
                Owner().CountExchange();
            }
            m_client->recv(0);
        }
    }

    // The "x:g:a" answer (context 65440, or unsolicited, or the server's header).
    void HandleAuthCodeAnswer(const gloox::IQ& /*iq*/, const gloox::Tag& answer) {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        m_done = true;
        m_requestStart = 0;
        m_error = 0;
        if (m_handler == nullptr) {
            return;
        }
        const std::string& code = answer.findAttribute("c");
        m_code = !code.empty() && code[0] == ' ' ? code.substr(1) : code;
        m_reset = answer.findAttribute("std") == "1";
        m_invalidUser = answer.findAttribute("e") == "0";
    }

    // The server the auth-code client talks to (empty when none). Read for every answer of
    // the main session, so it has a lock of its own that no connect holds.
    std::string AuthServer() const {
        std::lock_guard<std::mutex> lock(m_serverMutex);
        return m_server;
    }
    // The auth-code client, or null (for tests, from the main thread).
    ExtendedClient* AuthClient() const { return m_client.get(); }

    // gloox::ConnectionListener: the exchange's stream is up (no login: the client has no
    // user). Asks for the code, unless the server's header has answered already.
    void onConnect() override {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        if (m_done || m_client == nullptr) {
            return;
        }
        m_error = 0;
        m_requestStart = Owner().Now();
        gloox::Tag iq("iq");
        iq.addAttribute("type", "get");
        iq.addAttribute("id", "ga");
        auto* request = new gloox::Tag(&iq, "a", "xmlns", "x:g:a");
        request->addAttribute("p", m_phone);
        request->addAttribute("i", m_identity);
        if (m_newUser) {
            request->addAttribute("n", "1");
        }
        if (!m_version.empty()) {
            request->addAttribute("v", m_version);
        }
        m_client->sendTracked(&iq, Owner().IqRouter(), ContextAuthCode);
    }
    void onDisconnect(gloox::ConnectionError error) override {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        m_done = true;
        m_error = error;
    }
    bool onTLSConnect(const gloox::CertInfo& info) override { return IsCertificateTrusted(info); }

  protected:
    // Hears the exchange client's connection events for the owner. Registering the client
    // object itself would let the library client take it for the login's transport listener,
    // which would then report this exchange's transport as the login connecting.
    class ExchangeListener : public gloox::ConnectionListener {
      public:
        explicit ExchangeListener(CAuthCodeT& owner) : m_owner(owner) {}
        void onConnect() override { m_owner.onConnect(); }
        void onDisconnect(gloox::ConnectionError error) override { m_owner.onDisconnect(error); }
        bool onTLSConnect(const gloox::CertInfo& info) override {
            return m_owner.onTLSConnect(info);
        }

      private:
        CAuthCodeT& m_owner;
    };

    T& Owner() { return static_cast<T&>(*this); }

    void StartRequest(const char* phone, const char* identity, const char* server,
                      const char* version, bool forgot) {
        m_phone = phone;
        m_version = version != nullptr ? version : "";
        if (identity != nullptr) {
            m_identity = identity;
        }
        ReleaseClient();  // a running exchange is replaced without a report
        m_forgot = forgot;
        m_code.clear();
        {
            std::lock_guard<std::mutex> serverLock(m_serverMutex);
            m_server = server;
        }
        m_done = false;
        m_error = 0;
        m_requestStart = 0;
        m_reset = false;
        m_invalidUser = false;
        m_client = Owner().NewLibraryClient(server);
        // Without a user the library never authenticates, so its non-SASL switch has no
        // effect here and is left alone.
        m_client->disableRoster();
        m_client->registerConnectionListener(&m_listener);
        Owner().RouteCustomIqs(*m_client);
        m_client->connectAuthCode(false, m_phone, m_identity,
                                  forgot ? "forgotPassword" : (m_newUser ? "1" : ""), m_version);
        // Statistics and log lines of this client reach the core from the main thread only:
        // its handlers are set once the connect is over, and the byte counters move on the
        // first tick that pumps it.
        Owner().WatchExchangeClient(*m_client);
        m_countExchange = true;
    }

    // Delivers the ended exchange: an error, or (outside forgot mode) the code when the request
    // was answered before it went out on the stream or after. The exchange is over, so its
    // request no longer waits for an answer (nor for the time-out).
    void DeliverOutcome() {
        ReleaseClient();
        m_done = false;
        const bool unanswered = m_requestStart != 0;
        m_requestStart = 0;
        if (m_handler != nullptr) {
            if (m_error != 0) {
                const int error = m_error;
                m_error = 0;
                m_handler->OnAuthCodeError(error);
            } else if (!unanswered && !m_forgot) {
                m_handler->OnAuthCode(m_code.c_str(), m_reset, m_invalidUser);
                if (!m_code.empty() && !m_reset) {
                    m_handler->OnResetPassword(0);
                }
            }
        }
        m_reset = false;
        m_invalidUser = false;
    }

    void ReleaseClient() { m_client.reset(); }

    mutable std::recursive_mutex m_mutex;
    mutable std::mutex m_serverMutex;
    int m_platformKind = 0;
    std::string m_code = "0000";
    std::string m_deviceId;
    std::string m_version;
    bool m_forgot = false;
    time_t m_requestStart = 0;
    std::string m_phone;
    std::string m_identity;
    bool m_done = false;
    int m_error = 0;
    bool m_reset = false;
    bool m_invalidUser = false;
    bool m_newUser = false;
    bool m_countExchange = false;
    std::string m_server;
    IConnectionHandler* m_handler = nullptr;
    std::unique_ptr<ExtendedClient> m_client;
    ExchangeListener m_listener{*this};
};
