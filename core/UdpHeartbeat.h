#pragma once

#include <netinet/in.h>

#include <ctime>
#include <map>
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

    // Side-channel step, run first by IXmppClient::KeepAlive.
    int Tick();

  private:
    int m_socket = -1;
    sockaddr_in m_address{};
    unsigned char m_enabled = 0;
    [[maybe_unused]] time_t m_lastSent = 0;
    std::string m_serverHost;
    std::map<std::string, std::string> m_hostCache;
    [[maybe_unused]] bool m_hostResolved = false;
    IConnectionHandler* m_handler = nullptr;
};
