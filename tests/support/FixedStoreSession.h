#pragma once

#include <QSet>
#include <QString>

#include <functional>
#include <utility>

#include "Classes/Store/StoreSession.h"
#include "Classes/Support/NetworkStatus.h"

namespace mireval::test {

// A session logged in as `self` on `server` as the writers see it: no rooms joined locally, and
// system texts stored as they came unless `systemTexts` says otherwise.
class FixedStoreSession : public StoreSession {
  public:
    explicit FixedStoreSession(QString self = {}, QString server = {})
        : self_(std::move(self)), server_(std::move(server)) {}
    int networkStatus() const override { return network::Online; }
    QString selfPhoneNumber() const override { return self_; }
    QString serverName() const override { return server_; }
    bool storeInUse() const override { return inUse; }
    bool isLocalRoom(const QString& room) const override { return localRooms.contains(room); }
    QString systemText(const QString& text) override {
        return systemTexts ? systemTexts(text) : text;
    }

    bool inUse = true;
    QSet<QString> localRooms;
    std::function<QString(const QString&)> systemTexts;

  private:
    QString self_;
    QString server_;
};

}  // namespace mireval::test
