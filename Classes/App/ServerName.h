#pragma once

#include <QString>

class IXmppClient;

// The name of the server that the client's session is on.
class ServerName {
  public:
    // The session's server name, whatever its length; empty when the client has none (not
    // connected, or a name longer than any the protocol allows).
    static QString of(IXmppClient& client);
};
