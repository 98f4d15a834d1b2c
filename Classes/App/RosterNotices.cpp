/*
 * Turns the roster writer's notifications into changes on screen. The constructor subscribes one
 * handler per notification name on the default center, and the destructor removes them all. Each
 * handler reads the info map it is given and calls the RosterWindow (HUD, alerts, chats, friend
 * lists) or the SessionLink (badge, login). The conversation on screen decides whether an ended
 * friendship closes a chat. Number queries and their answers are routed by the Asker key to the
 * screen that asked, and other askers are ignored.
 */
#include "Classes/App/RosterNotices.h"

#include "Classes/App/RosterWindow.h"
#include "Classes/Bridges/NotificationNames.h"
#include "Classes/Navigation/SessionLink.h"
#include "Classes/Store/ContactsTable.h"
#include "Classes/Store/ConversationOnScreen.h"
#include "Classes/Store/RosterWriter.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/NotificationCenter.h"

namespace {

// The title of a failed number query: the phone's "sad face" character.
constexpr char16_t kSadFace = 0xE403;

using foundation::localized;

// Builds a one-character string from kSadFace, used as the title when a number query fails.
QString sadFace() {
    return QString(QChar(kSadFace));
}

// Keeps the part before the first '@', so "123@host" gives "123"; a jid with no '@' comes back
// whole.
QString phoneNumberOf(const QString& jid) {
    return jid.section(QLatin1Char('@'), 0, 0);
}

}  // namespace

RosterNotices::RosterNotices(const ConversationOnScreen& onScreen, SessionLink& session,
                             RosterWindow& window)
    : onScreen_(onScreen), session_(session), window_(window) {
    auto& center = foundation::NotificationCenter::defaultCenter();
    center.observe(FriendRequestStoredNotification, this, &RosterNotices::friendRequestStored);
    center.observe(FriendRequestSentNotification, this, &RosterNotices::friendRequestSent);
    center.observe(FriendRequestFailedNotification, this, &RosterNotices::friendRequestFailed);
    center.observe(FriendshipStoredNotification, this, &RosterNotices::friendshipStored);
    center.observe(FriendshipEndedNotification, this, &RosterNotices::friendshipEnded);
    center.observe(ConversationStoredNotification, this, &RosterNotices::conversationStored);
    center.observe(UnreadCountChangedNotification, this, &RosterNotices::unreadCountChanged);
    center.observe(OwnProfileStoredNotification, this, &RosterNotices::ownProfileStored);
    center.observe(NumberAskedNotification, this, &RosterNotices::numberAsked);
    center.observe(NumberAnsweredNotification, this, &RosterNotices::numberAnswered);
    center.observe(NotConnectedNotification, this, &RosterNotices::notConnected);
}

// Removing every registration of this object keeps the center from calling handlers on a destroyed
// instance.
RosterNotices::~RosterNotices() {
    foundation::NotificationCenter::defaultCenter().removeObserversOf(this);
}

void RosterNotices::friendRequestStored(const QVariantMap& info) {
    window_.friendRequestArrived(info.value(NoteKey::jid).toString());
}

void RosterNotices::friendRequestSent(const QVariantMap&) {
    // The HUD is shown and then changed at once to the "sent" text.
    window_.showHUD(localized("AddFriendsLoad"));
    window_.changeHUD({localized("AddFriendsSent"), QString(), true, 2});
}

void RosterNotices::friendRequestFailed(const QVariantMap&) {
    // A failure only changes a HUD that is already up; with none shown, nothing appears.
    if (window_.hudShown())
        window_.changeHUD({localized("AddFriendFailed"), QString(), false, 2});
}

// The friends tab hears of a friendship only while it asked last.
void RosterNotices::friendshipStored(const QVariantMap& info) {
    // Answers to the search bar or the add-friend screens stop here; the user part of the jid is
    // the number the tab updates.
    if (info.value(NoteKey::Asker).toInt() != RosterWriter::AddressBookMatching)
        return;
    window_.updateFriendshipStatus(phoneNumberOf(info.value(NoteKey::jid).toString()));
    if (window_.hudShown())
        window_.changeHUD({localized("AddFriendSuccess"), QString(), true, 1});
}

void RosterNotices::friendshipEnded(const QVariantMap& info) {
    const QString jid = info.value(NoteKey::jid).toString();
    // The chat is closed only when the ended friendship is the conversation now on screen.
    if (onScreen_.jid() == jid)
        window_.closeChat(jid);
}

void RosterNotices::conversationStored(const QVariantMap& info) {
    // The contact travels under MessageBody as an object pointer; with no object there, the
    // pointer is null and the notice is dropped.
    const auto contact = std::static_pointer_cast<const ContactsTable>(
        info.value(NoteKey::MessageBody).value<coredata::ConstObjectPtr>());
    if (contact == nullptr)
        return;
    // The Removed flag picks between dropping the conversation from the list and updating it.
    if (info.value(NoteKey::Removed).toBool())
        window_.conversationRemoved(contact);
    else
        window_.conversationChanged(contact);
}

void RosterNotices::unreadCountChanged(const QVariantMap&) {
    session_.updateBadgeNumber();
}

void RosterNotices::ownProfileStored(const QVariantMap& info) {
    // A false Result means no profile came back, so the window is told it is missing instead.
    if (info.value(NoteKey::Result).toBool())
        window_.ownProfileArrived(info.value(NoteKey::NickName).toString());
    else
        window_.profileMissing();
}

void RosterNotices::numberAsked(const QVariantMap& info) {
    const int asker = info.value(NoteKey::Asker).toInt();
    if (asker == RosterWriter::SearchBar || asker == RosterWriter::AddFriendScreens)
        window_.showHUD(localized("QueryUser"));
}

void RosterNotices::notConnected(const QVariantMap&) {
    // Being told the client is not connected starts a new login through the session.
    session_.loginAgain();
}

void RosterNotices::numberAnswered(const QVariantMap& info) {
    const bool registered = info.value(NoteKey::Result).toBool();
    const QString number = info.value(NoteKey::UserName).toString();
    switch (info.value(NoteKey::Asker).toInt()) {
        case RosterWriter::AddressBookMatching: {
            // The address book gets a copy without Asker and jid, so only the answer's own fields
            // reach it.
            QVariantMap answer = info;
            answer.remove(NoteKey::Asker);
            answer.remove(NoteKey::jid);
            window_.updateUserRegistStatus(answer);
            break;
        }
        case RosterWriter::SearchBar:
            answerSearchBar(registered, number);
            break;
        case RosterWriter::AddFriendScreens:
            answerAddFriendScreens(registered, number, info.value(NoteKey::jid).toString());
            break;
        // Answers for any other asker are dropped.
        default:
            break;
    }
}

void RosterNotices::answerSearchBar(bool registered, const QString& number) {
    // A user name of "Timeout" marks a query that timed out; the HUD then shows the failure
    // instead of closing.
    if (number == QLatin1String("Timeout")) {
        window_.changeHUD({sadFace(), localized("QueryUserFailed"), false, 2});
        return;
    }
    window_.hideHUD();
    // A registered number opens its chat; any other number gets an invitation.
    if (registered)
        window_.enterTheChatView(number);
    else
        window_.showInviteAlert(number);
}

void RosterNotices::answerAddFriendScreens(bool registered, const QString& number,
                                           const QString& jid) {
    // For these screens a time-out closes the HUD and shows an alert instead.
    if (number == QLatin1String("Timeout")) {
        window_.hideHUD();
        window_.showAlert(sadFace(), localized("AddFriendFailed"));
        return;
    }
    if (!registered) {
        window_.hideHUD();
        window_.showInviteAlert(number);
        return;
    }
    // For a registered number the HUD text is reset if one is up, then the friend's info opens for
    // the jid.
    if (window_.hudShown())
        window_.changeHUD({localized("AddFriendsLoad"), QString(), false, 0});
    window_.showFriendInfo(jid);
}
