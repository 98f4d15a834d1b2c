#pragma once

#include <QString>

#include <memory>

#include "Classes/Chat/ChatScreenCore.h"
#include "Classes/Chat/ChatViewController.h"
#include "Classes/Chat/MemberAvatars.h"
#include "platform/coredata/ManagedObject.h"

class RoomWriter;
class SessionLink;
namespace foundation {
class NotificationCenter;
struct Notification;
}  // namespace foundation

// What the program hands a room screen: the chat services, and the writer of the rooms, which
// records what the screen changes about its room. Both outlive the screen.
struct RoomChatServices {
    ChatServices chat;
    RoomWriter& rooms;
};

// What the private and the city room screens share: the room's messages beside each member's
// picture, the profile of a member opened from there, and the room's new messages, which reach
// it through UpdateChatRoomMessageNotification while the conversation on screen names it.
// A screen built on it adds what sits above its messages and how it joins and leaves.
class RoomChatViewController : public ChatViewController {
    Q_OBJECT

  public:
    // The room's name (the local part of its address).
    const QString& chatRoomJid() const { return core_->jid(); }

    // The notices the screen follows.
    void recvChatRoomMessage(const foundation::Notification& notice);

  protected:
    // `firstRow`: table rows above the first message (a screen's own top rows).
    RoomChatViewController(RoomChatServices services, int firstRow, QObject* parent);
    ~RoomChatViewController() override;

    // Another room: the shown messages are dropped.
    void setRoom(const QString& roomJid);
    void observeConversation(foundation::NotificationCenter& center) override;
    // A stored row of this room arrived (live or from the history).
    virtual void showReceived(const coredata::ConstObjectPtr& message, const QVariantMap& info);
    void otherScreenCovers(bool covered) override { isShowOtherView_ = covered; }
    // The picture beside a member's message.
    uikit::Image avatarOf(const coredata::ConstObjectPtr& message, bool own) override;
    // The profile of the member who sent `message`.
    void checkSender(const coredata::ConstObjectPtr& message) override;
    // Stops a clip, drops the keyboard; before the screen is covered or goes.
    void quietDown();

    RoomWriter& roomWriter() { return rooms_; }
    SessionLink& session() const { return core_->session(); }
    // Opens the profile of the member `userJid`, as one met in this kind of room.
    void showProfile(const QString& userJid);
    // How the members of this kind of room relate to the user (Navigator::FriendShip).
    virtual int memberRelation() const;
    // Set while a picker, picture or profile covers the screen, so covering it does not count
    // as leaving the room.
    bool isShowOtherView_ = false;

  private:
    RoomWriter& rooms_;
    uikit::Image ownIcon_;
    std::unique_ptr<MemberAvatars> memberAvatars_;
};
