#pragma once

#include <gloox/gloox.h>
#include <gnutls/gnutls.h>

#include <memory>

// Certificate credentials for client TLS sessions: the system's authorities plus extra PEM
// authority files. Reading the system's store costs megabytes and milliseconds, so each set of
// extra files is loaded once per process and shared by every session that trusts that set, until
// one of those files changes.
class TlsCredentials {
  public:
    // The credentials trusting the system's authorities and extraAuthorities (from any thread).
    static std::shared_ptr<const TlsCredentials> Shared(const gloox::StringList& extraAuthorities);

    explicit TlsCredentials(const gloox::StringList& extraAuthorities);
    ~TlsCredentials();
    TlsCredentials(const TlsCredentials&) = delete;
    TlsCredentials& operator=(const TlsCredentials&) = delete;

    // Null when GnuTLS could not allocate them.
    gnutls_certificate_credentials_t Get() const { return m_credentials; }

  private:
    gnutls_certificate_credentials_t m_credentials = nullptr;
};
