#pragma once

#include <gnutls/gnutls.h>

#include <string>
#include <sys/types.h>

namespace mireval::test {

// The server side of one TLS session held in memory: it takes the client's bytes as they were
// sent, answers the handshake with credentials of a test authority, and turns application data
// into records and back. Nothing is delivered by itself: the owner hands over what
// takeToClient() returns.
class FakeTlsServer {
  public:
    explicit FakeTlsServer(gnutls_certificate_credentials_t credentials);
    ~FakeTlsServer();
    FakeTlsServer(const FakeTlsServer&) = delete;
    FakeTlsServer& operator=(const FakeTlsServer&) = delete;

    // Bytes the client sent; returns the application data they held, decrypted.
    std::string fromClient(const std::string& bytes);
    // Application data for the client, as records (handed over by takeToClient).
    void toClient(const std::string& data);
    // The bytes for the client that were not taken yet.
    std::string takeToClient();
    bool handshakeDone() const { return handshakeDone_; }
    // The handshake failed (the client refused it, or it was not TLS).
    bool failed() const { return failed_; }

  private:
    ssize_t pull(void* data, size_t length);
    ssize_t push(const void* data, size_t length);
    static ssize_t Pull(gnutls_transport_ptr_t self, void* data, size_t length);
    static ssize_t Push(gnutls_transport_ptr_t self, const void* data, size_t length);

    gnutls_session_t session_ = nullptr;
    std::string received_;
    std::string outgoing_;
    bool handshakeDone_ = false;
    bool failed_ = false;
};

}  // namespace mireval::test
