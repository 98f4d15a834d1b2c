#pragma once

#include <gloox/connectionlistener.h>
#include <gloox/iq.h>
#include <gloox/iqhandler.h>
#include <gloox/registration.h>
#include <gloox/registrationhandler.h>
#include <gloox/tag.h>

#include <ctime>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/ClientResult.h"
#include "core/IConnectionHandler.h"
#include "core/RequestContext.h"
#include "core/xmpp/ExtendedClient.h"
#include "core/xmpp/StanzaCustom.h"
#include "core/xmpp/TcpConnectListener.h"

// In-band registration and setting a password with an SMS code, on a library client of its
// own; the server list query. Also keeps the account's server domain and user part, which the
// other areas read. Outcomes are stored by the listeners and delivered by RegistrationTick.
template <class T>
class CRegisterHandlerT : public gloox::RegistrationHandler,
                          public gloox::ConnectionListener,
                          public gloox::IqHandler {
  public:
    CRegisterHandlerT() = default;
    // The registration object goes before the client it is registered on.
    ~CRegisterHandlerT() override { delete m_registration; }
    CRegisterHandlerT(const CRegisterHandlerT&) = delete;
    CRegisterHandlerT& operator=(const CRegisterHandlerT&) = delete;

    void SetConnectionHandler(IConnectionHandler* handler) { m_connectionHandler = handler; }

    // The part of the login JID after "@"; also the "to" of server requests.
    const std::string& ServerDomain() const { return m_serverDomain; }
    // The part of the login JID before "@".
    const std::string& UserPart() const { return m_user; }
    void SetAccount(const std::string& serverDomain, const std::string& user) {
        m_serverDomain = serverDomain;
        m_user = user;
    }

    // IXmppClient::RegisterAccount after its argument checks: in-band registration of user with
    // password on server, on a client without login attributes.
    int StartRegistration(const char* user, const char* password, const char* server) {
        m_serverDomain = server;
        m_user = user;
        m_password = password;
        m_passwordMode = false;
        BeginExchange();
        m_client = Owner().NewLibraryClient(m_serverDomain);
        ConfigureExchangeClient();
        m_client->connect(false);
        m_requestStart = Owner().Now();
        return ResultOk;
    }

    // IXmppClient::ResetPassword after its argument checks: logs in with the SMS code (else
    // the last four characters of the user) announced in the header, then sets newPassword.
    int StartPasswordReset(const char* user, const char* newPassword, const char* code,
                           const char* server) {
        if (server == nullptr) {
            return ResultBadArgument;
        }
        m_serverDomain = server;
        if (user != nullptr && !m_serverDomain.empty()) {
            m_user = user;
        }
        m_password = newPassword;
        m_passwordMode = true;
        BeginExchange();
        const std::string smsCode = code != nullptr ? code : "";
        const std::string loginPassword =
            !smsCode.empty() ? smsCode : m_user.substr(m_user.size() > 4 ? m_user.size() - 4 : 0);
        m_client = Owner().NewLibraryClient(gloox::JID(m_user + "@" + m_serverDomain + "/mv"),
                                            loginPassword);
        ConfigureExchangeClient();
        m_client->registerIqHandler(this, gloox::ExtCustom);
        m_client->connectSetPassword(false, m_user, smsCode, Owner().DeviceKey(m_user));
        m_requestStart = Owner().Now();
        return ResultOk;
    }

    // IXmppClient::QueryServerList once connected; the answer comes with context 65453.
    int QueryServerList() {
        gloox::Tag iq("iq");
        iq.addAttribute("type", "get");
        iq.addAttribute("id", "rs");
        iq.addAttribute("to", Owner().ServerName());
        new gloox::Tag(&iq, "q", "xmlns", "x:r:s");
        Owner().Session()->sendTracked(&iq, Owner().IqRouter(), ContextServerList);
        return ResultOk;
    }

    // The server list answer: the u of every s element, in order; nothing when none is usable.
    void HandleServerList(const gloox::IQ& /*iq*/, const gloox::Tag& stanza) {
        const gloox::Tag* list = stanza.findChild("q", "xmlns", "x:r:s");
        if (m_connectionHandler == nullptr || list == nullptr) {
            return;
        }
        std::vector<std::string> hosts;
        for (const gloox::Tag* entry : list->findChildren("s")) {
            if (!entry->findAttribute("u").empty()) {
                hosts.push_back(entry->findAttribute("u"));
            }
        }
        if (hosts.empty()) {
            return;
        }
        std::vector<const char*> texts;
        for (const std::string& host : hosts) {
            texts.push_back(host.c_str());
        }
        m_connectionHandler->OnServerList(texts.data(), static_cast<int>(texts.size()));
    }

    // Whether the tick has registration work: an exchange under way or ended and not yet reported.
    bool RegistrationWaiting() const {
        return m_done || m_requestStart != 0 || m_client != nullptr;
    }

    // Registration step of the periodic tick: delivers one outcome of an ended exchange, or
    // ends one unanswered for 30 s, then pumps the exchange's client.
    void RegistrationTick() {
        if (m_done) {
            ReleaseExchange();
            m_done = false;
            if (m_connectionHandler != nullptr) {
                DeliverOutcome();
            }
        } else if (m_requestStart != 0 && Owner().Now() - m_requestStart >= kExchangeTimeout) {
            ExpireExchange();
        }
        if (m_client != nullptr) {
            m_client->recv(0);
        }
    }

    // The registration client, or null.
    ExtendedClient* RegistrationClient() const { return m_client.get(); }

    // gloox::RegistrationHandler
    void handleRegistrationFields(const gloox::JID& /*from*/, int fields,
                                  std::string /*instructions*/) override {
        if (m_registration == nullptr) {
            return;
        }
        gloox::RegistrationFields values;
        values.username = m_user;
        values.password = m_password;
        m_registration->createAccount(fields, values);
    }
    void handleAlreadyRegistered(const gloox::JID& /*from*/) override {
        if (m_client != nullptr) {
            m_client->disconnect();
        }
        m_alreadyRegistered = true;
    }
    // This library's callback does not say which request it answers: an exchange in password
    // mode only changes the password, any other only creates the account.
    void handleRegistrationResult(const gloox::JID& /*from*/,
                                  gloox::RegistrationResult result) override {
        if (m_client == nullptr) {
            return;
        }
        m_client->disconnect();
        if (result == gloox::RegistrationSuccess) {
            (m_passwordMode ? m_passwordChanged : m_registered) = true;
        } else if (result == gloox::RegistrationConflict) {
            m_alreadyRegistered = true;
        } else if (m_connectionHandler != nullptr) {
            m_connectionHandler->Reserved14(result);
        }
    }
    void handleDataForm(const gloox::JID& /*from*/, const gloox::DataForm& /*form*/) override {}
    void handleOOB(const gloox::JID& /*from*/, const gloox::OOB& /*oob*/) override {}

    // gloox::ConnectionListener (through m_listener, which also hears the transport come up)
    void onTcpConnect() {
        m_transportUp = true;
        m_requestStart = Owner().Now();
    }
    void onConnect() override {
        m_error = 0;
        if (m_registration == nullptr) {
            return;
        }
        if (m_passwordMode) {
            m_registration->changePassword(m_user, m_password);
        } else {
            m_registration->fetchRegistrationFields();
        }
    }
    // An authentication failure (16) means the code or the password was refused, and is
    // reported as the error it is.
    void onDisconnect(gloox::ConnectionError error) override {
        m_requestStart = 0;
        m_done = true;
        m_error = error;
    }
    bool onTLSConnect(const gloox::CertInfo& info) override { return IsCertificateTrusted(info); }

    // gloox::IqHandler, on a set-password client: the server's "spd" answer in its header hands
    // out the password that the login which follows uses (none given: the code stays).
    bool handleIq(const gloox::IQ& iq) override {
        std::unique_ptr<gloox::Tag> rebuilt;
        const gloox::Tag* stanza = ExtendedClient::currentStanza();
        if (stanza == nullptr || stanza->name() != "iq") {
            rebuilt.reset(iq.tag());
            stanza = rebuilt.get();
        }
        const gloox::Tag* answer =
            stanza != nullptr ? stanza->findChild("a", "xmlns", "x:a") : nullptr;
        if (answer == nullptr) {
            return stanza == nullptr || stanza->children().empty();
        }
        if (iq.subtype() != gloox::IQ::Result || answer->findAttribute("spd") != "1" ||
            !Owner().IsFromServer(iq.from())) {
            return false;
        }
        const std::string& password = answer->findAttribute("pwd");
        if (m_client != nullptr && !password.empty()) {
            m_client->setPassword(password);
        }
        return true;
    }
    void handleIqID(const gloox::IQ& /*iq*/, int /*context*/) override {}

  protected:
    static constexpr int kExchangeTimeout = 30;
    static constexpr int kNoTransportError = 26;

    // Hears the exchange client's connection events, the transport notice included, for the
    // owner. The client object itself cannot be registered: the library client would take it
    // for the login's transport listener.
    class ExchangeListener : public gloox::ConnectionListener, public TcpConnectListener {
      public:
        explicit ExchangeListener(CRegisterHandlerT& owner) : m_owner(owner) {}
        void onTcpConnect() override { m_owner.onTcpConnect(); }
        void onConnect() override { m_owner.onConnect(); }
        void onDisconnect(gloox::ConnectionError error) override { m_owner.onDisconnect(error); }
        bool onTLSConnect(const gloox::CertInfo& info) override {
            return m_owner.onTLSConnect(info);
        }

      private:
        CRegisterHandlerT& m_owner;
    };

    T& Owner() { return static_cast<T&>(*this); }

    // A new exchange replaces a running one without a report.
    void BeginExchange() {
        m_transportUp = false;
        ReleaseExchange();
        m_done = false;
        m_error = 0;
        m_requestStart = 0;
        m_registered = m_passwordChanged = m_alreadyRegistered = false;
    }

    void ConfigureExchangeClient() {
        m_client->disableRoster();
        m_client->registerConnectionListener(&m_listener);
        m_registration = new gloox::Registration(m_client.get());
        m_registration->registerRegistrationHandler(this);
        Owner().WatchExchangeClient(*m_client, false);
    }

    void DeliverOutcome() {
        if (m_passwordChanged) {
            m_passwordChanged = false;
            m_connectionHandler->OnSetPasswordSucceeded();
        } else if (m_alreadyRegistered) {
            m_alreadyRegistered = false;
            m_connectionHandler->OnAlreadyRegistered();
        } else if (m_registered) {
            m_registered = false;
            m_connectionHandler->OnRegisterSucceeded();
        } else if (m_error != 0) {
            const int error = m_error;
            m_error = 0;
            m_connectionHandler->OnRegisterError(error);
        }
    }

    void ExpireExchange() {
        if (m_client != nullptr) {
            m_client->disconnect();
        }
        ReleaseExchange();
        m_done = false;
        m_error = 0;
        m_requestStart = 0;
        if (m_connectionHandler == nullptr) {
            return;
        }
        if (!m_transportUp) {
            m_connectionHandler->OnRegisterError(kNoTransportError);
        } else if (m_passwordMode) {
            m_connectionHandler->OnSetPasswordFailed();
        } else {
            m_connectionHandler->OnRegisterFailed();
        }
    }

    void ReleaseExchange() {
        Owner().ReleaseLibraryClient(std::move(m_client), std::exchange(m_registration, nullptr));
    }

    std::string m_serverDomain;
    std::string m_user;
    bool m_registered = false;
    bool m_passwordChanged = false;
    bool m_alreadyRegistered = false;
    bool m_done = false;
    bool m_passwordMode = false;
    std::string m_password;
    int m_error = 0;
    bool m_transportUp = false;
    time_t m_requestStart = 0;
    std::unique_ptr<ExtendedClient> m_client;
    gloox::Registration* m_registration = nullptr;
    IConnectionHandler* m_connectionHandler = nullptr;
    ExchangeListener m_listener{*this};
};
