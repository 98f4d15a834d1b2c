#pragma once

#include <gnutls/gnutls.h>
#include <gnutls/x509.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace mireval::test {

// A certificate authority made for this test process (an ECDSA P-256 key and a self-signed
// certificate, written to a PEM file under /tmp that goes with the process), which signs
// server certificates for the fake servers of the tests. A client that trusts certificatePath()
// verifies them.
class TestAuthority {
  public:
    // The authority test clients trust.
    static TestAuthority& Trusted();

    explicit TestAuthority(const std::string& name);
    ~TestAuthority();
    TestAuthority(const TestAuthority&) = delete;
    TestAuthority& operator=(const TestAuthority&) = delete;

    // The authority's certificate as a PEM file.
    const std::string& certificatePath() const { return certificatePath_; }
    // Server credentials for `name` (a host name), signed by this authority; made once per name.
    gnutls_certificate_credentials_t credentialsFor(const std::string& name);

  private:
    gnutls_x509_privkey_t key_ = nullptr;
    gnutls_x509_crt_t certificate_ = nullptr;
    std::string folder_;
    std::string certificatePath_;
    std::mutex mutex_;
    std::map<std::string, gnutls_certificate_credentials_t> credentials_;
};

}  // namespace mireval::test
