/*
 * The shared base of the room screens. It sets the chat core to the room kind and to the given
 * number of top rows, and follows the room's new messages through
 * UpdateChatRoomMessageNotification. Members' pictures come from MemberAvatars, which reloads the
 * table whenever it has new ones. The user's own picture is loaded once and cached. A tap on a
 * message opens its sender's profile and marks the screen as covered, so that leaving it for the
 * profile does not count as leaving the room.
 */
#include "Classes/Rooms/RoomChatViewController.h"

#include "Classes/Bridges/NotificationNames.h"
#include "Classes/Chat/VoiceClipPlayer.h"
#include "Classes/Chat/Input/TextInputView.h"
#include "Classes/Navigation/Navigator.h"
#include "Classes/Navigation/SessionLink.h"
#include "Classes/Store/MessageWriter.h"
#include "Classes/Store/RoomWriter.h"
#include "Classes/Store/StoreEntities.h"
#include "Classes/Store/StoreQueries.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/uikit/TableView.h"

RoomChatViewController::RoomChatViewController(RoomChatServices services, int firstRow,
                                               QObject* parent)
    : ChatViewController(services.chat, ChatScreenCore::Kind::Room, firstRow, parent),
      rooms_(services.rooms),
      memberAvatars_(std::make_unique<MemberAvatars>(core_->queries(), [this] {
          // Until the table view exists, pictures that arrive cause no reload.
          if (tableView_)
              tableView_->reloadData();
      })) {}

RoomChatViewController::~RoomChatViewController() = default;

void RoomChatViewController::setRoom(const QString& roomJid) {
    // The player stops before the jid changes, so that a clip from the previous room does not keep
    // playing.
    core_->player().stop();
    core_->setJid(roomJid);
}

void RoomChatViewController::observeConversation(foundation::NotificationCenter& center) {
    center.addObserver(
        UpdateChatRoomMessageNotification, nullptr,
        [this](const foundation::Notification& notice) { recvChatRoomMessage(notice); }, this);
}

uikit::Image RoomChatViewController::avatarOf(const coredata::ConstObjectPtr& message, bool own) {
    if (own) {
        // Loaded on first use; later calls return the cached picture.
        if (ownIcon_.isNull())
            ownIcon_ = ChatScreenCore::ownAvatar();
        return ownIcon_;
    }
    // A room's message names its sender by number.
    return memberAvatars_->avatarOfNumber(MessageRecord::of(*message).jid);
}

void RoomChatViewController::checkSender(const coredata::ConstObjectPtr& message) {
    // Only a member's number (longer than ten characters) names an account to show.
    const QString sender = message ? MessageRecord::of(*message).jid : QString();
    const QString server = session().serverName();
    // For example, the sender "12345678901" (11 characters) with server "host" opens
    // "12345678901@host". A null message gives an empty sender and returns here, as does an empty
    // server name.
    if (sender.size() <= 10 || server.isEmpty())
        return;
    showProfile(sender + QLatin1Char('@') + server);
}

void RoomChatViewController::showProfile(const QString& userJid) {
    // Set before navigating, so that the disappearance that follows counts as being covered.
    isShowOtherView_ = true;
    core_->navigator().showFriendInfo(navigationController(), userJid, memberRelation());
}

int RoomChatViewController::memberRelation() const {
    // The default for room screens; a subclass overrides it for its kind of room.
    return Navigator::FromChat;
}

// What the core reports.

void RoomChatViewController::recvChatRoomMessage(const foundation::Notification& notice) {
    const auto message =
        notice.userInfo.value(NoteKey::MessageBody).value<coredata::ConstObjectPtr>();
    // The writer posts for the open room only; a row of another room is never shown here.
    if (message && MessageRecord::of(*message).roomJid == chatRoomJid() &&
        core_->history().indexOf(message) < 0)
        showReceived(message, notice.userInfo);
    messagesChanged();
    reloadAndScroll();
}

void RoomChatViewController::showReceived(const coredata::ConstObjectPtr& message,
                                          const QVariantMap&) {
    // The extra info is unused here. The row is stamped with the current clock time.
    core_->history().appendReceived(message, foundation::Clock::now());
}

void RoomChatViewController::quietDown() {
    core_->player().stop();
    // There may be no input bar yet if the views were never built.
    if (inputBar_)
        inputBar_->resignFirstResponder();
}
