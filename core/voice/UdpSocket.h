#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

// The local UDP port of calls unless the application sets another.
constexpr int kDefaultCallPort = 13570;

// An IPv4 address and a port, both in host order.
struct UdpEndpoint {
    uint32_t address = 0;
    uint16_t port = 0;

    // The endpoint of a dotted IPv4 host (no name look-up); false for anything else or a port
    // outside 1..65535.
    static bool FromDotted(const std::string& host, int port, UdpEndpoint& endpoint);
    std::string Dotted() const;
    bool operator==(const UdpEndpoint& other) const = default;
};

// The one UDP socket of calls, shared by the STUN step and the RTP session: it opens at the
// first send on the local port of calls (any local address) and stays open. When another
// program holds that port, it opens on a free one instead. Sends may come from the encoder
// thread while the tick receives.
class UdpSocket {
  public:
    // Told the port that was wanted and the one taken instead, on the thread that opened.
    using PortTakenNotice = std::function<void(int wanted, int taken)>;

    explicit UdpSocket(int localPort = kDefaultCallPort);
    ~UdpSocket();
    UdpSocket(const UdpSocket&) = delete;
    UdpSocket& operator=(const UdpSocket&) = delete;

    // The local port the socket opens on (0: one the system picks). Set it between calls: an
    // open socket is closed and the next send opens the new port.
    void SetLocalPort(int port);
    int LocalPort() const;
    // The port the open socket is really bound to; 0 while closed.
    int BoundPort() const;
    // Set before the socket first opens.
    void SetPortTakenNotice(PortTakenNotice notice) { m_portTaken = std::move(notice); }

    // A UDP socket bound to any local address and port; -1 on failure, errno telling why.
    static int OpenBound(int port);

    // Opens the socket now unless it is open; false when that fails.
    bool Open();
    // Sends one datagram, opening the socket first when needed; -1 when it cannot be opened,
    // else the result of sendto.
    int SendTo(const char* data, int length, const UdpEndpoint& to);
    // The same to a dotted IPv4 host; -1 for a host that is not one.
    int SendToHost(const char* data, int length, const std::string& host, int port);
    // Waits up to timeoutMicroseconds for one datagram: -1 without a socket or when the wait or
    // the read fails, 0 when none came, else its length, its sender in from.
    int Receive(char* buffer, int size, int timeoutMicroseconds, UdpEndpoint* from);

    void Close();

  private:
    mutable std::mutex m_openMutex;  // opening and closing; sends and receives run without it
    std::atomic<int> m_descriptor{-1};
    int m_localPort;
    PortTakenNotice m_portTaken;
};
