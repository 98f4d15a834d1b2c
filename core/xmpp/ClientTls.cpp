/*
 * A gloox TLSBase on GnuTLS that owns no socket. Ciphertext handed to decrypt is appended to
 * m_received, and the pull callback feeds it to GnuTLS from there. Records that GnuTLS writes
 * leave through the push callback to the handler's handleEncryptedData. Until a handshake
 * succeeds, encrypt and decrypt only advance it; after that they use the record layer. The session
 * is created on the first handshake step from the shared credentials, and endSession frees it and
 * resets the flags. m_sessionCount lets decrypt notice that a handler replaced the session while
 * its loop was running.
 */
#include "core/xmpp/ClientTls.h"

#include <gloox/tlshandler.h>
#include <gnutls/x509.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

namespace {

// The library's own priorities, capped below TLS 1.3: its SCRAM-PLUS binds tls-unique, which
// TLS 1.3 does not have.
constexpr const char* kPriorities =
    "SECURE128:+PFS:+COMP-ALL:+VERS-TLS-ALL:-VERS-SSL3.0:-VERS-TLS1.3:+SIGN-ALL:+CURVE-ALL";
constexpr size_t kRecordBufferSize = 17000;

// Starts from CertOk and ORs in the gloox flag of each listed GnuTLS bit that is set; for example,
// REVOKED together with EXPIRED gives CertRevoked | CertExpired.
int CertificateFlags(unsigned int status) {
    int flags = gloox::CertOk;
    const std::pair<unsigned int, gloox::CertStatus> kMeanings[] = {
        {GNUTLS_CERT_INVALID, gloox::CertInvalid},
        {GNUTLS_CERT_SIGNER_NOT_FOUND, gloox::CertSignerUnknown},
        {GNUTLS_CERT_REVOKED, gloox::CertRevoked},
        {GNUTLS_CERT_EXPIRED, gloox::CertExpired},
        {GNUTLS_CERT_NOT_ACTIVATED, gloox::CertNotActive},
        {GNUTLS_CERT_UNEXPECTED_OWNER, gloox::CertWrongPeer},
        {GNUTLS_CERT_SIGNER_NOT_CA, gloox::CertSignerNotCa},
    };
    for (const auto& [bit, meaning] : kMeanings) {
        if ((status & bit) != 0) {
            flags |= meaning;
        }
    }
    return flags;
}

// GnuTLS name lookups return null for unknown values, and those are stored as "".
std::string NameOr(const char* name) {
    return name != nullptr ? name : "";
}

}  // namespace

ClientTls::ClientTls(gloox::TLSHandler* handler, const gloox::ClientBase& client)
    : gloox::TLSBase(handler, ""), m_client(client) {}

ClientTls::~ClientTls() {
    endSession();
}

// The key and certificates are ignored, and the session itself starts on the first handshake, so
// only the authority list matters here.
bool ClientTls::init(const std::string& /*clientKey*/, const std::string& /*clientCerts*/,
                     const gloox::StringList& cacerts) {
    setCACerts(cacerts);
    return true;
}

void ClientTls::setCACerts(const gloox::StringList& cacerts) {
    m_cacerts = cacerts;
    m_credentials = TlsCredentials::Shared(cacerts);
}

// Stored only: startSession never hands them to GnuTLS.
void ClientTls::setClientCert(const std::string& clientKey, const std::string& clientCerts) {
    m_clientKey = clientKey;
    m_clientCerts = clientCerts;
}

bool ClientTls::startSession() {
    if (m_credentials == nullptr) {
        m_credentials = TlsCredentials::Shared(m_cacerts);
    }
    // When the credentials hold no GnuTLS object or the init fails, m_session stays null and
    // handshake reports the failure to the handler.
    if (m_credentials->Get() == nullptr || gnutls_init(&m_session, GNUTLS_CLIENT) != 0) {
        m_session = nullptr;
        return false;
    }
    // Counted only once a session exists, so each session gets its own number for decrypt to
    // compare.
    ++m_sessionCount;
    if (gnutls_priority_set_direct(m_session, kPriorities, nullptr) != GNUTLS_E_SUCCESS ||
        gnutls_credentials_set(m_session, GNUTLS_CRD_CERTIFICATE, m_credentials->Get()) !=
            GNUTLS_E_SUCCESS) {
        endSession();
        return false;
    }
    // The transport pointer is this object, which the static Pull and Push cast back to reach its
    // members.
    gnutls_transport_set_ptr(m_session, this);
    gnutls_transport_set_push_function(m_session, &ClientTls::Push);
    gnutls_transport_set_pull_function(m_session, &ClientTls::Pull);
    m_valid = true;
    return true;
}

// The stream is being torn down with its transport: no close alert is sent.
void ClientTls::endSession() {
    if (m_session != nullptr) {
        gnutls_deinit(m_session);
        m_session = nullptr;
    }
    // Leftover ciphertext belongs to the old session and must not be read by the next one.
    m_received.clear();
    m_secure = false;
    m_valid = false;
}

void ClientTls::cleanup() {
    endSession();
    // The next connection's handler must not see the previous certificate verdict.
    m_certInfo = gloox::CertInfo();
}

bool ClientTls::handshake() {
    if (m_handler == nullptr) {
        return false;
    }
    if (m_session == nullptr && !startSession()) {
        m_handler->handleHandshakeResult(this, false, m_certInfo);
        return false;
    }
    const int result = gnutls_handshake(m_session);
    // A non-fatal result means more ciphertext is needed; nothing is reported, and the next
    // decrypt runs another step.
    if (result == GNUTLS_E_AGAIN || result == GNUTLS_E_INTERRUPTED ||
        (result < 0 && gnutls_error_is_fatal(result) == 0)) {
        return true;
    }
    if (result < 0) {
        m_valid = false;
        m_handler->handleHandshakeResult(this, false, m_certInfo);
        return false;
    }
    // Set before the handler is called, so encrypt and decrypt called from the handler already use
    // the record layer.
    m_secure = true;
    readCertificateStatus();
    readConnectionInfo();
    m_handler->handleHandshakeResult(this, true, m_certInfo);
    return true;
}

bool ClientTls::encrypt(const std::string& data) {
    if (!m_secure) {
        handshake();
        return true;
    }
    size_t sent = 0;
    // Retries on AGAIN and INTERRUPTED until every byte is out, and stops if the session ends
    // meanwhile.
    while (sent < data.size() && m_session != nullptr) {
        const ssize_t result =
            gnutls_record_send(m_session, data.data() + sent, data.size() - sent);
        if (result > 0) {
            sent += static_cast<size_t>(result);
        } else if (result != GNUTLS_E_AGAIN && result != GNUTLS_E_INTERRUPTED) {
            return false;
        }
    }
    return true;
}

// Each record goes to the handler as soon as it is decrypted; a handler that ends the
// connection ends this session too, and then nothing more is read from it.
int ClientTls::decrypt(const std::string& data) {
    // Appended before any step, so both the handshake and record_recv can pull it.
    m_received += data;
    if (!m_secure) {
        handshake();
        return static_cast<int>(data.size());
    }
    const uint64_t session = m_sessionCount;
    std::string record(kRecordBufferSize, '\0');
    int total = 0;
    while (m_session != nullptr && session == m_sessionCount) {
        const ssize_t result = gnutls_record_recv(m_session, record.data(), record.size());
        if (result == GNUTLS_E_INTERRUPTED) {
            continue;
        }
        // Once m_received is drained, pull makes GnuTLS return AGAIN; that, a closed stream (0) or
        // an error ends the loop.
        if (result <= 0) {
            break;
        }
        // Counts plaintext: records of 100 and 50 bytes return 150.
        total += static_cast<int>(result);
        if (m_handler != nullptr) {
            m_handler->handleDecryptedData(this, record.substr(0, static_cast<size_t>(result)));
        }
    }
    return total;
}

const std::string ClientTls::channelBinding() const {
    gnutls_datum_t binding = {nullptr, 0};
    if (m_session == nullptr ||
        gnutls_session_channel_binding(m_session, GNUTLS_CB_TLS_UNIQUE, &binding) != 0) {
        return gloox::EmptyString;
    }
    // Copied before GnuTLS's buffer is freed with gnutls_free.
    std::string text(reinterpret_cast<const char*>(binding.data), binding.size);
    gnutls_free(binding.data);
    return text;
}

// The chain against the shared authorities, the dates and the server name, in one verdict.
void ClientTls::readCertificateStatus() {
    unsigned int status = 0;
    const std::string& server = m_client.server();
    if (gnutls_certificate_verify_peers3(m_session, server.c_str(), &status) < 0) {
        status |= GNUTLS_CERT_INVALID;
    }
    unsigned int count = 0;
    // A peer that sent no certificate is marked invalid, even when the verify call itself
    // succeeded.
    if (gnutls_certificate_get_peers(m_session, &count) == nullptr || count == 0) {
        status |= GNUTLS_CERT_INVALID;
    }
    m_certInfo.status = CertificateFlags(status);
    // True only when no status bit at all is set.
    m_certInfo.chain = status == 0;
    m_certInfo.server = server;
}

void ClientTls::readConnectionInfo() {
    m_certInfo.protocol = NameOr(gnutls_protocol_get_name(gnutls_protocol_get_version(m_session)));
    m_certInfo.cipher = NameOr(gnutls_cipher_get_name(gnutls_cipher_get(m_session)));
    m_certInfo.mac = NameOr(gnutls_mac_get_name(gnutls_mac_get(m_session)));
}

ssize_t ClientTls::pull(void* data, size_t length) {
    if (m_received.empty()) {
        // The errno tells GnuTLS to return GNUTLS_E_AGAIN rather than fail; with 300 bytes
        // buffered and 17000 asked, 300 are copied.
        gnutls_transport_set_errno(m_session, EAGAIN);
        return -1;
    }
    const size_t copied = std::min(length, m_received.size());
    std::memcpy(data, m_received.data(), copied);
    m_received.erase(0, copied);
    return static_cast<ssize_t>(copied);
}

ssize_t ClientTls::push(const void* data, size_t length) {
    if (m_handler != nullptr) {
        m_handler->handleEncryptedData(this, std::string(static_cast<const char*>(data), length));
    }
    // The full length is reported as written, even when there is no handler to take it.
    return static_cast<ssize_t>(length);
}

ssize_t ClientTls::Pull(gnutls_transport_ptr_t self, void* data, size_t length) {
    return static_cast<ClientTls*>(self)->pull(data, length);
}

ssize_t ClientTls::Push(gnutls_transport_ptr_t self, const void* data, size_t length) {
    return static_cast<ClientTls*>(self)->push(data, length);
}
