#pragma once

#include <QString>
#include <QVariantMap>

#include <memory>

class ContactsTable;

// What the roster notices change on screen: the loading panel, alerts, the conversation list,
// the friends tab and the screens that follow a roster change or a number answer. The hub
// provides one; tests record the calls.
class RosterWindow {
  public:
    // A friend request from `jid` arrived: the arrival signal and the "NewFriendRquest" banner.
    virtual void friendRequestArrived(const QString& jid) = 0;
    // The own profile arrived with `nickname` (may be empty): the own name on the conversation
    // list, and the profile editor once after a registration without a nickname.
    virtual void ownProfileArrived(const QString& nickname) = 0;
    // A profile could not be fetched: the hub no longer waits for the own nickname.
    virtual void profileMissing() = 0;

    // The loading panel: shown with `label` (built when missing), changed only while it is up.
    virtual void showHUD(const QString& label) = 0;
    virtual bool hudShown() const = 0;
    // Sets the panel's label (and detail text, a check mark) while it is up, then hides it after
    // `seconds` (at once for 0).
    struct HudChange {
        QString label;
        QString detail;
        bool checkmark = false;
        double hideAfter = 0;
    };
    virtual void changeHUD(const HudChange& change) = 0;
    virtual void hideHUD() = 0;
    // Alerts: a plain one, and the offer to invite `number` by SMS.
    virtual void showAlert(const QString& title, const QString& message) = 0;
    virtual void showInviteAlert(const QString& number) = 0;

    // The conversation list shows `contact` (added or changed), or drops it.
    virtual void conversationChanged(const std::shared_ptr<const ContactsTable>& contact) = 0;
    virtual void conversationRemoved(const std::shared_ptr<const ContactsTable>& contact) = 0;
    // The chat with `jid` is on screen and the friendship ended: it closes.
    virtual void closeChat(const QString& jid) = 0;
    // The friends tab: a friendship with `phoneNumber` began; a number answer for it.
    virtual void updateFriendshipStatus(const QString& phoneNumber) = 0;
    virtual void updateUserRegistStatus(const QVariantMap& answer) = 0;
    // Opens the chat with `phoneNumber` on the first tab.
    virtual void enterTheChatView(const QString& phoneNumber) = 0;
    // Opens the profile of `jid` (not yet a friend) over the add-friend screen on top.
    virtual void showFriendInfo(const QString& jid) = 0;

  protected:
    ~RosterWindow() = default;
};
