/*
 * Queues the room invitations that the core reports through HandlerChatRoomMessageNotification and
 * shows them one alert at a time. The front invitation is the one on screen. An alert shows only
 * when no alert is up, the session is ready and the host gives a view. An answer pops the front
 * invitation, accepts it through RoomWriter or declines it through the client, and then tries the
 * next one. forgetAll clears the queue and the ready state and dismisses the alert without
 * answering.
 */
#include "Classes/Rooms/RoomInvitationAlert.h"

#include "Classes/Bridges/MUCRoomRecvHandler.h"
#include "Classes/Bridges/NotificationNames.h"
#include "Classes/Store/RoomWriter.h"
#include "core/IXmppClient.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/uikit/AlertView.h"

#include <algorithm>

using foundation::localized;

RoomInvitationAlert::RoomInvitationAlert(IXmppClient& client, RoomWriter& rooms, StoreQueries store,
                                         std::function<uikit::View*()> host)
    : client_(client), rooms_(rooms), store_(store), host_(std::move(host)) {
    foundation::NotificationCenter::defaultCenter().addObserver(
        HandlerChatRoomMessageNotification, nullptr,
        [this](const foundation::Notification& note) {
            // Notices of any other type are ignored.
            if (note.userInfo.value(NoteKey::NotifType).toInt() == MUCRoomRecvHandler::Invitation)
                invitationArrived(note.userInfo);
        },
        this);
}

RoomInvitationAlert::~RoomInvitationAlert() {
    // The observer is removed, and the alert is detached, so that neither calls back into a
    // destroyed object.
    foundation::NotificationCenter::defaultCenter().removeObserversOf(this);
    if (shown_)
        shown_->setDelegate(nullptr);
}

void RoomInvitationAlert::invitationArrived(const QVariantMap& info) {
    const Invitation invitation{info.value(NoteKey::RoomJid).toString(),
                                info.value(NoteKey::UserJid).toString()};
    // An invitation with no room or no inviter is dropped. So is one for a room already waiting,
    // including the one on screen: of two invitations to the same room, only the first is kept.
    if (invitation.room.isEmpty() || invitation.inviter.isEmpty() ||
        std::any_of(waiting_.begin(), waiting_.end(),
                    [&](const Invitation& w) { return w.room == invitation.room; }))
        return;
    waiting_.push_back(invitation);
    showNext();
}

void RoomInvitationAlert::sessionReady() {
    sessionReady_ = true;
    showNext();
}

void RoomInvitationAlert::forgetAll() {
    sessionReady_ = false;
    waiting_.clear();
    if (uikit::AlertView* shown = shown_.data()) {
        shown_ = nullptr;
        // The delegate is detached before the dismissal, so the decline index passed to it sends
        // nothing to the service.
        shown->setDelegate(nullptr);
        shown->dismissWithClickedButtonIndex(DeclineButton, false);
    }
}

void RoomInvitationAlert::showNext() {
    uikit::View* host = host_ ? host_() : nullptr;
    // When any condition fails, nothing is retried until the next invitation or sessionReady.
    if (shown_ || waiting_.empty() || host == nullptr || !sessionReady_)
        return;
    QString message = localized("RoomInvitationMessage");
    // The "%@" placeholder in the message is replaced with the inviter's name.
    message.replace(QLatin1String("%@"), inviterName(waiting_.front().inviter));
    shown_ = new uikit::AlertView(localized("AlertTitle"), message, this,
                                  localized("RefuseBtnTitle"), {localized("AcceptBtnTitle")});
    shown_->setObjectName(QStringLiteral("roomInvitation_") + waiting_.front().room);
    shown_->show(host);
}

void RoomInvitationAlert::alertViewClickedButtonAtIndex(uikit::AlertView* alert, int index) {
    // A click from an alert that is no longer the one on screen, or with nothing queued, is
    // ignored.
    if (alert != shown_ || waiting_.empty())
        return;
    const Invitation answered = waiting_.front();
    waiting_.pop_front();
    // The front is popped and shown_ is cleared before the answer, so that showNext can put up the
    // next invitation.
    shown_ = nullptr;
    if (index == JoinButton)
        rooms_.acceptInvitation(answered.room, answered.inviter);
    else
        client_.DeclineRoomInvitation(answered.room.toUtf8().constData(),
                                      answered.inviter.toUtf8().constData());
    showNext();
}

// The inviter's nickname when it is a contact with one, else its number.
QString RoomInvitationAlert::inviterName(const QString& inviter) const {
    // "12345@host" gives the number "12345". A contact with an empty nickname also falls back to
    // the number.
    const QString number = inviter.section(QLatin1Char('@'), 0, 0);
    const std::optional<ContactRecord> contact = store_.contactWithNumber(number);
    return contact && !contact->nickName.isEmpty() ? contact->nickName : number;
}
