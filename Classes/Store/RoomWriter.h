#pragma once

#include "Classes/Bridges/NotificationNames.h"
#include "Classes/Store/RoomJoinQueue.h"
#include "platform/coredata/ManagedObject.h"
#include "platform/coredata/Predicate.h"

#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

class ChatRoomTable;
class IXmppClient;
class MessageTabel;

// Writes the room traffic the core reports into the local database: room texts and files,
// invitations, room lists, member presence and subjects (HandlerChatRoomMessageNotification),
// and files offered in rooms (HaveNewFileNotification with "FileFrom" YES); the sender marks the
// room uploads that failed. Records of one-to-one chats are left to the message writer. Each event
// is one transaction; what was stored is posted (RoomMessageStoredNotification) after the commit,
// for the window to show. Main thread only.
class RoomWriter {
  public:
    // What the writer needs of the hub.
    struct Hub {
        // False until a login succeeded: events before that write nothing.
        std::function<bool()> storeInUse;
        std::function<QString()> selfPhoneNumber;
        // The server's XMPP domain.
        std::function<QString()> serverName;
        // Whether the room is one of the rooms joined locally (city and topic rooms), whose
        // traffic gives no arrival signal.
        std::function<bool(const QString& room)> isLocalRoom;
        // A message of `room` was stored: the hub notes its conversation and plays the
        // arrival signal (counting it unread).
        std::function<void(const QString& room)> messageArrived;
        // A room row was added (an invitation, the service's room list), after the commit: the
        // conversation list shows it. May be empty.
        std::function<void(const coredata::ConstObjectPtr& room)> roomAdded;
    };

    // Names no longer than this are kept whole as the room's display name.
    static constexpr int RoomNamePrefixLength = 7;
    // The last message of a room that has just invited the user.
    static constexpr const char* InvitedText = "被邀请加入多人聊天室";

    // Registers the writer on the default notification centre; `client` sends the joins and
    // profile queries.
    RoomWriter(IXmppClient& client, Hub hub);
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
    void invitation(const QVariantMap& info);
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
    std::optional<coredata::ObjectList> fetch(const char* entity,
                                              const coredata::Predicate& predicate);
    std::shared_ptr<ChatRoomTable> roomRow(const QString& room, bool* fetchFailed = nullptr);
    bool save();
    bool writable() const;

    IXmppClient& client_;
    Hub hub_;
    RoomJoinQueue joinQueue_;
};
