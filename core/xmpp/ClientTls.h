#pragma once

#include <gloox/clientbase.h>
#include <gloox/tlsbase.h>
#include <gnutls/gnutls.h>

#include <cstdint>
#include <memory>
#include <string>

#include "core/xmpp/TlsCredentials.h"

// The TLS layer of one library client, on GnuTLS with the process's shared credentials (see
// TlsCredentials): the library's own TLS object loads the system's authorities for every client
// and never frees them. Everything else is as the library does it: the peer's certificate is
// verified against the client's server name, TLS 1.3 stays off so that the tls-unique channel
// binding of SCRAM-PLUS exists, and a cleanup ends the session for the next connection.
class ClientTls : public gloox::TLSBase {
  public:
    // handler: the client's TLS handler; client: whose server name the certificate must carry.
    ClientTls(gloox::TLSHandler* handler, const gloox::ClientBase& client);
    ~ClientTls() override;
    ClientTls(const ClientTls&) = delete;
    ClientTls& operator=(const ClientTls&) = delete;

    // gloox::TLSBase. The GnuTLS session starts on the first handshake step.
    bool init(const std::string& clientKey = gloox::EmptyString,
              const std::string& clientCerts = gloox::EmptyString,
              const gloox::StringList& cacerts = gloox::StringList()) override;
    bool encrypt(const std::string& data) override;
    int decrypt(const std::string& data) override;
    void cleanup() override;
    bool handshake() override;
    bool hasChannelBinding() const override { return true; }
    const std::string channelBinding() const override;
    // Extra PEM authorities, beside the system's (the credentials are shared, not reloaded).
    void setCACerts(const gloox::StringList& cacerts) override;
    // Client certificates are not used by the program.
    void setClientCert(const std::string& clientKey, const std::string& clientCerts) override;

  private:
    bool startSession();
    void endSession();
    void readCertificateStatus();
    void readConnectionInfo();
    ssize_t pull(void* data, size_t length);
    ssize_t push(const void* data, size_t length);
    static ssize_t Pull(gnutls_transport_ptr_t self, void* data, size_t length);
    static ssize_t Push(gnutls_transport_ptr_t self, const void* data, size_t length);

    const gloox::ClientBase& m_client;
    std::shared_ptr<const TlsCredentials> m_credentials;
    gnutls_session_t m_session = nullptr;
    std::string m_received;  // ciphertext not yet read by GnuTLS
    uint64_t m_sessionCount = 0;
};
