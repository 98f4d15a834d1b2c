/*
 * Stands in for the roster window. Each override appends one line to calls, as "<kind>
 * <argument>", so a test can compare the exact sequence of window calls. The HUD also keeps a
 * shown flag that the window reports back.
 */
#pragma once

#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <memory>

#include "Classes/App/RosterWindow.h"
#include "Classes/Store/ContactsTable.h"

namespace mireval::test {

// The window as the roster notices change it: every call written down in order.
class RecordingRosterHost final : public RosterWindow {
  public:
    void friendRequestArrived(const QString& from) override { calls << "request " + from; }
    void ownProfileArrived(const QString& nickname) override { calls << "own " + nickname; }
    void profileMissing() override { calls << "profileMissing"; }
    // hud follows showHUD and hideHUD, so hudShown answers as a window would for code that checks
    // before changing or hiding the HUD. changeHUD leaves the flag alone.
    void showHUD(const QString& label) override {
        hud = true;
        calls << "hud " + label;
    }
    bool hudShown() const override { return hud; }
    void changeHUD(const HudChange& change) override {
        // arg with two strings fills %1 and %2 at once. The next two arg calls fill %3 and %4 in
        // turn, giving "hud <label>|<detail>|<checkmark>|<hideAfter>".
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
    void conversationChanged(const std::shared_ptr<const ContactsTable>& contact) override {
        // contact must be non-null; only its user JID is recorded.
        calls << "conversation " + contact->UserJid();
    }
    void conversationRemoved(const std::shared_ptr<const ContactsTable>& contact) override {
        calls << "conversationRemoved " + contact->UserJid();
    }
    void closeChat(const QString& with) override { calls << "closeChat " + with; }
    void updateFriendshipStatus(const QString& number) override { calls << "friendship " + number; }
    void updateUserRegistStatus(const QVariantMap& answer) override {
        // Only the UserName entry is kept; a missing key records an empty name.
        calls << "registStatus " + answer.value("UserName").toString();
    }
    void enterTheChatView(const QString& number) override { calls << "chat " + number; }
    void showFriendInfo(const QString& with) override { calls << "friendInfo " + with; }

    bool hud = false;
    QStringList calls;
};

}  // namespace mireval::test
