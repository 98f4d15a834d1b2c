/*
 * Routes the store writers' notices to the window. Each handler compares the notice's jid with the
 * conversation on screen. A match is reposted as that screen's own notice, trimmed to what the
 * screen reads, and a miss may show the banner through the callback given at construction. All
 * three observers are registered in the constructor and removed together in the destructor.
 */
#include "Classes/App/ConversationNotices.h"

#include "Classes/Bridges/NotificationNames.h"
#include "Classes/Store/ConversationOnScreen.h"
#include "platform/coredata/ManagedObject.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/NotificationCenter.h"

namespace {

foundation::NotificationCenter& center() {
    return foundation::NotificationCenter::defaultCenter();
}

MessageArrival arrivalOf(const QVariantMap& info) {
    // A notice with no arrival entry gives 0 as its MessageArrival value.
    return MessageArrival(info.value(NoteKey::Arrival).toInt());
}

}  // namespace

ConversationNotices::ConversationNotices(const ConversationOnScreen& onScreen,
                                         std::function<void(const QString& text)> showBanner)
    : onScreen_(onScreen), showBanner_(std::move(showBanner)) {
    center().observe(ChatMessageStoredNotification, this, &ConversationNotices::chatMessageStored);
    center().observe(ChatStatusStoredNotification, this, &ConversationNotices::chatStatusStored);
    center().observe(RoomMessageStoredNotification, this, &ConversationNotices::roomMessageStored);
}

ConversationNotices::~ConversationNotices() {
    center().removeObserversOf(this);
}

bool ConversationNotices::isOnScreen(const QString& jid) const {
    // False while nothing is open, so a notice with an empty jid never counts as on screen.
    return !onScreen_.isEmpty() && onScreen_.jid() == jid;
}

void ConversationNotices::showNewMessageBanner() const {
    if (showBanner_)
        showBanner_(foundation::localized("NewMessage"));
}

void ConversationNotices::chatMessageStored(const QVariantMap& info) {
    const MessageArrival arrival = arrivalOf(info);
    if (isOnScreen(info.value(NoteKey::Jid).toString())) {
        // Only the body, when present, is passed on, and the jid and arrival are left out.
        QVariantMap told;
        if (info.contains(NoteKey::MessageBody))
            told.insert(NoteKey::MessageBody, info.value(NoteKey::MessageBody));
        center().post(UpDateMessageNotification, nullptr, told);
    } else if (arrival == MessageArrival::Nudged ||
               (arrival == MessageArrival::Arrived && !onScreen_.isEmpty())) {
        // A nudge shows the banner even with nothing open, but a plain arrival shows it only while
        // another conversation is open.
        showNewMessageBanner();
    }
}

void ConversationNotices::chatStatusStored(const QVariantMap& info) {
    if (isOnScreen(info.value(NoteKey::Jid).toString()))
        center().post(MessageStatusNotication, nullptr, info);
}

void ConversationNotices::roomMessageStored(const QVariantMap& info) {
    // There is no emptiness check here: the room jid is compared as it is, and a miss shows the
    // banner unless the arrival is Changed.
    if (onScreen_.jid() != info.value(NoteKey::RoomJid).toString()) {
        if (arrivalOf(info) != MessageArrival::Changed)
            showNewMessageBanner();
        return;
    }
    QVariantMap told = info;
    told.remove(NoteKey::RoomJid);
    told.remove(NoteKey::Arrival);
    const auto row = told.value(NoteKey::MessageBody).value<coredata::ConstObjectPtr>();
    // The row carried in the body entry is also given as the notice's object.
    center().post(UpdateChatRoomMessageNotification, row.get(), told);
}
