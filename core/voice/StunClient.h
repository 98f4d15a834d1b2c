#pragma once

#include <ctime>
#include <string>
#include <vector>

#include "core/IHostHandler.h"
#include "core/voice/StunMessage.h"
#include "core/voice/UdpSocket.h"

// The STUN step of a call over the shared socket: asks the resolved servers in turn for the
// own public address, one step per tick. Each request carries a fresh random transaction id,
// and only a datagram from the server asked that carries the outstanding request's id counts
// as its reply. Each server gets a window of 7 s from the first request to it, in which
// requests are sent again after a reply that cannot be used; when every server's window has
// passed without an address the step has failed.
class StunClient {
  public:
    enum State { Idle = 0, Started = 1, Waiting = 2, GotAddress = 3, AllTried = 4 };
    // Poll's results.
    static constexpr int kIdle = 0;
    static constexpr int kGotAddress = 3;
    static constexpr int kAllTried = 4;
    static constexpr int kRequestSent = 5;
    static constexpr int kNoServers = 6;
    static constexpr int kSendFailed = 7;
    static constexpr int kReceiveError = 9;
    static constexpr int kNothingYet = 10;
    static constexpr int kUnusableReply = 11;
    static constexpr time_t kServerWindowSeconds = 7;
    static constexpr int kReceiveSize = 1024;

    explicit StunClient(UdpSocket& socket) : m_socket(socket) {}

    // The resolved servers (dotted IPv4 hosts); the server index stays where it was.
    void SetServers(const std::vector<StunHost>& servers) { m_servers = servers; }
    const std::vector<StunHost>& Servers() const { return m_servers; }

    // A call starts: no request outstanding, no mapped address; the server that answered last
    // is asked first.
    void Start();
    // The call no longer needs the address: nothing more is sent or awaited until Start.
    void Stop();
    // One step; see the result constants.
    int Poll(time_t now);

    State state() const { return m_state; }
    size_t ServerIndex() const { return m_serverIndex; }
    const std::string& MappedAddress() const { return m_mappedAddress; }
    int MappedPort() const { return m_mappedPort; }
    // Why the last unusable reply was refused.
    StunReplyCheck LastRefusal() const { return m_lastRefusal; }

  private:
    int SendRequest(time_t now);
    int ReceiveReply();
    // Whether a datagram carries the outstanding request's transaction id.
    bool CarriesTransactionId(const char* datagram, int length) const;
    // The current server's window is over: the next one, or every server was tried.
    bool NextServer();

    UdpSocket& m_socket;
    std::vector<StunHost> m_servers;
    State m_state = Idle;
    size_t m_serverIndex = 0;
    time_t m_windowStart = 0;  // first request to the current server; 0 = none yet
    bool m_outstanding = false;
    std::string m_transactionId;  // of the request last sent
    std::string m_mappedAddress;
    int m_mappedPort = 0;
    StunReplyCheck m_lastRefusal = StunReplyCheck::Usable;
};
