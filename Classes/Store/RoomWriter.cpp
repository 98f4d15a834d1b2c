/*
 * Turns the room events the core posts on the default notification centre into rows of the local
 * store, and tells observers what was written. The constructor subscribes to two notifications.
 * handlerMUCRoomMessage picks roomMessage, roomList, memberStatus or subject by the event's type,
 * and handlerHaveNewFile records file announcements. Each handler reads through fetch or roomRow,
 * then edits or inserts managed objects in DBManager's shared context. It commits with save and
 * only then posts. The room screens call forgetRoom, acceptInvitation and recordRoomClosed
 * directly, and room joins are handed to the queue built in the constructor.
 */
#include "Classes/Store/RoomWriter.h"

#include "Classes/Bridges/MUCRoomRecvHandler.h"
#include "Classes/Store/ChatMessageCodes.h"
#include "Classes/Store/ChatRoomTable.h"
#include "Classes/Store/RoomRecord.h"
#include "Classes/Store/ContactsTable.h"
#include "Classes/Store/DBManager.h"
#include "Classes/Store/MessageTabel.h"
#include "Classes/Store/StoreSession.h"
#include "Classes/Bridges/NotificationNames.h"
#include "core/IXmppClient.h"
#include "platform/coredata/ManagedObjectContext.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/NotificationCenter.h"

#include <algorithm>

namespace {

// A missing key reads as an empty string, which every caller treats as absent.
QString text(const QVariantMap& info, const char* key) {
    return info.value(QString::fromUtf8(key)).toString();
}

// A missing key reads as false.
bool flag(const QVariantMap& info, const char* key) {
    return info.value(QString::fromUtf8(key)).toBool();
}

using foundation::localized;

// "MsgTime" for a message from the room's history, else now.
QDateTime sendTime(const QVariantMap& info) {
    // A missing or unparsable MsgTime gives an invalid QDateTime, so the current clock time is
    // stored instead.
    const QDateTime time = info.value(NoteKey::MsgTime).toDateTime();
    return time.isValid() ? time : foundation::Clock::now();
}

// The stored member list keeps each member as its name followed by a comma; entries are
// compared whole, so one member's name inside another's never matches.
QStringList memberEntries(const QString& members) {
    // SkipEmptyParts drops the empty piece after the trailing comma: "ann,bob," gives ["ann",
    // "bob"], and an empty text gives an empty list.
    return members.split(QLatin1Char(','), Qt::SkipEmptyParts);
}

// Does the reverse of memberEntries: ["ann", "bob"] becomes "ann,bob,", and an empty list gives an
// empty string.
QString membersText(const QStringList& entries) {
    QString members;
    for (const QString& entry : entries)
        members += entry + QLatin1Char(',');
    return members;
}

}  // namespace

// The join queue gets a callback that sends one room's name as UTF-8 through the client; the queue
// decides when each one is called.
RoomWriter::RoomWriter(IXmppClient& client, const StoreSession& session)
    : client_(client),
      session_(session),
      joinQueue_([this](const QString& room) { client_.JoinRoom(room.toUtf8().constData()); }) {
    // Both observers are registered with `this` as the owner key, so the destructor can remove
    // them in one call.
    auto& center = foundation::NotificationCenter::defaultCenter();
    center.addObserver(
        HandlerChatRoomMessageNotification, nullptr,
        [this](const foundation::Notification& note) { handlerMUCRoomMessage(note.userInfo); },
        this);
    center.addObserver(
        HaveNewFileNotification, nullptr,
        [this](const foundation::Notification& note) { handlerHaveNewFile(note.userInfo); }, this);
}

RoomWriter::~RoomWriter() {
    // This must happen before the writer goes away, because both registered lambdas capture
    // `this`.
    foundation::NotificationCenter::defaultCenter().removeObserversOf(this);
}

QString RoomWriter::roomNameOf(const QString& roomJid) {
    // Worked example with the prefix length of 7: a 10-character jid keeps its last 3 characters.
    // A jid of 7 characters or fewer is returned unchanged.
    return roomJid.size() > RoomNamePrefixLength ? roomJid.mid(RoomNamePrefixLength) : roomJid;
}

void RoomWriter::handlerMUCRoomMessage(const QVariantMap& info) {
    // Nothing is written while the session has no store in use or the shared context is missing.
    if (!writable())
        return;
    // An event without a type is dispatched as -1.
    switch (info.value(NoteKey::NotifType, -1).toInt()) {
        case MUCRoomRecvHandler::RoomMessage:
            roomMessage(info);
            break;
        case MUCRoomRecvHandler::RoomList:
            roomList(info);
            break;
        case MUCRoomRecvHandler::MemberStatus:
            memberStatus(info);
            break;
        case MUCRoomRecvHandler::Subject:
            subject(info);
            break;
        default:
            break;
    }
}

void RoomWriter::roomMessage(const QVariantMap& info) {
    const QString room = text(info, NoteKey::RoomJid);
    const int type = info.value(NoteKey::MessageType).toInt();
    // An event without a room jid is dropped before anything is fetched.
    if (room.isEmpty())
        return;
    // Room downloads carry no encoded voice path: a clip is then kept as the file received.
    QString filePath = text(info, NoteKey::OrgiImgPath);
    if (type == ChatMessageTypeVoice && !text(info, NoteKey::VoiceEncodeFilePath).isEmpty())
        filePath = text(info, NoteKey::VoiceEncodeFilePath);
    // A voice clip or image counts as a file only when it has both a hash and a path. Any other
    // kind that is not text stops at the next check.
    const bool isFile = (type == ChatMessageTypeVoice || type == ChatMessageTypeImage) &&
                        !text(info, NoteKey::FileHash).isEmpty() && !filePath.isEmpty();
    if (type != ChatMessageTypeText && !isFile)
        return;  // nothing this writer stores

    // Asks for the sender's profile when no contact row has that number; this is independent of
    // the storing below.
    checkIsInTheContact(text(info, NoteKey::PhoneNumber));
    std::shared_ptr<MessageTabel> newRow;
    bool rowsUpdated = false;
    if (isFile) {
        // Rows that already hold this room and file hash are updated, so no duplicate is added. A
        // failed fetch ends the event with nothing written.
        std::optional<coredata::ObjectList> rows =
            fetch(MessageTabel::EntityName,
                  coredata::Predicate::format("RoomJid == %@ AND FileHashValue == %@",
                                              {room, text(info, NoteKey::FileHash)}));
        if (!rows)
            return;
        // A live voice clip is stored as read. A voice clip from history, and any image, is stored
        // as received.
        const int status = type == ChatMessageTypeVoice && !flag(info, NoteKey::IsHistoryMsg)
                               ? ChatMessageStatusRead
                               : ChatMessageStatusReceived;
        for (const auto& object : *rows) {
            auto row = std::static_pointer_cast<MessageTabel>(object);
            row->setMessageText(text(info, NoteKey::MessageText));
            row->setSendFilePath(filePath);
            row->setMessageStatus(status);
        }
        // The new row is created only when no existing row matched the hash; it then carries the
        // hash and path itself.
        rowsUpdated = !rows->empty();
        if (!rowsUpdated) {
            newRow = insertRoomRow(info);
            newRow->setFileHashValue(text(info, NoteKey::FileHash));
            newRow->setSendFilePath(filePath);
        }
    } else {
        newRow = insertRoomRow(info);
    }
    // The room row's preview and counter change on every stored message, including a file that
    // only updated existing rows.
    countOnRoomRow(room, type, text(info, NoteKey::MessageText));
    // The message rows and the room row go in one commit. The posts below follow whatever the
    // commit returns.
    save();

    // Rooms joined locally get no arrival count.
    if (!session_.isLocalRoom(room))
        foundation::NotificationCenter::defaultCenter().post(
            MessagesArrivedNotification, nullptr, {{NoteKey::Jid, room}, {NoteKey::Count, 1}});
    // A newly inserted row is posted as Arrived with itself attached. Updates of existing rows go
    // out as Changed with no row, since several may have changed.
    if (newRow != nullptr)
        postStored(room, newRow, MessageArrival::Arrived);
    else
        postStored(room, nullptr, MessageArrival::Changed);
}

std::shared_ptr<MessageTabel> RoomWriter::insertRoomRow(const QVariantMap& info) {
    // The row is only added to the shared context here; the caller saves it.
    auto row = std::static_pointer_cast<MessageTabel>(
        DBManager::sharedDBManager().objectContext()->insertNewObject(MessageTabel::EntityName));
    const QString sender = text(info, NoteKey::PhoneNumber);
    row->setUserJid(sender);
    row->setRoomJid(text(info, NoteKey::RoomJid));
    // An empty sender never counts as the user's own message, even when the own number is also
    // empty.
    row->setMessageFrom(!sender.isEmpty() && sender == session_.selfPhoneNumber());
    row->setMessageText(text(info, NoteKey::MessageText));
    row->setMessageType(info.value(NoteKey::MessageType).toInt());
    row->setFromChatRoom(true);
    row->setSendTime(sendTime(info));
    row->setIsHistoryMsg(flag(info, NoteKey::IsHistoryMsg));
    // These two flags are held on the row so that postStored can pass them on with the row.
    row->lastMsg = flag(info, NoteKey::QueriedLastMsg);
    row->haveMore = flag(info, NoteKey::MoreHistoryMsg);
    return row;
}

void RoomWriter::countOnRoomRow(const QString& room, int type, const QString& messageText) {
    // Without a room row nothing changes. Nothing is saved here; roomMessage commits right after.
    const std::shared_ptr<ChatRoomTable> row = roomRow(room);
    if (row == nullptr)
        return;
    if (type == ChatMessageTypeVoice)
        row->setLastMessage(localized("Message_Voice"));
    else if (type == ChatMessageTypeImage)
        row->setLastMessage(localized("Message_Image"));
    else
        row->setLastMessage(DBManager::listPreviewOf(messageText));
    // Only RoomKindFriends rooms count new messages; other kinds only get the preview and the
    // time.
    if (row->roomType() == RoomKindFriends)
        row->setNewMessageCount(row->NewMessageCount() + 1);
    row->setLastTimeOnline(foundation::Clock::now());
}

void RoomWriter::acceptInvitation(const QString& room, const QString& inviter) {
    if (room.isEmpty() || !writable())
        return;
    // The join is sent before the store check, so a room already stored is still joined.
    client_.JoinRoom(room.toUtf8().constData());
    bool fetchFailed = false;
    // When the lookup fails, no row is added, so a stored room is not duplicated.
    if (roomRow(room, &fetchFailed) != nullptr || fetchFailed)
        return;
    const std::shared_ptr<ChatRoomTable> row = insertRoomTableRow(room);
    if (!inviter.isEmpty())
        row->setLastMessage(QString::fromUtf8(InvitedText));
    save();
    postRoomStored(row);
}

// Empty names are removed first. Each room without a row gets one, and rooms whose lookup failed
// are skipped.
void RoomWriter::roomList(const QVariantMap& info) {
    QStringList rooms = info.value(NoteKey::MUCRooms).toStringList();
    rooms.removeAll(QString());
    std::vector<std::shared_ptr<ChatRoomTable>> added;
    for (const QString& room : rooms) {
        bool fetchFailed = false;
        if (roomRow(room, &fetchFailed) == nullptr && !fetchFailed)
            added.push_back(insertRoomTableRow(room));
    }
    // New rows are announced only after a commit that succeeded. save is not called when nothing
    // was added.
    if (!added.empty() && save()) {
        for (const auto& row : added)
            postRoomStored(row);
    }
    // Every listed room is joined, whether it was stored before or not.
    joinMUCRoom(rooms);
}

void RoomWriter::memberStatus(const QVariantMap& info) {
    const QString room = text(info, NoteKey::RoomJid);
    const QString member = text(info, NoteKey::UserName);
    const int status = info.value(NoteKey::Statue, -1).toInt();
    // Only arrivals and left-by-notice departures are tracked, and never for rooms joined locally.
    if (member.isEmpty() || (status != PresenceAvailable && status != RoomMemberLeftByNotice) ||
        session_.isLocalRoom(room))
        return;
    const std::shared_ptr<ChatRoomTable> row = roomRow(room);
    if (row == nullptr)
        return;
    // Example: members "ann,", then "bob" arrives, gives "ann,bob," and a total one higher. A
    // repeated arrival, or a departure of someone not listed, changes nothing.
    QStringList entries = memberEntries(row->Members());
    if (status == PresenceAvailable && !entries.contains(member)) {
        entries.append(member);
        row->setMembers(membersText(entries));
        row->setMemberTotal(row->MemberTotal() + 1);
    } else if (status == RoomMemberLeftByNotice && entries.removeOne(member)) {
        row->setMembers(membersText(entries));
        // The total is clamped at 0, so a count that is already zero cannot go negative.
        row->setMemberTotal(std::max<qint64>(0, row->MemberTotal() - 1));
    }
    save();
}

void RoomWriter::subject(const QVariantMap& info) {
    const QString room = text(info, NoteKey::RoomJid);
    const QString subject = text(info, NoteKey::Subject);
    if (room.isEmpty() || subject.isEmpty())
        return;
    const std::shared_ptr<ChatRoomTable> row = roomRow(room);
    // Only RoomKindFriends rooms take a subject as their name. The member total changes only when
    // the event carries Count.
    if (row == nullptr || row->roomType() != RoomKindFriends)
        return;
    row->setRoomName(subject);
    if (info.contains(NoteKey::Count))
        row->setMemberTotal(info.value(NoteKey::Count).toInt());
    save();
}

void RoomWriter::handlerHaveNewFile(const QVariantMap& info) {
    // Announcements without FileFrom set are not room offers and are not written here.
    if (!flag(info, NoteKey::FileFrom) || !writable())
        return;
    const QString room = text(info, NoteKey::RoomJid);
    const QString hash = text(info, NoteKey::FileHash);
    if (room.isEmpty() || hash.isEmpty())
        return;
    std::optional<coredata::ObjectList> rows =
        fetch(MessageTabel::EntityName,
              coredata::Predicate::format("RoomJid == %@ AND FileHashValue == %@", {room, hash}));
    if (!rows)
        return;
    std::shared_ptr<MessageTabel> row;
    // An existing row for the hash only gets its status changed; its text and path stay as they
    // are.
    if (!rows->empty()) {
        row = std::static_pointer_cast<MessageTabel>(rows->front());
    } else {
        QVariantMap fields = info;
        // A new row takes its kind from the event's Type. The text is removed so that
        // insertRoomRow stores none.
        fields.insert(NoteKey::MessageType, info.value(NoteKey::Type).toInt());
        fields.remove(NoteKey::MessageText);
        row = insertRoomRow(fields);
        row->setFileHashValue(hash);
    }
    row->setMessageStatus(ChatMessageStatusFileAnnounced);
    save();
    postStored(room, row, MessageArrival::Changed);
}

bool RoomWriter::forgetRoom(const QString& room) {
    coredata::ManagedObjectContext* context = DBManager::sharedDBManager().objectContext();
    if (room.isEmpty() || context == nullptr)
        return false;
    // Both fetches finish before any deletion, so a failed fetch leaves the store untouched.
    const auto messages =
        fetch(MessageTabel::EntityName, coredata::Predicate::format("RoomJid == %@", {room}));
    const auto rooms =
        fetch(ChatRoomTable::EntityName, coredata::Predicate::format("RoomJid == %@", {room}));
    if (!messages || !rooms)
        return false;
    for (const auto& row : *messages)
        context->deleteObject(row);
    for (const auto& row : *rooms)
        context->deleteObject(row);
    return save();
}

bool RoomWriter::recordRoomClosed(const QString& room, const QVariant& lastText,
                                  const QVariant& lastTime) {
    const std::shared_ptr<ChatRoomTable> row = roomRow(room);
    if (row == nullptr)
        return false;
    // LastMessage is always rewritten from lastText. LastTimeOnline changes only when lastTime
    // holds a real value.
    row->setValue(QStringLiteral("LastMessage"), DBManager::listPreviewOf(lastText));
    if (lastTime.isValid() && !lastTime.isNull())
        row->setValue(QStringLiteral("LastTimeOnline"), lastTime);
    // The return value reports whether the counter was nonzero before it was cleared. A room
    // without a row returns false and writes nothing.
    const bool hadUnread = row->NewMessageCount() != 0;
    if (hadUnread)
        row->setNewMessageCount(0);
    save();
    return hadUnread;
}

void RoomWriter::joinMUCRoom(const QStringList& rooms) {
    joinQueue_.join(rooms);
}

void RoomWriter::checkIsInTheContact(const QString& phoneNumber) {
    const QString server = session_.serverName();
    // Needs both the number and the service's domain to build "number@domain".
    if (phoneNumber.isEmpty() || server.isEmpty())
        return;
    const std::optional<coredata::ObjectList> rows =
        fetch(ContactsTable::EntityName,
              coredata::Predicate::format("SELF.PhoneNumber == %@", {phoneNumber}));
    // A failed fetch gives no list, so no query is sent; only a lookup that succeeded and found no
    // row asks.
    if (rows && rows->empty())
        client_.QueryUserInfo((phoneNumber + QLatin1Char('@') + server).toUtf8().constData());
}

std::shared_ptr<ChatRoomTable> RoomWriter::insertRoomTableRow(const QString& room) {
    // The row is unsaved; its display name comes from roomNameOf and its time is now.
    auto row = std::static_pointer_cast<ChatRoomTable>(
        DBManager::sharedDBManager().objectContext()->insertNewObject(ChatRoomTable::EntityName));
    row->setRoomJid(room);
    row->setRoomName(roomNameOf(room));
    row->setLastTimeOnline(foundation::Clock::now());
    return row;
}

void RoomWriter::postStored(const QString& room, const std::shared_ptr<MessageTabel>& row,
                            MessageArrival arrival) {
    QVariantMap info{{NoteKey::RoomJid, room}, {NoteKey::Arrival, int(arrival)}};
    // A page of the room's history says where it ends and whether more is stored.
    if (row != nullptr) {
        info.insert(NoteKey::MessageBody, QVariant::fromValue<coredata::ConstObjectPtr>(row));
        info.insert(NoteKey::IsHistoryMsg, row->isHistoryMsg());
        info.insert(NoteKey::QueriedLastMsg, row->lastMsg);
        info.insert(NoteKey::MoreHistoryMsg, row->haveMore);
    }
    foundation::NotificationCenter::defaultCenter().post(RoomMessageStoredNotification, nullptr,
                                                         info);
}

void RoomWriter::postRoomStored(const std::shared_ptr<ChatRoomTable>& row) {
    foundation::NotificationCenter::defaultCenter().post(
        RoomStoredNotification, nullptr,
        {{NoteKey::MessageBody, QVariant::fromValue<coredata::ConstObjectPtr>(row)}});
}

std::optional<coredata::ObjectList> RoomWriter::fetch(const char* entity,
                                                      const coredata::Predicate& predicate) {
    std::optional<coredata::ObjectList> rows;
    std::optional<coredata::Error> error;
    DBManager::sharedDBManager().findObjectsInEntityWithPredicate(QString::fromUtf8(entity),
                                                                  predicate, rows, error);
    // Any error becomes no list at all. Callers can therefore tell "failed" (nullopt) from
    // "nothing matched" (an empty list).
    return error ? std::nullopt : rows;
}

std::shared_ptr<ChatRoomTable> RoomWriter::roomRow(const QString& room, bool* fetchFailed) {
    // Returns the first matching row. When fetchFailed is given, it is set only from whether the
    // fetch itself failed.
    const std::optional<coredata::ObjectList> rows =
        fetch(ChatRoomTable::EntityName, coredata::Predicate::format("RoomJid == %@", {room}));
    if (fetchFailed != nullptr)
        *fetchFailed = !rows.has_value();
    return rows && !rows->empty() ? std::static_pointer_cast<ChatRoomTable>(rows->front())
                                  : nullptr;
}

bool RoomWriter::save() {
    coredata::ManagedObjectContext* context = DBManager::sharedDBManager().objectContext();
    coredata::Error ignored;
    // The error detail is discarded; only success or failure is returned, and the result is false
    // when there is no context.
    return context != nullptr && context->save(&ignored);
}

bool RoomWriter::writable() const {
    // Requires both a store in use for this session and DBManager's shared context.
    return session_.storeInUse() && DBManager::sharedDBManager().objectContext() != nullptr;
}
