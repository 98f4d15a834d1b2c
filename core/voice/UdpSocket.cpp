/*
 * Wraps one IPv4 UDP socket whose descriptor lives in an atomic. Open, SetLocalPort and Close
 * change the descriptor under m_openMutex, while SendTo, Receive and BoundPort only load it. Open
 * runs lazily from every SendTo, so the first send binds the port. When that port is in use it
 * falls back to a system-chosen one, then reports both ports after the lock is released.
 * UdpEndpoint keeps host order, converting only at socket calls.
 */
#include "core/voice/UdpSocket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace {

sockaddr_in SocketAddress(const UdpEndpoint& endpoint) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(endpoint.address);
    address.sin_port = htons(endpoint.port);
    return address;
}

}  // namespace

bool UdpEndpoint::FromDotted(const std::string& host, int port, UdpEndpoint& endpoint) {
    in_addr address{};
    // Port 0 is refused here too; inet_pton with AF_INET takes only a four-part dotted address,
    // never a host name.
    if (port < 1 || port > UINT16_MAX || inet_pton(AF_INET, host.c_str(), &address) != 1) {
        return false;
    }
    endpoint.address = ntohl(address.s_addr);
    endpoint.port = static_cast<uint16_t>(port);
    return true;
}

std::string UdpEndpoint::Dotted() const {
    const in_addr network{htonl(address)};
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &network, text, sizeof text);
    return text;
}

UdpSocket::UdpSocket(int localPort) : m_localPort(localPort) {}

UdpSocket::~UdpSocket() {
    Close();
}

void UdpSocket::SetLocalPort(int port) {
    std::lock_guard<std::mutex> lock(m_openMutex);
    if (port == m_localPort) {
        return;
    }
    m_localPort = port;
    // Swapping -1 in means the next Open finds no socket and binds the new port.
    const int open = m_descriptor.exchange(-1);
    if (open >= 0) {
        close(open);
    }
}

int UdpSocket::LocalPort() const {
    std::lock_guard<std::mutex> lock(m_openMutex);
    return m_localPort;
}

int UdpSocket::BoundPort() const {
    // getsockname turns a bind to port 0 into the port the system actually picked.
    const int descriptor = m_descriptor.load();
    sockaddr_in bound{};
    socklen_t length = sizeof bound;
    if (descriptor < 0 ||
        getsockname(descriptor, reinterpret_cast<sockaddr*>(&bound), &length) != 0) {
        return 0;
    }
    return ntohs(bound.sin_port);
}

int UdpSocket::OpenBound(int port) {
    // Port 0 is allowed here and lets the system choose.
    if (port < 0 || port > UINT16_MAX) {
        return -1;
    }
    const int descriptor = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (descriptor < 0) {
        return -1;
    }
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_ANY);
    local.sin_port = htons(static_cast<uint16_t>(port));
    if (bind(descriptor, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
        // errno is saved across close so Open can still test the bind failure for EADDRINUSE.
        const int why = errno;
        close(descriptor);
        errno = why;
        return -1;
    }
    return descriptor;
}

bool UdpSocket::Open() {
    // This check runs without the lock; the second check under it keeps two threads opening at
    // once from binding two sockets.
    if (m_descriptor.load() >= 0) {
        return true;
    }
    int wanted = 0;
    {
        std::lock_guard<std::mutex> lock(m_openMutex);
        if (m_descriptor.load() >= 0) {
            return true;
        }
        int descriptor = OpenBound(m_localPort);
        if (descriptor < 0 && m_localPort != 0 && errno == EADDRINUSE) {
            // Another program on this machine holds the port: calls go through a free one.
            descriptor = OpenBound(0);
            // wanted is non-zero only when the fallback socket opened, so the notice fires only
            // when a different port was really taken.
            wanted = descriptor >= 0 ? m_localPort : 0;
        }
        m_descriptor.store(descriptor);
    }
    // The notice runs outside the lock, so a notice that calls SetLocalPort or LocalPort does not
    // block on the non-recursive m_openMutex.
    if (wanted != 0 && m_portTaken) {
        m_portTaken(wanted, BoundPort());
    }
    return m_descriptor.load() >= 0;
}

int UdpSocket::SendTo(const char* data, int length, const UdpEndpoint& to) {
    if (!Open()) {
        return -1;
    }
    const sockaddr_in address = SocketAddress(to);
    return static_cast<int>(sendto(m_descriptor.load(), data, static_cast<size_t>(length), 0,
                                   reinterpret_cast<const sockaddr*>(&address), sizeof address));
}

int UdpSocket::SendToHost(const char* data, int length, const std::string& host, int port) {
    UdpEndpoint to;
    if (!UdpEndpoint::FromDotted(host, port, to)) {
        return -1;
    }
    return SendTo(data, length, to);
}

int UdpSocket::Receive(char* buffer, int size, int timeoutMicroseconds, UdpEndpoint* from) {
    const int descriptor = m_descriptor.load();
    if (descriptor < 0 || buffer == nullptr || size <= 0) {
        return -1;
    }
    pollfd waiting{descriptor, POLLIN, 0};
    // Example: 1 µs gives 0 s and 1000 ns; 1500000 µs gives 1 s and 500000000 ns.
    const timespec timeout{timeoutMicroseconds / 1000000, (timeoutMicroseconds % 1000000) * 1000};
    const int ready = ppoll(&waiting, 1, &timeout, nullptr);
    if (ready == 0) {
        return 0;
    }
    if (ready < 0) {
        // An interrupted wait counts as no datagram rather than an error.
        return errno == EINTR ? 0 : -1;
    }
    sockaddr_in sender{};
    socklen_t senderLength = sizeof sender;
    // ppoll has already reported data, so the read does not block; if the datagram is gone by
    // then, EAGAIN becomes 0 below.
    const ssize_t got = recvfrom(descriptor, buffer, static_cast<size_t>(size), MSG_DONTWAIT,
                                 reinterpret_cast<sockaddr*>(&sender), &senderLength);
    if (got < 0) {
        return errno == EAGAIN || errno == EWOULDBLOCK ? 0 : -1;
    }
    if (from != nullptr) {
        from->address = ntohl(sender.sin_addr.s_addr);
        from->port = ntohs(sender.sin_port);
    }
    return static_cast<int>(got);
}

void UdpSocket::Close() {
    std::lock_guard<std::mutex> lock(m_openMutex);
    // Swapping -1 in before close means no later load returns the descriptor being closed.
    const int open = m_descriptor.exchange(-1);
    if (open >= 0) {
        close(open);
    }
}
