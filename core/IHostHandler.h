#pragma once

#include <string>
#include <vector>

// One STUN server: a host name (or dotted IPv4 address once resolved) and its UDP port.
struct StunHost {
    std::string host;
    int port = 0;
};

// The STUN host lists, read and filled by the STUN resolver thread.
class IHostHandler {
  public:
    // A copy of the configured STUN host list.
    virtual std::vector<StunHost> GetHosts() = 0;
    // Stores a copy of the resolved list (dotted IPv4 hosts).
    virtual void SetResolvedHosts(const std::vector<StunHost>& hosts) = 0;
    virtual ~IHostHandler() = default;
};
