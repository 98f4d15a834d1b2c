/*
 * Runs a GnuTLS server session over in-memory buffers. The push and pull callbacks get this object
 * back from the transport pointer and send the library's reads to received_ and its writes to
 * outgoing_. fromClient() appends the client's bytes, steps the nonblocking handshake and, once
 * that is done, drains the decrypted records. toClient() encrypts into outgoing_, which the owner
 * must collect with takeToClient().
 */
#include "tests/support/FakeTlsServer.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace mireval::test {

FakeTlsServer::FakeTlsServer(gnutls_certificate_credentials_t credentials) {
    gnutls_init(&session_, GNUTLS_SERVER | GNUTLS_NONBLOCK);
    gnutls_priority_set_direct(session_, "NORMAL", nullptr);
    gnutls_credentials_set(session_, GNUTLS_CRD_CERTIFICATE, credentials);
    gnutls_transport_set_ptr(session_, this);
    gnutls_transport_set_push_function(session_, &FakeTlsServer::Push);
    gnutls_transport_set_pull_function(session_, &FakeTlsServer::Pull);
}

FakeTlsServer::~FakeTlsServer() {
    gnutls_deinit(session_);
}

std::string FakeTlsServer::fromClient(const std::string& bytes) {
    received_ += bytes;
    // The handshake is retried on each call until it succeeds or fails fatally; a non-fatal result
    // means pull ran out of bytes and more must come.
    if (!handshakeDone_ && !failed_) {
        const int result = gnutls_handshake(session_);
        if (result == GNUTLS_E_SUCCESS) {
            handshakeDone_ = true;
        } else if (gnutls_error_is_fatal(result) != 0) {
            failed_ = true;
        }
    }
    std::string plain;
    char buffer[16384];
    // Reads until pull runs dry (negative) or the stream ends (0). The call that finishes the
    // handshake also returns any application data already received.
    while (handshakeDone_) {
        const ssize_t read = gnutls_record_recv(session_, buffer, sizeof buffer);
        if (read <= 0) {
            break;
        }
        plain.append(buffer, static_cast<size_t>(read));
    }
    return plain;
}

void FakeTlsServer::toClient(const std::string& data) {
    size_t sent = 0;
    // gnutls_record_send may take part of the data, so the loop resends the rest until all is sent
    // or an error stops it.
    while (handshakeDone_ && sent < data.size()) {
        const ssize_t result = gnutls_record_send(session_, data.data() + sent, data.size() - sent);
        if (result <= 0) {
            break;
        }
        sent += static_cast<size_t>(result);
    }
}

std::string FakeTlsServer::takeToClient() {
    std::string taken;
    taken.swap(outgoing_);
    return taken;
}

ssize_t FakeTlsServer::pull(void* data, size_t length) {
    if (received_.empty()) {
        // EAGAIN tells GnuTLS that no data has arrived yet, not that an error happened, which
        // keeps an unfinished handshake non-fatal.
        gnutls_transport_set_errno(session_, EAGAIN);
        return -1;
    }
    const size_t copied = std::min(length, received_.size());
    std::memcpy(data, received_.data(), copied);
    received_.erase(0, copied);
    return static_cast<ssize_t>(copied);
}

ssize_t FakeTlsServer::push(const void* data, size_t length) {
    outgoing_.append(static_cast<const char*>(data), length);
    // Every write is accepted in full.
    return static_cast<ssize_t>(length);
}

ssize_t FakeTlsServer::Pull(gnutls_transport_ptr_t self, void* data, size_t length) {
    return static_cast<FakeTlsServer*>(self)->pull(data, length);
}

ssize_t FakeTlsServer::Push(gnutls_transport_ptr_t self, const void* data, size_t length) {
    return static_cast<FakeTlsServer*>(self)->push(data, length);
}

}  // namespace mireval::test
