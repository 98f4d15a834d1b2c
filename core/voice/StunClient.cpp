/*
 * Runs the STUN lookup as a state machine that Poll advances once per tick. Start arms it; each
 * later Poll either sends a Binding Request or looks for one reply. A usable reply ends it in
 * GotAddress. m_windowStart marks the first request to the current server; once the window passes,
 * NextServer moves on, and after the last server the machine rests in AllTried.
 */
#include "core/voice/StunClient.h"

#include <string_view>

void StunClient::Start() {
    m_state = Started;
    m_windowStart = 0;
    m_outstanding = false;
    m_mappedAddress.clear();
    m_mappedPort = 0;
}

void StunClient::Stop() {
    m_state = Idle;
    m_windowStart = 0;
    m_outstanding = false;
}

int StunClient::Poll(time_t now) {
    // Only Started and Waiting do any work; the other states wait for Start.
    if (m_state == Idle || m_state == GotAddress || m_state == AllTried) {
        return kIdle;
    }
    // This also covers an empty list, or a list that SetServers shortened below the kept index.
    if (m_serverIndex >= m_servers.size()) {
        return kNoServers;
    }
    if (m_state == Started) {
        m_state = Waiting;
    }
    // Example: first request at now = 100; at 107 the window still holds (7 is not more than 7),
    // and at 108 the next server is taken and this same step sends to it.
    if (m_windowStart != 0 && now - m_windowStart > kServerWindowSeconds && !NextServer()) {
        return kAllTried;
    }
    // At most one request is outstanding; while it is, no new one goes out.
    return m_outstanding ? ReceiveReply() : SendRequest(now);
}

bool StunClient::NextServer() {
    m_windowStart = 0;
    m_outstanding = false;
    if (++m_serverIndex < m_servers.size()) {
        return true;
    }
    m_serverIndex = 0;
    m_state = AllTried;
    return false;
}

int StunClient::SendRequest(time_t now) {
    if (m_windowStart == 0) {
        m_windowStart = now;
    }
    const StunHost& server = m_servers[m_serverIndex];
    m_transactionId = NewStunTransactionId();
    const std::string request = BuildStunBindingRequest(m_transactionId);
    if (m_socket.SendToHost(request.data(), static_cast<int>(request.size()), server.host,
                            server.port) < 0) {
        return kSendFailed;
    }
    m_outstanding = true;
    return kRequestSent;
}

bool StunClient::CarriesTransactionId(const char* datagram, int length) const {
    return static_cast<size_t>(length) >= kStunHeaderSize &&
           std::string_view(datagram + kStunTransactionIdOffset, kStunTransactionIdSize) ==
               m_transactionId;
}

int StunClient::ReceiveReply() {
    char datagram[kReceiveSize];
    UdpEndpoint sender;
    const int got = m_socket.Receive(datagram, sizeof datagram, 1, &sender);
    if (got == 0) {
        return kNothingYet;
    }
    if (got < 0) {
        // A failed read clears the flag, so the next step sends a fresh request with a new id.
        m_outstanding = false;
        return kReceiveError;
    }
    const StunHost& server = m_servers[m_serverIndex];
    UdpEndpoint asked;
    if (!UdpEndpoint::FromDotted(server.host, server.port, asked) || !(sender == asked) ||
        !CarriesTransactionId(datagram, got)) {
        return kNothingYet;  // no answer to our request: dropped, the request is still outstanding
    }
    StunReply reply;
    m_lastRefusal = ParseStunReply(datagram, static_cast<size_t>(got), reply);
    // Any reply to the request, usable or not, clears the flag, so an unusable one is followed by
    // a new request while the window lasts.
    m_outstanding = false;
    if (m_lastRefusal != StunReplyCheck::Usable) {
        return kUnusableReply;
    }
    m_mappedAddress = reply.mapped.Dotted();
    m_mappedPort = reply.mapped.port;
    m_windowStart = 0;
    m_state = GotAddress;
    return kGotAddress;
}
