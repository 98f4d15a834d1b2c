#pragma once

#include <QString>

#include <utility>

#include "Classes/Support/NetworkStatus.h"
#include "Classes/Support/SessionState.h"

namespace mireval::test {

// A session logged in as `self` on `server`, online unless the test says otherwise.
class FixedSessionState : public SessionState {
  public:
    FixedSessionState(QString self, QString server)
        : self_(std::move(self)), server_(std::move(server)) {}
    int networkStatus() const override { return status; }
    QString selfPhoneNumber() const override { return self_; }
    QString serverName() const override { return server_; }

    int status = network::Online;

  private:
    QString self_;
    QString server_;
};

}  // namespace mireval::test
