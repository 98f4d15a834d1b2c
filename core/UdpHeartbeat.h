#pragma once

#include <netinet/in.h>

#include <ctime>
#include <map>
#include <memory>
#include <string>

class IConnectionHandler;

// The UDP side channel to the server: while the XMPP session is down it tells the server the
// user is still there. Off unless enabled.
class UdpHeartbeat {
  public:
    UdpHeartbeat();
    ~UdpHeartbeat();
    UdpHeartbeat(const UdpHeartbeat&) = delete;
    UdpHeartbeat& operator=(const UdpHeartbeat&) = delete;

    void SetEnabled(unsigned char enabled) { m_enabled = enabled; }
    bool IsEnabled() const { return m_enabled != 0; }
    void SetConnectionHandler(IConnectionHandler* handler) { m_handler = handler; }
    // The server's side-channel port (from the login answer).
    void SetServerPort(int port);
    int ServerPort() const;

    // Side-channel step, run first by IXmppClient::KeepAlive. Works only when enabled, with a
    // connection handler, while the XMPP session is down: sends [11][length][user] to the
    // server, or, within 20 s of a send, reads the answers. Returns ConnectionSideChannelRefused
    // when the server (its address and port) answered with the byte 12 (refused), else 0;
    // datagrams from anywhere else are read and dropped.
    int Tick(bool sessionDown, const std::string& user, const std::string& serverDomain,
             time_t now);
    // Whether a datagram waits to be read by the next tick.
    bool AnswerWaiting() const;

  private:
    struct Resolution;
    // The server's IPv4 address in m_address; false while a host name is still resolving.
    bool ResolveServer(const std::string& serverDomain);
    bool OpenSocket();
    // Reads every waiting datagram; true when one of them is the server's refusal.
    bool ReadRefusal();

    int m_socket = -1;
    sockaddr_in m_address{};
    unsigned char m_enabled = 0;
    time_t m_lastSent = 0;
    std::string m_serverHost;
    std::map<std::string, std::string> m_hostCache;
    bool m_hostResolved = false;
    std::shared_ptr<Resolution> m_resolution;
    IConnectionHandler* m_handler = nullptr;
};
