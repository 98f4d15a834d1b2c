#pragma once

#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <memory>

#include "Classes/Store/ContactsTable.h"
#include "Classes/Store/RosterWriterHost.h"

namespace mireval::test {

// The hub as the writer sees it: state the test sets, and every call written down in order.
class RecordingRosterHost : public RosterWriterHost {
  public:
    RecordingRosterHost(QString self, QString server)
        : self_(std::move(self)), server_(std::move(server)) {}
    int currNetworkStatus() const override { return networkStatus; }
    QString selfPhoneNumber() const override { return self_; }
    QString serverName() const override { return server_; }
    QSet<QString>& inputFullPhoneNumberUser() override { return typed; }
    void loginAgain() override { calls << "loginAgain"; }
    void updateBadgeNumber() override { calls << "badge"; }
    void friendRequestArrived(const QString& from) override { calls << "request " + from; }
    void ownProfileArrived(const QString& nickname) override { calls << "own " + nickname; }
    void profileMissing() override { calls << "profileMissing"; }
    void showHUD(const QString& label) override {
        hud = true;
        calls << "hud " + label;
    }
    bool hudShown() const override { return hud; }
    void changeHUD(const HudChange& change) override {
        calls << QString("hud %1|%2|%3|%4")
                     .arg(change.label, change.detail)
                     .arg(change.checkmark)
                     .arg(change.hideAfter);
    }
    void hideHUD() override {
        hud = false;
        calls << "hideHUD";
    }
    void showAlert(const QString& title, const QString& message) override {
        calls << "alert " + title + "|" + message;
    }
    void showInviteAlert(const QString& number) override { calls << "invite " + number; }
    void conversationChanged(const std::shared_ptr<ContactsTable>& contact) override {
        calls << "conversation " + contact->UserJid();
    }
    void conversationRemoved(const std::shared_ptr<ContactsTable>& contact) override {
        calls << "conversationRemoved " + contact->UserJid();
    }
    void closeChat(const QString& with) override { calls << "closeChat " + with; }
    void updateFriendshipStatus(const QString& number) override { calls << "friendship " + number; }
    void updateUserRegistStatus(const QVariantMap& answer) override {
        calls << "registStatus " + answer.value("UserName").toString();
    }
    void enterTheChatView(const QString& number) override { calls << "chat " + number; }
    void showFriendInfo(const QString& with) override { calls << "friendInfo " + with; }

    int networkStatus = 3;
    bool hud = false;
    QSet<QString> typed;
    QStringList calls;

  private:
    QString self_;
    QString server_;
};

}  // namespace mireval::test
