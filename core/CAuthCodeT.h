#pragma once

#include <gloox/connectionlistener.h>
#include <gloox/iq.h>
#include <gloox/tag.h>

#include <memory>
#include <string>

#include "core/ClientResult.h"
#include "core/xmpp/ExtendedClient.h"

class IConnectionHandler;

// The SMS auth-code exchange, on a library client of its own. Also keeps the login's platform
// kind, code, device identifier and client version.
template <class T>
class CAuthCodeT : public gloox::ConnectionListener {
  public:
    void SetConnectionHandler(IConnectionHandler* handler) { m_handler = handler; }

    // Login identity sent in the stream header.
    void SetLoginIdentity(const std::string& code, const std::string& deviceId,
                          const std::string& version, int platformKind) {
        m_code = code;
        m_deviceId = deviceId;
        m_version = version;
        m_platformKind = platformKind;
    }

    // IXmppClient::RequestAuthCode and RequestPasswordBySms.
    int RequestAuthCode(const char* phone, const char* identity, const char* server,
                        int newUserFlag, const char* version, int platformKind) {
        return ResultNotSupported;
    }
    int RequestPasswordBySms(const char* phone, const char* identity, const char* server,
                             const char* version) {
        return ResultNotSupported;
    }
    // Auth-code step of the periodic tick.
    void AuthCodeTick() {}
    // The "x:g:a" answer (context 65440, or unsolicited).
    void HandleAuthCodeAnswer(const gloox::IQ& iq, const gloox::Tag& answer) {}

    // The server the auth-code client talks to (empty when none).
    const std::string& AuthServer() const { return m_server; }
    // The auth-code client, or null.
    ExtendedClient* AuthClient() const { return m_client.get(); }

    // gloox::ConnectionListener
    void onConnect() override {}
    void onDisconnect(gloox::ConnectionError error) override {}
    bool onTLSConnect(const gloox::CertInfo& info) override { return IsCertificateTrusted(info); }

  protected:
    T& Owner() { return static_cast<T&>(*this); }

    int m_platformKind = 0;
    std::string m_code = "0000";
    std::string m_deviceId;
    std::string m_version;
    std::string m_server;
    IConnectionHandler* m_handler = nullptr;
    std::unique_ptr<ExtendedClient> m_client;
};
