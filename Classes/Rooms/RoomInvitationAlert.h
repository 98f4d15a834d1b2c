#pragma once

#include <QPointer>
#include <QString>
#include <QVariantMap>

#include <deque>
#include <functional>

#include "Classes/Store/StoreQueries.h"
#include "platform/uikit/AlertViewDelegate.h"

class IXmppClient;
class RoomWriter;
namespace uikit {
class AlertView;
class View;
}  // namespace uikit

// Shows each invitation into a room the way a peer's client does: an alert naming the inviter,
// with a button that declines and one that joins. Nothing is joined or stored before the user
// joins; a decline goes back to the inviter through the room. One alert at a time: invitations
// that arrive meanwhile, or before the session can take an answer (they come with the login),
// wait their turn, each room once. Main thread only.
class RoomInvitationAlert : public uikit::AlertViewDelegate {
  public:
    static constexpr int DeclineButton = 0;
    static constexpr int JoinButton = 1;

    // Observes the room notices of the default notification centre. `host` is the view the
    // alerts show over (null while there is none: they wait).
    RoomInvitationAlert(IXmppClient& client, RoomWriter& rooms, StoreQueries store,
                        std::function<uikit::View*()> host);
    ~RoomInvitationAlert() override;
    RoomInvitationAlert(const RoomInvitationAlert&) = delete;
    RoomInvitationAlert& operator=(const RoomInvitationAlert&) = delete;

    // An invitation the core reported ("RoomJid", "UserJid": the inviter).
    void invitationArrived(const QVariantMap& info);
    // The session is ready for an answer (the account's store is open): invitations show from
    // now on, those that came before first.
    void sessionReady();
    // The account logged out: its invitations are neither shown nor answered any more (the
    // service shows those left unanswered again at its next login).
    void forgetAll();
    // The alert on screen, or null.
    uikit::AlertView* shownAlert() const { return shown_.data(); }

    void alertViewClickedButtonAtIndex(uikit::AlertView* alert, int index) override;

  private:
    struct Invitation {
        QString room;
        QString inviter;
    };

    void showNext();
    QString inviterName(const QString& inviter) const;

    IXmppClient& client_;
    RoomWriter& rooms_;
    StoreQueries store_;
    std::function<uikit::View*()> host_;
    std::deque<Invitation> waiting_;  // the front one is shown while shown_ is set
    QPointer<uikit::AlertView> shown_;
    bool sessionReady_ = false;
};
