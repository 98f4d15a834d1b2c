#pragma once

#include <gloox/connectionlistener.h>
#include <gloox/iq.h>
#include <gloox/iqhandler.h>
#include <gloox/registrationhandler.h>
#include <gloox/tag.h>

#include <memory>
#include <string>

#include "core/ClientResult.h"
#include "core/xmpp/ExtendedClient.h"

class IConnectionHandler;

// In-band registration and the password reset, on a library client of its own. Also keeps the
// account's server domain and user part, which the other areas read.
template <class T>
class CRegisterHandlerT : public gloox::RegistrationHandler,
                          public gloox::ConnectionListener,
                          public gloox::IqHandler {
  public:
    void SetConnectionHandler(IConnectionHandler* handler) { m_connectionHandler = handler; }

    // The part of the login JID after "@"; also the "to" of server requests.
    const std::string& ServerDomain() const { return m_serverDomain; }
    // The part of the login JID before "@".
    const std::string& UserPart() const { return m_user; }
    void SetAccount(const std::string& serverDomain, const std::string& user) {
        m_serverDomain = serverDomain;
        m_user = user;
    }

    // IXmppClient::RegisterAccount after its argument checks.
    int StartRegistration(const char* user, const char* password, const char* server) {
        return ResultNotSupported;
    }
    // IXmppClient::ResetPassword after its argument checks.
    int StartPasswordReset(const char* user, const char* newPassword, const char* code,
                           const char* server) {
        return ResultNotSupported;
    }
    // IXmppClient::QueryServerList once connected, and its answer (65453).
    int QueryServerList() { return ResultNotSupported; }
    void HandleServerList(const gloox::IQ& iq, const gloox::Tag& stanza) {}
    // Registration step of the periodic tick.
    void RegistrationTick() {}
    // The registration client, or null.
    ExtendedClient* RegistrationClient() const { return m_client.get(); }

    // gloox::RegistrationHandler
    void handleRegistrationFields(const gloox::JID& from, int fields,
                                  std::string instructions) override {}
    void handleAlreadyRegistered(const gloox::JID& from) override {}
    void handleRegistrationResult(const gloox::JID& from,
                                  gloox::RegistrationResult result) override {}
    void handleDataForm(const gloox::JID& from, const gloox::DataForm& form) override {}
    void handleOOB(const gloox::JID& from, const gloox::OOB& oob) override {}

    // gloox::ConnectionListener
    void onConnect() override {}
    void onDisconnect(gloox::ConnectionError error) override {}
    bool onTLSConnect(const gloox::CertInfo& info) override { return IsCertificateTrusted(info); }

    // gloox::IqHandler
    bool handleIq(const gloox::IQ& iq) override { return true; }
    void handleIqID(const gloox::IQ& iq, int context) override {}

  protected:
    IConnectionHandler* m_connectionHandler = nullptr;
    std::string m_serverDomain;
    std::string m_user;
    std::unique_ptr<ExtendedClient> m_client;
};
