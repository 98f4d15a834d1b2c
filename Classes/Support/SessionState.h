#pragma once

#include <QString>

// What the session is at the moment: its connection, the own number and the server's domain.
class SessionState {
  public:
    // The connection's state (network::Status).
    virtual int networkStatus() const = 0;
    // The own number, and the XMPP domain the server reported (known once logged in).
    virtual QString selfPhoneNumber() const = 0;
    virtual QString serverName() const = 0;

  protected:
    ~SessionState() = default;
};
