#pragma once

#include <QString>
#include <QVariantMap>

#include <functional>
#include <memory>

#include "Classes/App/RosterWindow.h"
#include "platform/uikit/AlertViewDelegate.h"

class ContactsTable;
class MirevalAppDelegate;

// The hub as the roster notices change it: its loading panel, alerts and banner, the tab bar,
// the conversation list and the profiles. The friends tab is reached through the functions of
// `screens`, which it fills in; until then those follow-ups do nothing.
class HubRosterHost : public RosterWindow, public uikit::AlertViewDelegate {
  public:
    // Tag of the alert that offers an SMS invitation.
    static constexpr int InviteAlertTag = 31;

    struct Screens {
        // The friends tab (root of the third tab).
        std::function<void(const QString& phoneNumber)> updateFriendshipStatus;
        std::function<void(const QVariantMap& answer)> updateUserRegistStatus;
        std::function<void(const QString& phoneNumber)> sendSMSInviteFriends;
    };

    explicit HubRosterHost(MirevalAppDelegate& hub) : hub_(hub) {}

    Screens screens;
    // The number the last invitation alert offered.
    QString addNumber() const { return addNumber_; }

    void friendRequestArrived(const QString& jid) override;
    void ownProfileArrived(const QString& nickname) override;
    void profileMissing() override;
    void showHUD(const QString& label) override;
    bool hudShown() const override;
    void changeHUD(const HudChange& change) override;
    void hideHUD() override;
    void showAlert(const QString& title, const QString& message) override;
    void showInviteAlert(const QString& number) override;
    void conversationChanged(const std::shared_ptr<const ContactsTable>& contact) override;
    void conversationRemoved(const std::shared_ptr<const ContactsTable>& contact) override;
    void closeChat(const QString& jid) override;
    void updateFriendshipStatus(const QString& phoneNumber) override;
    void updateUserRegistStatus(const QVariantMap& answer) override;
    void enterTheChatView(const QString& phoneNumber) override;
    void showFriendInfo(const QString& jid) override;

    void alertViewClickedButtonAtIndex(uikit::AlertView* alert, int index) override;

  private:
    MirevalAppDelegate& hub_;
    QString addNumber_;
};
