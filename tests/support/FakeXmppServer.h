#pragma once

#include <string>

#include "tests/support/ChildProcess.h"
#include "tests/support/LoopbackAddress.h"

namespace mireval::test {

// A stand-in for whoever listens on a service's address (tests/support/fake_xmpp_server.py): it
// answers a login as it is told to and records everything a client sends it, in clear and over
// TLS, so that a test can say what of a login reached it. Started by the constructor, stopped by
// the destructor.
class FakeXmppServer {
  public:
    struct Offer {
        bool tls = true;                 // STARTTLS offered (else the SASL mechanisms in clear)
        bool trustedCertificate = true;  // the certificate at trustedCertificatePath(), or another
        std::string mechanisms = "SCRAM-SHA-1";  // SASL mechanisms offered, separated by blanks
        int iterations = 4096;                   // the SCRAM iteration count asked for
    };

    // On a loopback address of its own.
    explicit FakeXmppServer(const Offer& offer);
    // On `address`, which another holds (a service stopped before, whose place it takes).
    FakeXmppServer(const std::string& address, const Offer& offer);
    ~FakeXmppServer();
    FakeXmppServer(const FakeXmppServer&) = delete;
    FakeXmppServer& operator=(const FakeXmppServer&) = delete;

    bool running();
    const std::string& address() const { return address_; }
    // "phone@address".
    std::string jid(const std::string& phone) const { return phone + "@" + address_; }
    // The certificate a client of the tests trusts for this address.
    std::string trustedCertificatePath() const { return folder_ + "/trusted/cert.pem"; }

    // What the server received before TLS, and over it.
    std::string receivedInClear() const;
    std::string receivedOverTls() const;
    // A line for each SASL exchange a client began ("mechanism NAME") and each TLS handshake it
    // broke off ("tls failed").
    std::string events() const;

  private:
    bool start(const Offer& offer);

    LoopbackAddress reserved_;
    std::string address_;
    std::string folder_;
    ChildProcess process_;
};

}  // namespace mireval::test
