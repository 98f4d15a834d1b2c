/*
 * Keeps a UDP side channel going while the XMPP session is down. Each Tick resolves the server
 * host without blocking, opens one socket and sends a heartbeat. For the next 20 seconds it reads
 * answers instead of sending. Host-name look-ups run on detached threads, later ticks collect them
 * through a shared Resolution, and each successful result is cached by host. The socket and
 * resolved address stay across ticks until the object is destroyed.
 */
#include "core/UdpHeartbeat.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <mutex>
#include <thread>

#include "core/ConnectionError.h"
#include "core/ResolveHostIPv4.h"

namespace {

constexpr int kDefaultPort = 33558;
constexpr unsigned char kHeartbeat = 11;
constexpr unsigned char kRefused = 12;
constexpr time_t kAnswerWindow = 20;
constexpr size_t kMaxUser = 100;
constexpr size_t kAnswerSize = 1024;
// Datagrams read in one tick at most: a flood cannot hold the tick.
constexpr int kAnswersPerTick = 64;

}  // namespace

// A host-name look-up on a thread of its own; the tick collects the answer.
struct UdpHeartbeat::Resolution {
    // Guards done and address, which the look-up thread writes while a tick reads them.
    std::mutex mutex;
    bool done = false;
    std::string host;
    std::string address;
};

// The address stays zero until ResolveServer fills it, and SetServerPort can replace the port.
UdpHeartbeat::UdpHeartbeat() {
    m_address.sin_family = AF_INET;
    m_address.sin_port = htons(kDefaultPort);
}

UdpHeartbeat::~UdpHeartbeat() {
    if (m_socket >= 0) {
        close(m_socket);
    }
}

void UdpHeartbeat::SetServerPort(int port) {
    m_address.sin_port = htons(static_cast<uint16_t>(port));
}

int UdpHeartbeat::ServerPort() const {
    return ntohs(m_address.sin_port);
}

int UdpHeartbeat::Tick(bool sessionDown, const std::string& user, const std::string& serverDomain,
                       time_t now) {
    if (m_enabled == 0 || m_handler == nullptr || !sessionDown) {
        return 0;
    }
    // kMaxUser keeps the length within the single byte the datagram gives it. The tick returns 0
    // while a look-up is pending or has failed.
    if (user.empty() || user.size() > kMaxUser || !ResolveServer(serverDomain) || !OpenSocket()) {
        return 0;
    }
    // An m_lastSent of 0 means nothing was sent yet. After a send at t=100, ticks at 101..119 only
    // read answers, and the tick at 120 sends again.
    if (m_lastSent != 0 && now - m_lastSent < kAnswerWindow) {
        return ReadRefusal() ? ConnectionSideChannelRefused : 0;
    }
    std::string datagram;
    datagram += static_cast<char>(kHeartbeat);
    datagram += static_cast<char>(user.size());
    datagram += user;
    sendto(m_socket, datagram.data(), datagram.size(), 0,
           reinterpret_cast<const sockaddr*>(&m_address), sizeof m_address);
    m_lastSent = now;
    return 0;
}

bool UdpHeartbeat::AnswerWaiting() const {
    if (m_socket < 0) {
        return false;
    }
    pollfd waiting{m_socket, POLLIN, 0};
    return poll(&waiting, 1, 0) == 1 && (waiting.revents & POLLIN) != 0;
}

bool UdpHeartbeat::ReadRefusal() {
    bool refused = false;
    for (int read = 0; read < kAnswersPerTick; ++read) {
        unsigned char answer[kAnswerSize];
        sockaddr_in from{};
        socklen_t length = sizeof from;
        // MSG_DONTWAIT makes recvfrom fail instead of block once the socket is drained, which ends
        // the loop.
        const ssize_t got = recvfrom(m_socket, answer, sizeof answer, MSG_DONTWAIT,
                                     reinterpret_cast<sockaddr*>(&from), &length);
        if (got < 0) {
            break;
        }
        const bool fromServer = length == sizeof from && from.sin_family == AF_INET &&
                                from.sin_addr.s_addr == m_address.sin_addr.s_addr &&
                                from.sin_port == m_address.sin_port;
        // Reading goes on after a refusal so the rest of the queue is drained in the same tick.
        refused = refused || (fromServer && got > 0 && answer[0] == kRefused);
    }
    return refused;
}

bool UdpHeartbeat::ResolveServer(const std::string& serverDomain) {
    if (serverDomain.empty()) {
        return false;
    }
    if (serverDomain != m_serverHost) {
        m_serverHost = serverDomain;
        m_hostResolved = false;
        // A changed host drops the pending look-up, but its thread holds its own Resolution, so
        // nothing is freed under it.
        m_resolution.reset();
    }
    if (m_hostResolved) {
        return true;
    }
    std::string address;
    if (inet_pton(AF_INET, serverDomain.c_str(), &m_address.sin_addr) == 1) {
        address = serverDomain;
    } else if (auto cached = m_hostCache.find(serverDomain); cached != m_hostCache.end()) {
        address = cached->second;
    } else if (!m_resolution) {
        m_resolution = std::make_shared<Resolution>();
        m_resolution->host = serverDomain;
        // The lambda copies the shared pointer, so the Resolution outlives a reset here or the
        // destruction of this object.
        std::thread([resolution = m_resolution] {
            std::string found = ResolveHostIPv4(resolution->host);
            std::lock_guard<std::mutex> lock(resolution->mutex);
            resolution->address = found;
            resolution->done = true;
        }).detach();
        return false;
    } else {
        {
            std::lock_guard<std::mutex> lock(m_resolution->mutex);
            if (!m_resolution->done) {
                return false;
            }
            address = m_resolution->address;
        }
        m_resolution.reset();  // outside the lock: this may free the mutex
        if (address.empty()) {
            return false;  // tried again on the next tick
        }
        // Only successful look-ups are cached, so switching back to this host later resolves at
        // once.
        m_hostCache[serverDomain] = address;
    }
    m_hostResolved = inet_pton(AF_INET, address.c_str(), &m_address.sin_addr) == 1;
    return m_hostResolved;
}

bool UdpHeartbeat::OpenSocket() {
    if (m_socket < 0) {
        m_socket = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    }
    return m_socket >= 0;
}
