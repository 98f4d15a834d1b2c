#pragma once

#include "Classes/Bridges/NotificationNames.h"
#include "Classes/Store/RoomJoinQueue.h"
#include "platform/coredata/ManagedObject.h"
#include "platform/coredata/Predicate.h"

#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <memory>
#include <optional>

class ChatRoomTable;
class IXmppClient;
class MessageTabel;
class StoreSession;

// Writes the room traffic the core reports into the local database: room texts and files, room
// lists, member presence and subjects (HandlerChatRoomMessageNotification), the rooms whose
// invitation the user accepted (an invitation alone stores nothing),
// and files offered in rooms (HaveNewFileNotification with "FileFrom" YES); the sender marks the
// room uploads that failed. Records of one-to-one chats are left to the message writer. Each event
// is one transaction; what was stored is posted (RoomMessageStoredNotification) after the commit,
// for the window to show. Main thread only.
class RoomWriter {
  public:
    // Names no longer than this are kept whole as the room's display name.
    static constexpr int RoomNamePrefixLength = 7;
    // The last message of a room that has just invited the user.
    static constexpr const char* InvitedText = "被邀请加入多人聊天室";

    // Registers the writer on the default notification centre; `client` sends the joins and
    // profile queries; `session` tells whether a login succeeded, the own number, the service's
    // domain and the rooms joined locally. Besides what it stored of a room's messages it posts
    // MessagesArrivedNotification (not for the rooms joined locally) and RoomStoredNotification.
    RoomWriter(IXmppClient& client, const StoreSession& session);
    ~RoomWriter();
    RoomWriter(const RoomWriter&) = delete;
    RoomWriter& operator=(const RoomWriter&) = delete;

    // A room event (HandlerChatRoomMessageNotification's userInfo).
    void handlerMUCRoomMessage(const QVariantMap& info);
    // A file announcement; only room offers ("FileFrom" YES) are written here.
    void handlerHaveNewFile(const QVariantMap& info);
    // What the room screens ask; each is saved at once.
    // The user left `room`: its messages and its row go; false when that failed.
    bool forgetRoom(const QString& room);
    // The user accepted `inviter`'s invitation into `room`: the room is stored (when new) and
    // joined, which makes the user a member.
    void acceptInvitation(const QString& room, const QString& inviter);
    // The room's screen closes: its row keeps `lastText` (null: none) from `lastTime` and has
    // no unread message left; true when it had some.
    bool recordRoomClosed(const QString& room, const QVariant& lastText, const QVariant& lastTime);

    // Joins the rooms, at most RoomJoinQueue::BatchSize at a time.
    void joinMUCRoom(const QStringList& rooms);
    RoomJoinQueue& joinQueue() { return joinQueue_; }

    // The display name of a room: its name without the first RoomNamePrefixLength
    // characters, or the whole name when it is no longer than that.
    static QString roomNameOf(const QString& roomJid);

  private:
    void roomMessage(const QVariantMap& info);
    void roomList(const QVariantMap& info);
    void memberStatus(const QVariantMap& info);
    void subject(const QVariantMap& info);
    std::shared_ptr<MessageTabel> insertRoomRow(const QVariantMap& info);
    void countOnRoomRow(const QString& room, int type, const QString& messageText);
    void checkIsInTheContact(const QString& phoneNumber);
    std::shared_ptr<ChatRoomTable> insertRoomTableRow(const QString& room);
    // Tells the window that `row` (null: several rows) of `room` was saved.
    void postStored(const QString& room, const std::shared_ptr<MessageTabel>& row,
                    MessageArrival arrival);
    // Tells the conversation list that a room's row was added.
    static void postRoomStored(const std::shared_ptr<ChatRoomTable>& row);
    std::optional<coredata::ObjectList> fetch(const char* entity,
                                              const coredata::Predicate& predicate);
    std::shared_ptr<ChatRoomTable> roomRow(const QString& room, bool* fetchFailed = nullptr);
    bool save();
    bool writable() const;

    IXmppClient& client_;
    const StoreSession& session_;
    RoomJoinQueue joinQueue_;
};
