/*
 * Speaks XMPP to a server by hand over one TCP socket, first in plain text and then through a
 * GnuTLS client session after STARTTLS, so tests can send exact bytes and inspect the replies.
 * Send and ReadSome use GnuTLS or the plain socket calls depending on whether tls_ is set. Every
 * read is appended to received_, which ReadUntil searches and ClosedWithin drains. StartTls must
 * run before any encrypted exchange, and LogInWithCode chains it with a login stream.
 */
#include "tests/support/RawStream.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

#include "tests/support/LocalService.h"

namespace mireval::test {
namespace {

using Clock = std::chrono::steady_clock;

int MillisecondsLeft(Clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    // Clamping at 0 keeps poll from receiving a negative timeout, which would mean waiting
    // forever.
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

Clock::time_point After(double seconds) {
    // For example, 2.5 seconds becomes 2500 ms; fractions of a millisecond are dropped.
    return Clock::now() + std::chrono::milliseconds(static_cast<long>(seconds * 1000));
}

}  // namespace

RawStream::RawStream(const std::string& address, int port, int receiveBuffer) {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // SO_RCVBUF is set before connect because the TCP window is negotiated when the connection is
    // set up.
    if (fd_ >= 0 && receiveBuffer > 0) {
        setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    }
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    inet_pton(AF_INET, address.c_str(), &addr.sin_addr);
    // fd_ ends as -1 after any failure, whether of socket or of connect.
    if (fd_ >= 0 && connect(fd_, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
        close(fd_);
        fd_ = -1;
    }
}

RawStream::~RawStream() {
    // The session is freed before the credentials it refers to, and the socket is closed last.
    if (tls_ != nullptr) {
        gnutls_deinit(tls_);
    }
    if (credentials_ != nullptr) {
        gnutls_certificate_free_credentials(credentials_);
    }
    if (fd_ >= 0) {
        close(fd_);
    }
}

bool RawStream::Send(const std::string& bytes) {
    // The ten seconds cover the whole message, not each partial write.
    constexpr double kSeconds = 10;
    const auto deadline = After(kSeconds);
    size_t sent = 0;
    while (connected() && sent < bytes.size()) {
        pollfd ready{fd_, POLLOUT, 0};
        // Once the deadline has passed, poll gets 0 ms, returns 0, and the send fails.
        if (poll(&ready, 1, MillisecondsLeft(deadline)) <= 0) {
            return false;
        }
        const ssize_t n = tls_ != nullptr
                              ? gnutls_record_send(tls_, bytes.data() + sent, bytes.size() - sent)
                              : send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        // On a retry the same remaining bytes are offered again, because sent grows only by what
        // was actually written.
        const bool again = tls_ != nullptr ? n == GNUTLS_E_AGAIN || n == GNUTLS_E_INTERRUPTED
                                           : n < 0 && (errno == EINTR || errno == EAGAIN);
        if (n < 0 && !again) {
            return false;
        }
        sent += n > 0 ? static_cast<size_t>(n) : 0;
    }
    return connected() && sent == bytes.size();
}

bool RawStream::ReadSome(double seconds) {
    if (!connected() || closed_) {
        return false;
    }
    // GnuTLS may already hold decrypted bytes that the socket no longer shows, so poll is skipped
    // when any are pending.
    if (tls_ == nullptr || gnutls_record_check_pending(tls_) == 0) {
        pollfd ready{fd_, POLLIN, 0};
        if (poll(&ready, 1, static_cast<int>(seconds * 1000)) <= 0) {
            // A time-out is not a failure: it returns true with nothing appended. False means only
            // that the stream is closed or was never connected.
            return true;
        }
    }
    char buffer[65536];
    if (tls_ != nullptr) {
        const ssize_t n = gnutls_record_recv(tls_, buffer, sizeof buffer);
        if (n > 0) {
            received_.append(buffer, static_cast<size_t>(n));
            return true;
        }
        if (n == GNUTLS_E_AGAIN || n == GNUTLS_E_INTERRUPTED) {
            return true;
        }
        // Every other result, including 0 for an orderly close, marks the stream closed.
        closed_ = true;
        return false;
    }
    const ssize_t n = recv(fd_, buffer, sizeof buffer, 0);
    if (n > 0) {
        received_.append(buffer, static_cast<size_t>(n));
        return true;
    }
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) {
        return true;
    }
    // recv returning 0 means the peer closed the connection.
    closed_ = true;
    return false;
}

bool RawStream::ReadUntil(const std::string& wanted, double seconds) {
    const auto deadline = After(seconds);
    // received_ is never trimmed, so text that arrived before this call also satisfies the search.
    while (received_.find(wanted) == std::string::npos) {
        const int left = MillisecondsLeft(deadline);
        // For example, with 1500 ms left ReadSome waits up to 1.5 s. The final check counts text
        // that the last read may have added.
        if (left == 0 || !ReadSome(left / 1000.0)) {
            return received_.find(wanted) != std::string::npos;
        }
    }
    return true;
}

bool RawStream::ClosedWithin(double seconds) {
    const auto deadline = After(seconds);
    // The result is true only when closed_ gets set before the deadline; a stream that stays open,
    // or was never connected, gives false.
    while (ReadSome(MillisecondsLeft(deadline) / 1000.0)) {
        if (MillisecondsLeft(deadline) == 0) {
            return false;
        }
    }
    return closed_;
}

bool RawStream::StartTls(const std::string& domain, const std::string& certificate) {
    constexpr double kSeconds = 10;
    // STARTTLS runs in plain text: stream header, features, starttls request, then the server's
    // proceed.
    if (!Send("<?xml version='1.0'?><stream:stream to='" + domain +
              "' xmlns='jabber:client' xmlns:stream='http://etherx.jabber.org/streams' "
              "version='1.0'>") ||
        !ReadUntil("</stream:features>") ||
        !Send("<starttls xmlns='urn:ietf:params:xml:ns:xmpp-tls'/>") || !ReadUntil("<proceed")) {
        return false;
    }
    gnutls_certificate_allocate_credentials(&credentials_);
    gnutls_certificate_set_x509_trust_file(credentials_, certificate.c_str(), GNUTLS_X509_FMT_PEM);
    gnutls_init(&tls_, GNUTLS_CLIENT | GNUTLS_NONBLOCK);
    gnutls_set_default_priority(tls_);
    gnutls_credentials_set(tls_, GNUTLS_CRD_CERTIFICATE, credentials_);
    // The handshake checks the chain against the trust file and the certificate's name against
    // domain.
    gnutls_session_set_verify_cert(tls_, domain.c_str(), 0);
    gnutls_transport_set_int(tls_, fd_);
    // The socket becomes non-blocking only here, so the handshake loop gets GNUTLS_E_AGAIN instead
    // of blocking.
    fcntl(fd_, F_SETFL, fcntl(fd_, F_GETFL) | O_NONBLOCK);
    const auto deadline = After(kSeconds);
    for (;;) {
        const int result = gnutls_handshake(tls_);
        if (result == GNUTLS_E_SUCCESS) {
            return true;
        }
        // Non-fatal results mean the handshake must wait for the socket in the direction GnuTLS
        // last needed.
        if (gnutls_error_is_fatal(result) != 0 || !WaitForTls(MillisecondsLeft(deadline))) {
            return false;
        }
    }
}

bool RawStream::WaitForTls(int milliseconds) {
    // Direction 0 means GnuTLS stopped while reading, so the wait is for input; otherwise it is
    // for writability.
    pollfd ready{fd_, static_cast<short>(gnutls_record_get_direction(tls_) == 0 ? POLLIN : POLLOUT),
                 0};
    // With 0 ms left the result is false without polling, which ends the handshake at the
    // deadline.
    return milliseconds > 0 && poll(&ready, 1, milliseconds) > 0;
}

bool RawStream::LogInWithCode(const std::string& domain, const std::string& phone,
                              const std::string& code, const std::string& prolog) {
    // After TLS a new stream header is sent, with prolog placed between the XML declaration and
    // the stream. Success is " a='1'" appearing anywhere in received_, including text read before
    // TLS.
    return StartTls(domain, LocalService::certificateOf(domain)) &&
           Send("<?xml version='1.0'?>" + prolog + "<stream:stream to='" + domain +
                "' xmlns='jabber:client' xmlns:stream='http://etherx.jabber.org/streams' "
                "version='1.0' p='" +
                phone + "' c='0000' pd='" + code + "'>") &&
           ReadUntil(" a='1'");
}

}  // namespace mireval::test
