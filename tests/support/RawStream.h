#pragma once

#include <gnutls/gnutls.h>

#include <string>

namespace mireval::test {

// A bare TCP client of a test server's XMPP port, for input no well-behaved client sends; it
// may take STARTTLS, after which it speaks through TLS.
// Usage: RawStream raw(service.address()); raw.Send("<stream:stream ..."); raw.ReadUntil("...");
class RawStream {
  public:
    // receiveBuffer: the socket's receive buffer in bytes (0: the system's), small to make the
    // server's answers back up.
    explicit RawStream(const std::string& address, int port = 5222, int receiveBuffer = 0);
    ~RawStream();
    RawStream(const RawStream&) = delete;
    RawStream& operator=(const RawStream&) = delete;

    bool connected() const { return fd_ >= 0; }
    // Writes all of bytes; false when the server closed the connection or stopped reading.
    bool Send(const std::string& bytes);
    // Reads until the text received so far holds wanted; false when the connection closed or
    // seconds passed first.
    bool ReadUntil(const std::string& wanted, double seconds = 10);
    // Reads until the server closes the connection; false when seconds passed first.
    bool ClosedWithin(double seconds = 10);
    // Everything received so far.
    const std::string& received() const { return received_; }

    // Opens a stream to domain, takes STARTTLS and runs TLS, verifying the server's certificate
    // for domain against the PEM file `certificate`; false when any step fails.
    bool StartTls(const std::string& domain, const std::string& certificate);
    // Takes STARTTLS (trusting the certificate of the local service on domain), then opens a
    // stream logged in as phone through the header login with an SMS code of the service's
    // (see LocalService::issueCode); false when the login is not accepted. prolog goes between
    // the XML declaration and the opening element.
    bool LogInWithCode(const std::string& domain, const std::string& phone, const std::string& code,
                       const std::string& prolog = "");

  private:
    // Reads what arrives within seconds; false once the server closed the connection.
    bool ReadSome(double seconds);
    // Waits (until deadline) for the socket to take or give what TLS asked for last.
    bool WaitForTls(int milliseconds);

    int fd_ = -1;
    bool closed_ = false;
    std::string received_;
    gnutls_certificate_credentials_t credentials_ = nullptr;
    gnutls_session_t tls_ = nullptr;
};

}  // namespace mireval::test
