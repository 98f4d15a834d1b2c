#include "core/xmpp/TlsCredentials.h"

#include <map>
#include <mutex>

std::shared_ptr<const TlsCredentials> TlsCredentials::Shared(
    const gloox::StringList& extraAuthorities) {
    static std::mutex mutex;
    static std::map<gloox::StringList, std::shared_ptr<const TlsCredentials>> loaded;
    std::lock_guard<std::mutex> lock(mutex);
    std::shared_ptr<const TlsCredentials>& credentials = loaded[extraAuthorities];
    if (credentials == nullptr) {
        credentials = std::make_shared<const TlsCredentials>(extraAuthorities);
    }
    return credentials;
}

TlsCredentials::TlsCredentials(const gloox::StringList& extraAuthorities) {
    if (gnutls_certificate_allocate_credentials(&m_credentials) < 0) {
        m_credentials = nullptr;
        return;
    }
    gnutls_certificate_set_x509_system_trust(m_credentials);
    for (const std::string& file : extraAuthorities) {
        gnutls_certificate_set_x509_trust_file(m_credentials, file.c_str(), GNUTLS_X509_FMT_PEM);
    }
}

TlsCredentials::~TlsCredentials() {
    if (m_credentials != nullptr) {
        gnutls_certificate_free_credentials(m_credentials);
    }
}
